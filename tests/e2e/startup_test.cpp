// Start-up of the built vlx: help, version, usage errors, the experiment gate
// and dispatch.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/installed.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::run_vlx;

// Runs the built vlx as a child process and checks its exit code and the text on its two output
// streams, often byte for byte. GoogleTest makes a new fixture for each test, so each one starts
// from the environment of its own temporary home and passes its variables as additions to env().
// Most tests go through run_vlx and look at what the program prints before a command does real
// work. The last two look at libraries instead: one reads what the binary asks to be linked with,
// the other reads the dynamic loader's trace of real runs.
class Startup : public ::testing::Test {
protected:
    // Works on a copy of the home's variables, so what one call adds is not seen by the next. An
    // entry in extra wins over a home variable of the same name.
    std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
        auto e = home_.env();
        for (auto& [k, v] : extra) e[k] = v;
        return e;
    }
    test::TempHome home_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Startup, LongAndShortHelp) {
    auto long_help = run_vlx({"--help"}, env());
    EXPECT_EQ(long_help.exit_code, 0) << long_help.describe();
    EXPECT_EQ(long_help.err, "");
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // output begins with the title.
    EXPECT_EQ(long_help.out.rfind("Vellix CLI (Beta)\n", 0), 0u) << long_help.out;
    // Carries the position of the previous name, so that the loop checks the order of the commands
    // as well as their presence. The line break, two spaces and the space after the name tie a
    // match to a row of the list and not to a word in running text.
    std::size_t last = 0;
    for (std::string name : {"api", "auth", "datasources", "files", "pages", "vellix-as-code", "login", "tokens",
                             "logout", "whoami", "doctor", "update", "workers", "help"}) {
        std::size_t at = long_help.out.find("\n  " + name + " ");
        // Stops the test here, because a missing name would store npos in last and make every
        // later comparison fail too.
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name;
        last = at;
    }
    // These stay out of the help while the test enables no experiment. ExperimentalGroups shows
    // the tools row and --apps-config-file coming back once their experiments are on.
    for (std::string hidden : {"\n  tools ", "\n  kelt ", "\n  completions ", "\n  debug ", "--env <ENV>",
                               "--apps-config-file", "--unsafe-verbose"}) {
        EXPECT_FALSE(contains(long_help.out, hidden)) << hidden;
    }
    EXPECT_TRUE(contains(long_help.out, "Environment Variables:\n  FORCE_HYPERLINK             Set to 1"));
    EXPECT_TRUE(contains(long_help.out, "  VELLIX_WORKSPACE_ID         Workspace ID to operate on (overrides config "
                                        "default)\n"));

    auto short_help = run_vlx({"-h"}, env());
    EXPECT_EQ(short_help.exit_code, 0);
    EXPECT_TRUE(contains(short_help.out, "  workers "));
    EXPECT_FALSE(contains(short_help.out, "Environment Variables:"));

    // Both spellings must print the same bytes, so the text checks that follow need only one of
    // the two outputs.
    auto help_cmd = run_vlx({"help", "whoami"}, env());
    auto whoami_help = run_vlx({"whoami", "--help"}, env());
    EXPECT_EQ(help_cmd.exit_code, 0);
    EXPECT_EQ(help_cmd.out, whoami_help.out);
    EXPECT_TRUE(contains(help_cmd.out, "Show the authenticated Vellix user"));
    EXPECT_TRUE(contains(help_cmd.out, "  XDG_CONFIG_HOME             XDG base directory for config/auth state "
                                       "(fallback)"));
}

TEST_F(Startup, VersionAtEveryLevel) {
    // The flag is tried at the root, after a group and after a nested command. Only the first
    // element spells out its type: the list's element type is deduced from it, since nested braces
    // alone give nothing to deduce from.
    for (std::vector<std::string> words :
         {std::vector<std::string>{"--version"}, {"-V"}, {"workers", "--version"}, {"workers", "env", "set", "-V"}}) {
        auto r = run_vlx(words, env());
        EXPECT_EQ(r.out, "vlx 0.23.38\n") << r.describe();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0);
    }
}

TEST_F(Startup, BareCommandsShowShortHelpOnStderr) {
    auto bare = run_vlx({}, env());
    EXPECT_EQ(bare.exit_code, 2) << bare.describe();
    // The help counts as an error report here, so a script that reads standard output gets
    // nothing.
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err.rfind("Vellix CLI (Beta)\n", 0), 0u) << bare.err;
    EXPECT_FALSE(contains(bare.err, "Environment Variables:"));

    auto datasources = run_vlx({"datasources"}, env());
    EXPECT_EQ(datasources.exit_code, 2);
    EXPECT_TRUE(contains(datasources.err, "Manage data sources"));
    EXPECT_FALSE(contains(datasources.err, "Examples:"));
    // The same group with --help writes the long form, with its examples, to standard output.
    auto datasources_help = run_vlx({"datasources", "--help"}, env());
    EXPECT_TRUE(contains(datasources_help.out, "Examples:"));
    EXPECT_TRUE(contains(datasources_help.out, "  XDG_CONFIG_HOME             XDG base directory for config/auth "
                                               "state (fallback)\n"));

    // A value from an environment fallback counts as an argument.
    auto with_env = run_vlx({}, env({{"VELLIX_ENV", "dev"}}));
    EXPECT_EQ(with_env.exit_code, 2);
    EXPECT_EQ(with_env.err.rfind("error: 'vlx' requires a subcommand but one was not provided\n", 0), 0u)
        << with_env.err;
}

TEST_F(Startup, UnknownCommand) {
    auto r = run_vlx({"wrkers"}, env());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    // The tip appears because the word is one letter short of a real command. The refusal in
    // ExperimentalGroups has the same shape without a tip.
    EXPECT_EQ(r.err, "error: unrecognized subcommand 'wrkers'\n\n"
                     "  tip: a similar subcommand exists: 'workers'\n\n"
                     "Usage: vlx [OPTIONS] <COMMAND>\n\n"
                     "For more information, try '--help'.\n");
}

TEST_F(Startup, ExperimentalGroups) {
    // The text gives no sign that the group exists, and it must be the same for all three argument
    // lists.
    const std::string refused =
        "error: unrecognized subcommand 'tools'\n\nUsage: vlx [OPTIONS] <COMMAND>\n\nFor more information, try "
        "'--help'.\n";
    // Off: refused before anything else, also with words the group would reject.
    for (std::vector<std::string> words :
         {std::vector<std::string>{"tools", "list"}, {"tools", "--help"}, {"-v", "tools", "--bogus"}}) {
        auto off = run_vlx(words, env());
        EXPECT_EQ(off.exit_code, 2) << off.describe();
        EXPECT_EQ(off.err, refused);
        EXPECT_EQ(off.out, "");
    }

    // On: listed in help, accepted.
    auto on = env({{"VELLIX_CLI_EXPERIMENTS", " agent-tools , apps"}});
    // The list in the variable has spaces around its names, and both groups still appear, so the
    // spaces are ignored. The tools row belongs to the agent-tools experiment; kelt is not in the
    // list and stays hidden.
    auto help = run_vlx({"--help"}, on);
    EXPECT_TRUE(contains(help.out, "\n  tools "));
    EXPECT_TRUE(contains(help.out, "\n  apps "));
    EXPECT_TRUE(contains(help.out, "--apps-config-file <APPS_CONFIG_FILE>"));
    EXPECT_FALSE(contains(help.out, "\n  kelt "));
    auto tools_list = run_vlx({"tools", "list"}, on);
    // Accepted: the command itself runs and asks for a signed-in workspace.
    EXPECT_EQ(tools_list.exit_code, 4) << tools_list.describe();
    EXPECT_TRUE(tools_list.err.starts_with("error: No workspace selected.\n")) << tools_list.err;

    // An invalid list is reported only when a gated group is asked for.
    auto bad = env({{"VELLIX_CLI_EXPERIMENTS", "kelt,Apps"}});
    // Names are case-sensitive: kelt is accepted and Apps is the one reported. The exit code is 1,
    // while a gated group that is merely off ends with 2.
    auto gated = run_vlx({"apps", "setup"}, bad);
    EXPECT_EQ(gated.exit_code, 1);
    EXPECT_EQ(gated.err,
              "error: Unknown experiment: Apps\n  hint: Known experiments: apps, skills, agent-tools, kelt\n");
    // The same bad list goes unmentioned here, and the command gets as far as asking for a
    // workspace.
    auto ungated = run_vlx({"whoami"}, bad);
    EXPECT_EQ(ungated.err,
              "error: No workspace selected.\n  hint: Run `vlx login` first, or set VELLIX_WORKSPACE_ID.\n");
}

TEST_F(Startup, DispatchAndAppsOverrideRefusal) {
    auto apps = env({{"VELLIX_CLI_EXPERIMENTS", "apps"}, {"VELLIX_WORKERS_CONFIG_FILE", "w.json"}});
    // The test never creates w.json, so the refusal rests on the variable being set and not on
    // what the file holds.
    auto refused = run_vlx({"apps", "setup"}, apps);
    EXPECT_EQ(refused.exit_code, 2) << refused.describe();
    EXPECT_EQ(refused.err, "error: The workers config override cannot be used with apps commands.\n"
                           "  hint: Use --apps-config-file or VELLIX_APPS_CONFIG_FILE to select the app config.\n");
    auto empty_override =
        run_vlx({"--workers-config-file", "", "apps", "setup"}, env({{"VELLIX_CLI_EXPERIMENTS", "apps"}}));
    // An empty override is none: the setup body runs and looks for the app's worker.
    EXPECT_TRUE(empty_override.err.starts_with("error: No worker ID found.")) << empty_override.describe();
}

// The heavy libraries are opened by the commands that use them, never by the
// dynamic loader at start-up: neither linked (NEEDED) nor mapped by a quick command.
constexpr const char* kHeavyLibraries[] = {"libssl",  "libcrypto", "libarchive", "libxml2",    "libicu",
                                           "libcurl", "libsecret", "libglib",    "libsimdjson"};

// What the binary asks the dynamic loader for: the C library, libm and the loader; the
// sanitizers' runtimes in a checked build. Every other library is linked in or opened on use.
TEST_F(Startup, LinksOnlyTheCLibrary) {
    VLX_SKIP_UNLESS_INSTALLED("readelf");
    test::RunOptions o;
    o.program = "/usr/bin/readelf";
    o.args = {"-d", VLX_BINARY_PATH};
    o.env = env();
    auto r = test::run(o);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    std::vector<std::string> needed;
    // readelf prints one such label for each NEEDED entry. Starting the next search at at + 1
    // moves past the current match.
    for (std::size_t at = r.out.find("Shared library: ["); at != std::string::npos;
         at = r.out.find("Shared library: [", at + 1)) {
        // The label is 17 characters long, so start is the first character of the name. For
        // "[libc.so.6]" the substring up to the bracket has 9 characters, libc.so.6.
        std::size_t start = at + 17;
        needed.push_back(r.out.substr(start, r.out.find(']', start) - start));
    }
    // Without this, output in another layout would leave the list empty and the loop below would
    // pass with nothing checked.
    ASSERT_FALSE(needed.empty()) << r.out;
    for (const std::string& library : needed) {
        // The C library and libm must match in full. The loader and the sanitizer runtimes match
        // by prefix, because the rest of their names varies with the architecture or version.
        bool allowed = library == "libc.so.6" || library == "libm.so.6" || library.starts_with("ld-linux") ||
                       library.starts_with("libasan.so") || library.starts_with("libubsan.so");
        EXPECT_TRUE(allowed) << library << "\n" << r.out;
    }
}

TEST_F(Startup, QuickCommandsLoadNoHeavyLibrary) {
    auto e = env({{"LD_DEBUG", "files"}});  // the dynamic loader lists every library it loads on stderr
    // Accepts exit code 2 because one of the commands is a deliberate usage error. The trace and
    // the program's own messages share stderr, so a missing trace would make the search for heavy
    // libraries pass for nothing; the libc.so check rules that out.
    auto check = [&](const test::RunResult& r, const std::string& what) {
        EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 2) << what << r.describe();
        EXPECT_TRUE(contains(r.err, "libc.so")) << what << r.describe();  // the trace is there
        for (const char* library : kHeavyLibraries) EXPECT_FALSE(contains(r.err, library)) << what << ": " << library;
    };
    for (std::vector<std::string> words :
         {std::vector<std::string>{"--version"}, {"--help"}, {"api", "--help"}, {"update", "--bogus"}}) {
        check(run_vlx(words, e), words.front());
    }
    // Asks for shell completion of the unfinished word "upd". Finding "update" in the answer shows
    // that the completion path really ran before its trace is judged.
    test::RunOptions o;
    o.args = {"--", "vlx", "upd"};
    o.env = e;
    o.env["COMPLETE"] = "fish";
    auto completion = test::run(o);
    EXPECT_TRUE(contains(completion.out, "update")) << completion.describe();
    check(completion, "completion");
}

}  // namespace
}  // namespace vlx
