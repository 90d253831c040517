// The options and arguments that take a word from a fixed set, in the built program: a word that
// is not valid UTF-8 is refused like any other unknown word, shown with U+FFFD for each invalid
// sequence and followed by the set's names, from the command line and from VELLIX_ENV alike.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::run_vlx;

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ValueSetWords, InvalidUtf8IsRefusedAsAnUnknownWord) {
    test::TempHome home;
    auto env = home.env();
    env["VELLIX_CLI_EXPERIMENTS"] = "kelt,apps";
    env["NO_COLOR"] = "1";

    // The whole report of one refusal: the parser's invalid-value error, as for a wrong word.
    auto kind = run_vlx({"kelt", "catalog", "--kind",
                         "vi\xff"
                         "ew"},
                        env);
    EXPECT_EQ(kind.exit_code, 2) << kind.describe();
    EXPECT_EQ(kind.out, "");
    EXPECT_EQ(kind.err, "error: invalid value 'vi" + kReplacement +
                            "ew' for '--kind <KINDS>'\n"
                            "  [possible values: table, view, matview]\n\n"
                            "Usage: vlx kelt catalog [OPTIONS]\n       vlx kelt catalog <COMMAND>\n\n"
                            "For more information, try '--help'.\n");

    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> extra_env;
        std::string refusal;  // the first two lines of the report
    };
    const std::string r = kReplacement;
    const std::vector<Case> cases = {
        {{"kelt", "catalog", "list", "--kind", "\xff"},
         {},
         "invalid value '" + r + "' for '--kind <KINDS>'\n  [possible values: table, view, matview]"},
        {{"kelt", "jobs", "list", "--status", "run\xc3"},
         {},
         "invalid value 'run" + r +
             "' for '--status <STATUSES>'\n"
             "  [possible values: queued, running, succeeded, failed, canceled]"},
        {{"kelt", "jobs", "list", "--kind", "sync\xff\xfe"},
         {},
         "invalid value 'sync" + r + r +
             "' for '--kind <KINDS>'\n"
             "  [possible values: table_index, derived_backfill, provision_storage, sync]"},
        {{"kelt", "columns", "create", "T", "--name", "n", "--type", "te\xe2\x82xt"},
         {},
         "invalid value 'te" + r +
             "xt' for '--type <COLUMN_TYPE>'\n  [possible values: text, number, checkbox, "
             "date, timestamp, select, multi-select, person, relation, json, array-text, array-number, "
             "array-checkbox, array-date, array-timestamp, array-person, array-relation]"},
        {{"kelt", "columns", "create", "T", "--name", "n", "--type", "text", "--mutability", "\x80"},
         {},
         "invalid value '" + r + "' for '--mutability <MUTABILITY>'\n  [possible values: read-only, read-write]"},
        {{"kelt", "rows", "import", "T", "rows.csv", "--input-format", "cs\xf5"},
         {},
         "invalid value 'cs" + r + "' for '--input-format <INPUT_FORMAT>'\n  [possible values: csv]"},
        {{"--env", "pro\xff", "whoami"},
         {},
         "invalid value 'pro" + r + "' for '--env <ENV>'\n  [possible values: local, dev, stg, prod]"},
        {{"whoami"},
         {{"VELLIX_ENV", "st\xffg"}},
         "invalid value 'st" + r + "g' for '--env <ENV>'\n  [possible values: local, dev, stg, prod]"},
        {{"completions", "ba\xffsh"},
         {},
         "invalid value 'ba" + r + "sh' for '<SHELL>'\n  [possible values: bash, elvish, fish, powershell, zsh]"},
        {{"apps", "workflows", "runs", "list", "--status", "\xc0\xaf"},
         {},
         "invalid value '" + r + r +
             "' for '--status <STATUS>'\n"
             "  [possible values: running, waiting, success, error, cancelled]"},
    };
    for (const auto& c : cases) {
        auto e = env;
        for (const auto& [k, v] : c.extra_env) e[k] = v;
        auto run = run_vlx(c.args, e);
        EXPECT_EQ(run.exit_code, 2) << run.describe();
        EXPECT_EQ(run.out, "") << run.describe();
        EXPECT_TRUE(run.err.starts_with("error: " + c.refusal + "\n")) << run.describe();
    }
}

}  // namespace
}  // namespace vlx
