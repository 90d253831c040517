// The `vlx workers` tree: what each command line reads as, what the parser
// refuses before any command runs, and the help that each subcommand shows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/parser.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/tree.h"
#include "commands/workers/args.h"
#include "commands/workers/args_common.h"
#include "output.h"
#include "scoped_env.h"
#include "tree_parse.h"

namespace vlx {
namespace {

// The same UUID in lowercase and in uppercase. ID stands in wherever a case needs a well-formed
// UUID, be it a worker, a run or a database. The UPPER_ID cases show that a worker ID is accepted
// in either case and comes back as typed.
constexpr const char* ID = "123e4567-e89b-12d3-a456-426614174000";
constexpr const char* UPPER_ID = "123E4567-E89B-12D3-A456-426614174000";

using test::clear_fallbacks;
using test::must_pick;
using test::pick;
using Parsed = test::GroupParsed<workers::Args>;

// Parses `vlx workers <words>`.
Parsed parse_workers(std::vector<std::string> words) {
    // The words are everything after `vlx workers`, so an empty list is the bare group command.
    // They are taken by value, so the const tables below are copied and the copy is moved on.
    return test::parse_group<workers::Args>("workers", std::move(words));
}

// Steps one level down the parsed tree: T is named by the caller and Group is deduced. Nested
// groups take nested calls, as in leaf<SetArgs>(leaf<env::Args>(w)). The result is a reference
// into the group passed in, so it must not outlive the Parsed value that holds that group.
template <class T, class Group>
const T& leaf(const Group& g) {
    return must_pick<T>(g.command);
}

// One accepted command line and the expectations on its result. The check receives the parsed
// group and runs only after the loop has seen that parsing succeeded, so it can go straight to the
// subcommand it expects.
struct ReadCase {
    std::vector<std::string> words;
    std::function<void(const workers::Args&)> check;
};

// Runs a table of command lines that must parse. The checks look at defaults and absent values as
// much as at given ones, because commands read these structures without knowing what was typed.
TEST(WorkersArgs, CommandLinesReadIntoTheirStructures) {
    // Declared before anything is parsed, since clear_fallbacks works through it, and kept until
    // the test ends so that it spans every parse.
    test::ScopedEnv env;
    clear_fallbacks(env);
    const std::vector<ReadCase> cases = {
        // aliases arrive as the canonical subcommand
        {{"ls", "--plain"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::ListArgs>(w);
             EXPECT_TRUE(a.output.plain);
             EXPECT_FALSE(a.output.json);
         }},
        {{"rm", ID, "--yes"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::DeleteArgs>(w);
             EXPECT_EQ(a.worker_id, ID);
             EXPECT_TRUE(a.yes);
         }},
        {{"init", "demo"}, [](const workers::Args& w) { EXPECT_EQ(leaf<workers::NewArgs>(w).directory, "demo"); }},
        {{"ui"}, [](const workers::Args& w) { EXPECT_TRUE((pick<workers::TuiArgs>(w.command) != nullptr)); }},
        {{"capabilities", "ls", UPPER_ID},
         [](const workers::Args& w) {
             // Two levels are unwrapped here, the capabilities group and then its list command.
             // The uppercase digits survive, so a worker ID is not normalised the way the database
             // arguments further down are.
             EXPECT_EQ(leaf<workers::capabilities::ListArgs>(leaf<workers::capabilities::Args>(w)).worker_id, UPPER_ID);
         }},
        // lifecycle
        {{"availability", "--json"},
         [](const workers::Args& w) { EXPECT_TRUE(leaf<workers::AvailabilityArgs>(w).output.json); }},
        {{"create", "--name", "demo", "--json"},
         [](const workers::Args& w) {
             EXPECT_EQ(leaf<workers::CreateArgs>(w).name, "demo");
             EXPECT_TRUE(leaf<workers::CreateArgs>(w).output.json);
         }},
        {{"create"}, [](const workers::Args& w) { EXPECT_FALSE(leaf<workers::CreateArgs>(w).name); }},
        {{"deploy"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::DeployArgs>(w);
             EXPECT_FALSE(a.name);
             // One check covers five flags, so a failure says that some flag is on but not which
             // one.
             EXPECT_FALSE(a.local_build || a.no_git || a.yes || a.output.json || a.output.plain);
         }},
        {{"deploy", "--name", "n", "--yes", "--local-build", "--no-git"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::DeployArgs>(w);
             EXPECT_EQ(a.name, "n");
             EXPECT_TRUE(a.yes && a.local_build && a.no_git);
         }},
        {{"download", "--dir", "./out"},
         [](const workers::Args& w) {
             EXPECT_FALSE(leaf<workers::DownloadArgs>(w).worker_id);
             // Paths compare element by element without touching the disk, so `./out` and `out`
             // would differ. The check therefore shows that the directory is kept as typed, not
             // resolved.
             EXPECT_EQ(leaf<workers::DownloadArgs>(w).dir, std::filesystem::path("./out"));
         }},
        {{"get"}, [](const workers::Args& w) { EXPECT_FALSE(leaf<workers::GetArgs>(w).worker_id); }},
        {{"rename", "New name", "--worker-id", ID},
         [](const workers::Args& w) {
             // The name is a single word of the command line with a space in it, as a shell passes
             // a quoted argument. The parser must not split it.
             EXPECT_EQ(leaf<workers::RenameArgs>(w).name, "New name");
             EXPECT_EQ(leaf<workers::RenameArgs>(w).worker_id, ID);
         }},
        {{"new", "--no-git", "--install", "--template", "https://example.invalid/not a url",
          "--user-is-in-workflows-alpha"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::NewArgs>(w);
             EXPECT_FALSE(a.directory);
             // The opposite flags are separate fields: `--no-git` sets no_git and leaves git
             // false. With both false, a command can tell that the user made no choice.
             EXPECT_TRUE(a.no_git && a.install && a.user_is_in_workflows_alpha);
             EXPECT_FALSE(a.git || a.no_install || a.force);
             // The template has spaces and is no valid link, yet it is accepted and kept
             // unchanged. Whoever uses this field has to validate it.
             EXPECT_EQ(a.template_, "https://example.invalid/not a url");
         }},
        {{"usage"},
         [](const workers::Args& w) {
             EXPECT_FALSE(leaf<workers::UsageArgs>(w).worker_id);
             EXPECT_FALSE(leaf<workers::UsageArgs>(w).all);
         }},
        {{"usage", "--all"}, [](const workers::Args& w) { EXPECT_TRUE(leaf<workers::UsageArgs>(w).all); }},
        // exec
        {{"exec", "k"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::ExecArgs>(w);
             EXPECT_EQ(a.key, "k");
             // Optional values are tested for presence, so this shows that none of the three was
             // filled in, not that one arrived as empty text.
             EXPECT_FALSE(a.data || a.worker_id || a.dotenv);
             EXPECT_FALSE(a.stream || a.local || a.no_dotenv);
         }},
        {{"exec", "k", "-d", "{\"a\": [1,", "-l", "--dotenv", "prod.env", "--stream", "--worker-id", UPPER_ID},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::ExecArgs>(w);
             EXPECT_EQ(a.data, "{\"a\": [1,");  // not JSON: the command refuses it, not the parser
             // `-l` is the short form of `--local`. Here it goes together with `--dotenv`, but
             // `exec` does not insist on the pair: the next case gives `--dotenv` alone and leaves
             // local false.
             EXPECT_TRUE(a.local && a.stream);
             EXPECT_EQ(a.dotenv, std::filesystem::path("prod.env"));
             EXPECT_EQ(a.worker_id, UPPER_ID);
         }},
        {{"exec", "k", "--dotenv", "x.env"},
         [](const workers::Args& w) { EXPECT_FALSE(leaf<workers::ExecArgs>(w).local); }},
        // env
        {{"env", "set", "A=1", "B"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::env::SetArgs>(leaf<workers::env::Args>(w));
             EXPECT_FALSE(a.worker_id);
             // The entries stay raw and in order: `A=1` is not split at the equals sign, and `B`
             // is accepted without one. Telling the two forms apart is left to the code that uses
             // vars.
             EXPECT_EQ(a.vars, (std::vector<std::string>{"A=1", "B"}));
         }},
        {{"env", "pull"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::env::PullArgs>(leaf<workers::env::Args>(w));
             EXPECT_FALSE(a.worker_id);
             // The file is a plain value with a default rather than an optional, so it can be used
             // without a presence check.
             EXPECT_EQ(a.file, std::filesystem::path(".env"));
             EXPECT_FALSE(a.no_file || a.yes);
         }},
        {{"env", "pull", "--no-file"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::env::PullArgs>(leaf<workers::env::Args>(w));
             EXPECT_TRUE(a.no_file);
             // `--no-file` does not clear the default, so file still reads `.env` here. Code that
             // uses these arguments must look at no_file first and not take a filled path as a
             // request to write.
             EXPECT_EQ(a.file, std::filesystem::path(".env"));
         }},
        {{"env", "pull", ID, "prod.env"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::env::PullArgs>(leaf<workers::env::Args>(w));
             // The worker ID is the first positional and the file the second, so a file can only
             // be named after an ID. A lone word is read as the ID, which is why `env pull
             // my-worker` is refused in the next test.
             EXPECT_EQ(a.worker_id, ID);
             EXPECT_EQ(a.file, std::filesystem::path("prod.env"));
         }},
        {{"env", "push", "--yes"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::env::PushArgs>(leaf<workers::env::Args>(w));
             EXPECT_TRUE(a.yes);
             EXPECT_EQ(a.file, std::filesystem::path(".env"));
         }},
        {{"env", "delete", "KEY", "--worker-id", ID},
         [](const workers::Args& w) {
             // `delete` is an alias here, so the result is an UnsetArgs. Unlike `env pull`, this
             // command takes the worker through an option, since its positionals are the keys.
             EXPECT_EQ(leaf<workers::env::UnsetArgs>(leaf<workers::env::Args>(w)).worker_id, ID);
         }},
        // sync
        {{"sync", "pause", "my-sync"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::sync::PauseArgs>(leaf<workers::sync::Args>(w));
             EXPECT_EQ(a.key, "my-sync");
             EXPECT_FALSE(a.worker_id);
             EXPECT_FALSE(a.output.json || a.output.plain);
         }},
        {{"sync", "resume", "my-sync", "--worker-id", ID},
         [](const workers::Args& w) {
             EXPECT_EQ(leaf<workers::sync::ResumeArgs>(leaf<workers::sync::Args>(w)).worker_id, ID);
         }},
        {{"sync", "trigger", "k", "--preview", "-c", "not json"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::sync::TriggerArgs>(leaf<workers::sync::Args>(w));
             EXPECT_TRUE(a.preview);
             // The context is kept as text and not parsed as JSON, like the data of `exec`. It
             // needs `--preview` beside it: the next test shows the same option refused without
             // that flag.
             EXPECT_EQ(a.context, "not json");
         }},
        {{"sync", "trigger", "k", "--preview", "-l"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::sync::TriggerArgs>(leaf<workers::sync::Args>(w));
             // The flags build on one another: `--local` needs `--preview`, and `--dotenv` needs
             // `--local`. This is stricter than `exec`, which takes `--dotenv` by itself.
             EXPECT_TRUE(a.preview && a.local);
             // With neither dotenv option given, both fields stay unset. That third state lets the
             // command tell "no choice made" from an explicit `--no-dotenv`.
             EXPECT_FALSE(a.dotenv);
             EXPECT_FALSE(a.no_dotenv);
         }},
        {{"sync", "trigger", "k", "--preview", "--local", "--no-dotenv"},
         [](const workers::Args& w) {
             EXPECT_TRUE(leaf<workers::sync::TriggerArgs>(leaf<workers::sync::Args>(w)).no_dotenv);
         }},
        {{"sync", "state", "get", "my-sync", "--json"},
         [](const workers::Args& w) {
             // Three levels deep: the sync group, its state group, then the command itself.
             const auto& a =
                 leaf<workers::sync::StateGetArgs>(leaf<workers::sync::StateCommand>(leaf<workers::sync::Args>(w)));
             EXPECT_EQ(a.key, "my-sync");
             // This command holds a json flag of its own instead of the usual output pair, which
             // agrees with the next test, where `--plain` is an unexpected argument here.
             EXPECT_TRUE(a.json);
         }},
        {{"sync", "state", "reset", "k"},
         [](const workers::Args& w) {
             const auto& a =
                 leaf<workers::sync::StateResetArgs>(leaf<workers::sync::StateCommand>(leaf<workers::sync::Args>(w)));
             EXPECT_EQ(a.key, "k");
             EXPECT_FALSE(a.worker_id);
         }},
        {{"sync", "status"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::sync::StatusArgs>(leaf<workers::sync::Args>(w));
             // The key is optional for `status`, while `resume` and `dry-run` refuse to run
             // without one. A command reading these arguments has to handle an absent key.
             EXPECT_FALSE(a.capability_key || a.worker_id);
             EXPECT_FALSE(a.no_watch);
             // The default when no interval is given, which the long help must also show as
             // `[default: 2]`. The unsigned literal matches the field and avoids a signed
             // comparison inside the macro.
             EXPECT_EQ(a.interval, 2u);
         }},
        {{"sync", "status", "k", "--interval", "5", "--no-watch"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::sync::StatusArgs>(leaf<workers::sync::Args>(w));
             EXPECT_EQ(a.capability_key, "k");
             EXPECT_EQ(a.interval, 5u);
             EXPECT_TRUE(a.no_watch);
         }},
        {{"sync", "status", "--interval", "0"},
         [](const workers::Args& w) {
             // Zero passes the parser, so the option has no lower bound of one. Code that waits
             // for this interval must be ready for 0.
             EXPECT_EQ(leaf<workers::sync::StatusArgs>(leaf<workers::sync::Args>(w)).interval, 0u);
         }},
        {{"sync", "status", "--interval", "+7"},
         [](const workers::Args& w) {
             // A leading plus sign is allowed and dropped, so `+7` reads as 7. A fraction such as
             // `1.5` is refused in the next test.
             EXPECT_EQ(leaf<workers::sync::StatusArgs>(leaf<workers::sync::Args>(w)).interval, 7u);
         }},
        {{"sync", "dry-run", "my-sync", "-c", "{\"cursor\": \"a b\"}"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::sync::DryRunArgs>(leaf<workers::sync::Args>(w));
             EXPECT_EQ(a.key, "my-sync");
             EXPECT_FALSE(a.worker_id);
             // Here the context needs no `--preview`, unlike in `sync trigger`. The command is
             // missing from the help but must still parse.
             EXPECT_EQ(a.context, "{\"cursor\": \"a b\"}");
         }},
        {{"sync", "force-run", "--worker-id", ID, "my-sync"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::sync::ForceRunArgs>(leaf<workers::sync::Args>(w));
             // The option and its value come before the positional, and the key must still be
             // found. Options and positionals may be mixed in any order here.
             EXPECT_EQ(a.key, "my-sync");
             EXPECT_EQ(a.worker_id, ID);
         }},
        // runs
        {{"runs", "ls", ID, "--page-size", "5", "--json"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::runs::ListArgs>(leaf<workers::runs::Args>(w));
             EXPECT_EQ(a.worker_id, ID);
             EXPECT_EQ(a.pagination.page_size, 5u);
             EXPECT_TRUE(a.output.json);
         }},
        {{"runs", "logs", ID},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::runs::LogsArgs>(leaf<workers::runs::Args>(w));
             // The positional of `logs` is the run, not the worker, although both are UUIDs. The
             // worker stays empty unless it is given separately.
             EXPECT_EQ(a.run_id, ID);
             EXPECT_FALSE(a.worker_id);
         }},
        // databases
        {{"databases", "attach", "tasks", "https://www.vellix.so/ws/Tasks-0123456789abcdef0123456789abcdef?v=1"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::databases::AttachArgs>(leaf<workers::databases::Args>(w));
             EXPECT_EQ(a.database_key, "tasks");
             // A database link is reduced to its ID during parsing. The title `Tasks-` and the
             // query `?v=1` are dropped, and the 32 hex digits are cut into groups of 8, 4, 4, 4
             // and 12, so 0123456789abcdef0123456789abcdef becomes
             // 01234567-89ab-cdef-0123-456789abcdef.
             EXPECT_EQ(a.database, "01234567-89ab-cdef-0123-456789abcdef");
             EXPECT_FALSE(a.yes);
         }},
        {{"databases", "detach", "tasks", "--yes"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::databases::DetachArgs>(leaf<workers::databases::Args>(w));
             EXPECT_EQ(a.database_key, "tasks");
             // `detach` needs exactly one of the key and the data source: the next test refuses
             // both together and neither. So when one field is empty, the command can rely on the
             // other.
             EXPECT_FALSE(a.data_source);
             EXPECT_TRUE(a.yes);
         }},
        {{"databases", "detach", "--data-source", "0123456789ABCDEF0123456789ABCDEF"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::databases::DetachArgs>(leaf<workers::databases::Args>(w));
             EXPECT_FALSE(a.database_key);
             // Bare digits get the same treatment as a link: hyphens are added and uppercase
             // becomes lowercase. Later code can compare these IDs as plain strings, which it
             // cannot do with worker IDs.
             EXPECT_EQ(a.data_source, "01234567-89ab-cdef-0123-456789abcdef");
         }},
        {{"databases", "ls"},
         [](const workers::Args& w) {
             EXPECT_FALSE(leaf<workers::databases::ListArgs>(leaf<workers::databases::Args>(w)).worker_id);
         }},
        // oauth
        {{"oauth", "show-redirect-url"},
         [](const workers::Args& w) {
             // Only the choice of subcommand matters here, so the test asks pick for a pointer and
             // compares it with null instead of reading a field.
             EXPECT_TRUE((pick<workers::oauth::ShowRedirectUrlArgs>(leaf<workers::oauth::Args>(w).command) != nullptr));
         }},
        {{"oauth", "start", "k", "--worker-id", ID, "--json"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::oauth::StartArgs>(leaf<workers::oauth::Args>(w));
             EXPECT_EQ(a.key, "k");
             EXPECT_EQ(a.worker_id, ID);
             EXPECT_TRUE(a.output.json);
         }},
        {{"oauth", "token", "k", "--plain"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::oauth::TokenArgs>(leaf<workers::oauth::Args>(w));
             EXPECT_TRUE(a.output.plain);
             EXPECT_FALSE(a.output.json);
         }},
        // webhooks: the list positional is not checked as a worker ID
        {{"webhooks", "ls", "my-worker"},
         [](const workers::Args& w) {
             // `get`, `runs list` and `env pull` refuse this very word, so code that reads this
             // field must not assume a UUID.
             EXPECT_EQ(leaf<workers::webhooks::ListArgs>(leaf<workers::webhooks::Args>(w)).worker_id, "my-worker");
         }},
        {{"webhooks", "verification", "disable", "hook", "--worker-id", ID, "--json"},
         [](const workers::Args& w) {
             const auto& v = leaf<workers::webhooks::VerificationCommand>(leaf<workers::webhooks::Args>(w));
             // `enable` and `disable` share one command type: enable() tells which was typed and
             // args() holds the same arguments for both.
             EXPECT_FALSE(v.enable());
             EXPECT_EQ(v.args().key, "hook");
             EXPECT_EQ(v.args().worker_id, ID);
             EXPECT_TRUE(v.args().output.json);
         }},
        {{"webhooks", "verification", "enable", "hook"},
         [](const workers::Args& w) {
             const auto& v = leaf<workers::webhooks::VerificationCommand>(leaf<workers::webhooks::Args>(w));
             EXPECT_TRUE(v.enable());
             EXPECT_EQ(v.args().key, "hook");
         }},
        // custom blocks
        {{"customblocks", "quickstart", "tasks", "./proj", "--name", "Tasks", "--json"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::customblocks::QuickstartArgs>(leaf<workers::customblocks::Args>(w));
             EXPECT_EQ(a.template_, "tasks");
             EXPECT_EQ(a.directory, "./proj");
             EXPECT_EQ(a.name, "Tasks");
             EXPECT_TRUE(a.output.json);
         }},
        {{"customblocks", "dev"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::customblocks::DevArgs>(leaf<workers::customblocks::Args>(w));
             EXPECT_FALSE(a.path || a.port);
             // Without a `--` on the command line there is nothing to pass through, and the list
             // is empty rather than absent.
             EXPECT_TRUE(a.passthrough.empty());
         }},
        {{"customblocks", "dev", "my-worker", "--port", "65535", "--", "--port", "9000", "--json"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::customblocks::DevArgs>(leaf<workers::customblocks::Args>(w));
             EXPECT_EQ(a.path, std::filesystem::path("my-worker"));
             // 65535 is the highest port accepted. The lowest is 1, and the next test checks that
             // 0 is refused.
             EXPECT_EQ(a.port, 65535);
             EXPECT_FALSE(a.json);
             // Everything after `--` is passed on untouched, even words that are also options of
             // `dev`. The second `--port` does not replace 65535, and the `--json` behind the
             // separator leaves the json flag off.
             EXPECT_EQ(a.passthrough, (std::vector<std::string>{"--port", "9000", "--json"}));
         }},
        {{"customblocks", "make", "--bindings", "@b.json"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::customblocks::MakeArgs>(leaf<workers::customblocks::Args>(w));
             // The leading `@` is still there, so the parser neither opens the file nor strips the
             // marker. That is left to the command.
             EXPECT_EQ(a.bindings, "@b.json");
             EXPECT_FALSE(a.target || a.key);
         }},
        {{"customblocks", "sample", "0123456789abcdef0123456789abcdef", "--schema-only"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::customblocks::SampleArgs>(leaf<workers::customblocks::Args>(w));
             EXPECT_TRUE(a.schema_only);
             // The default limit is filled in even with `--schema-only`. The two options conflict
             // only when `--limit` is really typed, so a default must not count as given.
             EXPECT_EQ(a.limit, 10u);
         }},
        {{"customblocks", "sample", "0123456789abcdef0123456789abcdef", "-s", "Name desc", "--sort", "Created"},
         [](const workers::Args& w) {
             const auto& a = leaf<workers::customblocks::SampleArgs>(leaf<workers::customblocks::Args>(w));
             // The short and long forms add to one list in the order typed. `Name desc` splits
             // into the name and a true descending flag, while `Created`, with no direction, gets
             // false.
             EXPECT_EQ(a.sort, (std::vector<shared::ids::SortSpec>{{"Name", true}, {"Created", false}}));
         }},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += w + " ";
        // Names the command line in any failure, including those raised inside the check, where
        // the line number alone would not show which case ran. The trace ends with the iteration.
        SCOPED_TRACE("vlx workers " + line);
        Parsed p = parse_workers(c.words);
        // The group is dereferenced on the next line, so this has to be an ASSERT. It leaves the
        // whole test, so the cases after a failed parse do not run.
        ASSERT_TRUE(p.group.has_value()) << p.error();
        c.check(*p.group);
    }
}

// The counterpart of the test above: each of these lines must be refused by the parser with an
// exact message and the usage status.
TEST(WorkersArgs, UsageErrorsBeforeAnyCommandRuns) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    // The explanation shared by the worker ID cases. They differ only in the prefix, which names
    // the argument as a positional or as an option with its value.
    const std::string bad_worker = "Invalid worker ID `my-worker`. Expected a UUID. Hint: Pass the worker ID, not the "
                                   "worker name. Run `vlx workers list` to look up the correct ID.";
    // For a missing argument the expected text stops at the colon, so those cases do not say which
    // one was missing. The interval 18446744073709551616 is 2 to the power 64, one more than an
    // unsigned 64-bit integer can hold. In each conflict case the message names the arguments in
    // the order in which they are typed.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"get", "my-worker"}, "invalid value 'my-worker' for '<WORKER_ID>': " + bad_worker},
        {{"databases", "list", "my-worker"}, "invalid value 'my-worker' for '<WORKER_ID>': " + bad_worker},
        {{"exec", "k", "--worker-id", "my-worker"},
         "invalid value 'my-worker' for '--worker-id <WORKER_ID>': " + bad_worker},
        {{"env", "pull", "my-worker"}, "invalid value 'my-worker' for '<WORKER_ID>': " + bad_worker},
        {{"runs", "list", "my-worker"}, "invalid value 'my-worker' for '<WORKER_ID>': " + bad_worker},
        {{"deploy", "--json", "--plain"}, "the argument '--json' cannot be used with '--plain'"},
        {{"oauth", "token", "k", "--json", "--plain"}, "the argument '--json' cannot be used with '--plain'"},
        {{"new", "--git", "--no-git"}, "the argument '--git' cannot be used with '--no-git'"},
        {{"new", "--no-install", "--install"}, "the argument '--no-install' cannot be used with '--install'"},
        {{"usage", ID, "--all"}, "the argument '<WORKER_ID>' cannot be used with '--all'"},
        {{"env", "pull", ID, "f", "--no-file"}, "the argument '<FILE>' cannot be used with '--no-file'"},
        {{"exec", "k", "--dotenv", "a", "--no-dotenv"},
         "the argument '--dotenv <DOTENV>' cannot be used with '--no-dotenv'"},
        {{"sync", "trigger", "k", "--context", "{}"}, "the following required arguments were not provided:"},
        {{"sync", "trigger", "k", "-l"}, "the following required arguments were not provided:"},
        {{"sync", "trigger", "k", "--preview", "--dotenv", "x"}, "the following required arguments were not provided:"},
        {{"sync", "trigger", "k", "--preview", "--local", "--dotenv", "x", "--no-dotenv"},
         "the argument '--dotenv <DOTENV>' cannot be used with '--no-dotenv'"},
        {{"sync", "state", "get", "k", "--plain"}, "unexpected argument '--plain' found"},
        {{"sync", "resume", "--worker-id", ID}, "the following required arguments were not provided:"},
        {{"sync", "dry-run"}, "the following required arguments were not provided:"},
        {{"sync", "status", "--interval", "1.5"},
         "invalid value '1.5' for '--interval <INTERVAL>': invalid digit found in string"},
        {{"sync", "status", "--interval", ""},
         "invalid value '' for '--interval <INTERVAL>': cannot parse integer from empty string"},
        {{"sync", "status", "--interval", "18446744073709551616"},
         "invalid value '18446744073709551616' for '--interval <INTERVAL>': number too large to fit in target type"},
        {{"databases", "detach"}, "the following required arguments were not provided:"},
        {{"databases", "detach", "k", "--data-source", ID},
         "the argument '<DATABASE_KEY>' cannot be used with '--data-source <DATABASE>'"},
        {{"databases", "detach", "--data-source", "tasks"},
         "invalid value 'tasks' for '--data-source <DATABASE>': Invalid database `tasks`. Expected a Vellix data source "
         "ID or a link to a Vellix database. Hint: Copy the database link from Vellix, or run `vlx datasources resolve "
         "<database-id>` to look up its data source ID."},
        {{"runs", "logs", "not-a-run"},
         "invalid value 'not-a-run' for '<RUN_ID>': Invalid run ID `not-a-run`. Expected a UUID. Hint: Run `vlx "
         "workers runs list <worker-id>` to look up the correct run ID."},
        {{"download", ID}, "the following required arguments were not provided:"},
        {{"rename"}, "the following required arguments were not provided:"},
        {{"webhooks", "verification", "enable"}, "the following required arguments were not provided:"},
        {{"oauth", "show-redirect-url", "x"}, "unexpected argument 'x' found"},
        {{"tui", "extra"}, "unexpected argument 'extra' found"},
        {{"customblocks", "dev", "a", "b"}, "unexpected argument 'b' found"},
        {{"customblocks", "dev", "--port", "0"}, "invalid value '0' for '--port <PORT>': must be between 1 and 65535"},
        {{"customblocks", "sample", ID, "--schema-only", "--limit", "5"},
         "the argument '--schema-only' cannot be used with '--limit <LIMIT>'"},
        {{"customblocks", "quickstart"}, "the following required arguments were not provided:"},
        {{"env", "list", "--worker-id", ID}, "unexpected argument '--worker-id' found"},
    };
    for (const auto& [words, message] : cases) {
        std::string line;
        for (const auto& w : words) line += w + " ";
        SCOPED_TRACE("vlx workers " + line);
        Parsed p = parse_workers(words);
        // These checks are EXPECTs and never read the group, so one wrong message does not hide
        // the results of the remaining cases.
        EXPECT_EQ(p.outcome.kind, cli::Outcome::Kind::UsageError);
        EXPECT_EQ(p.outcome.exit_code(), 2);
        EXPECT_EQ(p.error(), message);
    }
}

// Turns the direct subcommands of a group into comparable text, in their declared order: `list`
// with the visible alias `ls` becomes `list|ls`. Hidden commands and hidden aliases leave no
// trace, so the expected lists describe what users are shown, not all that parses.
std::vector<std::string> listed(const cli::Command& group) {
    std::vector<std::string> names;
    for (const auto& sub : group.subcommands()) {
        if (sub->is_hidden()) continue;
        std::string entry = sub->name();
        for (const auto& alias : sub->aliases())
            if (alias.visible) entry += "|" + alias.name;
        names.push_back(entry);
    }
    return names;
}

TEST(WorkersArgs, SubcommandsInOrderWithVisibleAliasesOnly) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    cli::Command tree = build_cli_command({});
    using V = std::vector<std::string>;
    // Vectors compare in order, so moving a subcommand fails as surely as removing one. `new` and
    // `tui` stand without an alias although `init` and `ui` parse, because those two aliases are
    // hidden.
    EXPECT_EQ(listed(*tree.find_path({"workers"})),
              (V{"availability", "customblocks", "capabilities", "create", "databases", "delete|rm", "deploy",
                 "download",     "new",          "env",          "exec",   "get",       "oauth",     "rename",
                 "list|ls",      "runs",         "sync",         "usage",  "webhooks",  "tui"}));
    // `dry-run` and `force-run` are left out because they are hidden. The first test shows that
    // both still parse.
    EXPECT_EQ(listed(*tree.find_path({"workers", "sync"})), (V{"pause", "resume", "trigger", "state", "status"}));
    EXPECT_EQ(listed(*tree.find_path({"workers", "sync", "state"})), (V{"get", "reset"}));
    EXPECT_EQ(listed(*tree.find_path({"workers", "databases"})), (V{"attach", "detach", "list|ls"}));
    EXPECT_EQ(listed(*tree.find_path({"workers", "oauth"})), (V{"show-redirect-url", "start", "token"}));
    EXPECT_EQ(listed(*tree.find_path({"workers", "webhooks"})), (V{"list|ls", "verification"}));
    EXPECT_EQ(listed(*tree.find_path({"workers", "webhooks", "verification"})), (V{"enable", "disable"}));
    EXPECT_EQ(listed(*tree.find_path({"workers", "runs"})), (V{"list|ls", "logs"}));
    EXPECT_EQ(listed(*tree.find_path({"workers", "env"})), (V{"set", "list|ls", "unset|delete|rm", "pull", "push"}));
    EXPECT_EQ(listed(*tree.find_path({"workers", "customblocks"})), (V{"quickstart", "dev", "make", "sample"}));

    // Every subcommand has an about text, and the help of `workers` shows them all.
    std::string help = cli::render_help(*tree.find_path({"workers"}), cli::HelpKind::Long);
    // Unlike listed(), this loop does not skip hidden subcommands. One added at this level would
    // need its about text in the help as well, or the test fails.
    for (const auto& sub : tree.find_path({"workers"})->subcommands()) {
        EXPECT_FALSE(sub->get_about().empty()) << sub->name();
        EXPECT_NE(help.find(sub->get_about()), std::string::npos) << sub->name();
    }
    // The patterns include the spacing or comma that would surround a name or alias in the
    // listing. A bare `ui` would also match inside ordinary words such as "build".
    for (const char* hidden : {"  init", ", init", "  ui ", ", ui"}) {
        EXPECT_EQ(help.find(hidden), std::string::npos) << hidden;
    }
    std::string sync_help = cli::render_help(*tree.find_path({"workers", "sync"}), cli::HelpKind::Long);
    EXPECT_EQ(sync_help.find("dry-run"), std::string::npos);
    EXPECT_EQ(sync_help.find("force-run"), std::string::npos);

    // Groups given nothing show their help on stderr with status 2.
    for (std::vector<std::string> group : {std::vector<std::string>{},
                                           {"sync"},
                                           {"sync", "state"},
                                           {"webhooks"},
                                           {"webhooks", "verification"},
                                           {"databases"},
                                           {"customblocks"}}) {
        Parsed p = parse_workers(group);
        // Asking for nothing is a kind of its own, apart from UsageError, though both exit with 2.
        // The number printed on failure is how many words were given, 0 being `vlx workers`
        // itself.
        EXPECT_EQ(p.outcome.kind, cli::Outcome::Kind::HelpOnEmpty) << group.size();
        EXPECT_EQ(p.outcome.exit_code(), 2);
    }
}

// The long help of the command at `path` below `vlx workers`.
std::string long_help(const cli::Command& tree, std::vector<std::string_view> path) {
    const cli::Command* cmd = tree.find_subcommand("workers");
    // Once a name is not found, cmd stays null through the rest of the path, so a wrong path never
    // dereferences it.
    for (auto name : path) cmd = cmd ? cmd->find_subcommand(name) : nullptr;
    // Without this check a misspelt path would return an empty string and pass for a command that
    // has no block, which is just what some callers expect. The text returned is only the part
    // after the options, not the whole help.
    EXPECT_NE(cmd, nullptr);
    return cmd ? cmd->get_after_long_help() : std::string();
}

TEST(WorkersArgs, HelpBlocksByteForByte) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    cli::Command tree = build_cli_command({});
    const std::string workers_block = workers::env_block();
    // The size is in bytes and includes the terminal escape sequences, so any change of wording
    // needs a new number here. It catches edits that the partial checks below would miss.
    EXPECT_EQ(workers_block.size(), 591u);
    // Searching backwards from position 0 can only match at the very start, so this is a
    // starts-with test. The escapes around the heading turn bold and underline on and then off
    // again.
    EXPECT_EQ(workers_block.rfind("\x1b[1;4mEnvironment Variables:\x1b[0m\n  VELLIX_API_TOKEN            API token", 0),
              0u);
    EXPECT_NE(workers_block.find("\n  VELLIX_WORKERS_CONFIG_FILE  Path to workers.json config file (same as "
                                 "--workers-config-file)\n"),
              std::string::npos);
    // The block must not end in a newline; the same holds for the sources text of `new` at the end
    // of this test.
    EXPECT_NE(workers_block.back(), '\n');
    const std::string api_block = shared::arguments::api_env_block();
    EXPECT_EQ(api_block.size(), 597u);
    // The API block is a separate text and not the workers block with lines added: it must not
    // mention this variable.
    EXPECT_EQ(api_block.find("VELLIX_BASE_URL"), std::string::npos);

    using P = std::vector<std::string_view>;
    // Commands whose long help ends with the workers block.
    for (const P& path : {P{"availability"},
                          P{"get"},
                          P{"delete"},
                          P{"rename"},
                          P{"download"},
                          P{"list"},
                          P{"usage"},
                          P{"capabilities", "list"},
                          P{"env", "set"},
                          P{"env", "list"},
                          P{"env", "unset"},
                          P{"env", "pull"},
                          P{"env", "push"},
                          P{"sync", "pause"},
                          P{"sync", "resume"},
                          P{"sync", "trigger"},
                          P{"sync", "status"},
                          P{"sync", "state", "get"},
                          P{"sync", "state", "reset"},
                          P{"sync", "dry-run"},
                          P{"sync", "force-run"},
                          P{"runs", "list"},
                          P{"runs", "logs"},
                          P{"databases", "attach"},
                          P{"databases", "detach"},
                          P{"databases", "list"},
                          P{"oauth", "show-redirect-url"},
                          P{"oauth", "start"},
                          P{"oauth", "token"},
                          P{"webhooks", "verification", "enable"},
                          P{"webhooks", "verification", "disable"},
                          P{"customblocks", "quickstart"}}) {
        // The whole text is compared, so these commands have to share the workers block exactly. A
        // command that gets its own wording must leave this list.
        EXPECT_EQ(long_help(tree, path), workers_block) << path.back();
    }
    // These commands must have no trailing block at all. The lookup inside long_help makes sure
    // that the empty text comes from a command that exists.
    for (const P& path : {P{"deploy"}, P{"exec"}, P{"create"}, P{"tui"}})
        EXPECT_EQ(long_help(tree, path), "") << path.back();
    EXPECT_EQ(long_help(tree, {"webhooks", "list"}), api_block);

    EXPECT_EQ(long_help(tree, {"customblocks", "make"}).size(), 1436u);
    EXPECT_EQ(long_help(tree, {"customblocks", "sample"}).size(), 1378u);
    EXPECT_NE(long_help(tree, {"customblocks", "sample"})
                  .find("\n  vlx workers customblocks sample <database-url> --limit 5 --sort \"Name desc\"\n"),
              std::string::npos);
    EXPECT_EQ(long_help(tree, {"customblocks", "dev"}),
              "With --json, read the startup record from stdout as soon as it arrives. Logs go to stderr. The dev "
              "shell keeps running after a ready record. See docs/CUSTOM_BLOCKS.md for the record format.");

    // `new`: the three source descriptions start in one column.
    std::string sources = long_help(tree, {"new"});
    // Two spaces of indent, the first source form, and then at least two spaces before its
    // description. The full text is printed on failure, since the position alone would say little.
    EXPECT_EQ(sources.rfind("\x1b[1;4mTemplate Sources:\x1b[0m\n  <id>  ", 0), 0u) << sources;
    // Holds no column until the first description is found. That one sets the value, and the
    // others must match it, so the alignment is checked without fixing a number in the test.
    std::size_t column = std::string::npos;
    for (const char* description :
         {"Worker template ID from", "Public GitHub repository\n", "Public GitHub repository path"}) {
        std::size_t at = sources.find(description);
        // Stops the test here, because the arithmetic below makes no sense for a text that was not
        // found. The middle description includes its newline so that it cannot match the longer
        // line ending in "path".
        ASSERT_NE(at, std::string::npos) << description;
        // Distance from the start of the line to the description. With the last newline at 40 and
        // the text at 52, the line starts at 41 and the column is 11. With no newline before it,
        // npos plus one wraps to 0, the start of the text.
        std::size_t in_line = at - (sources.rfind('\n', at) + 1);
        if (column == std::string::npos) column = in_line;
        EXPECT_EQ(in_line, column) << description;
    }
    // The three escaped bytes are the UTF-8 form of an em dash. The two newlines in front require
    // a blank line between the sources and the warning.
    EXPECT_NE(sources.find("\n\n\x1b[1;4mWorkflow template \xE2\x80\x94 warning for agents:\x1b[0m\n  The workflow"),
              std::string::npos);
    EXPECT_NE(sources.back(), '\n');
}

TEST(WorkersArgs, ShortAndLongHelp) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    cli::Command tree = build_cli_command({});
    auto help = [&](std::initializer_list<std::string_view> path, cli::HelpKind kind) {
        // Escapes are removed so that the expectations can be plain text, unlike in the
        // byte-for-byte test. Paths here start at the root of the tree and include `workers`,
        // whereas long_help starts below it.
        return strip_ansi_escapes(*cli::render_help_at(tree, path, kind));
    };
    const std::string block_heading = "Environment Variables:";
    // The environment block belongs to the long help only. `deploy` has none even there, in
    // agreement with the empty text expected of it above.
    EXPECT_EQ(help({"workers", "get"}, cli::HelpKind::Short).find(block_heading), std::string::npos);
    EXPECT_NE(help({"workers", "get"}, cli::HelpKind::Long).find(block_heading), std::string::npos);
    EXPECT_EQ(help({"workers", "env", "set"}, cli::HelpKind::Short).find(block_heading), std::string::npos);
    EXPECT_EQ(help({"workers", "deploy"}, cli::HelpKind::Long).find(block_heading), std::string::npos);

    std::string short_about = help({"workers", "availability"}, cli::HelpKind::Short);
    std::string long_about = help({"workers", "availability"}, cli::HelpKind::Long);
    // The short help must open with this single line and the long help with a fuller paragraph of
    // its own. The two are separate texts, so a change to one does not carry over to the other.
    EXPECT_EQ(short_about.rfind("Check workspace Workers availability, creation permission, membership, and custom "
                                "block availability\n",
                                0),
              0u)
        << short_about;
    EXPECT_EQ(long_about.rfind("Check Workers availability, your creation permission, membership, and custom block "
                               "availability in the current workspace.\n\nworkersAvailability is enabled,",
                               0),
              0u)
        << long_about;
    EXPECT_NE(long_about.find("\n\nA successful lookup exits 0 for every status, even when you cannot create a "
                              "Worker.\n"),
              std::string::npos);

    // The interval shows its default; the runs listing lists paging before the output flags.
    EXPECT_NE(help({"workers", "sync", "status"}, cli::HelpKind::Long).find("[default: 2]"), std::string::npos);
    std::string runs = help({"workers", "runs", "list"}, cli::HelpKind::Long);
    // Compares positions in the text, so paging must come first. A missing `--cursor` fails as
    // well, since npos is the largest value and cannot be less than anything.
    EXPECT_LT(runs.find("--cursor"), runs.find("--json"));
}

}  // namespace
}  // namespace vlx
