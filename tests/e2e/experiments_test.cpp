// `vlx experiments enable|disable` and what the saved list unlocks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::run_vlx;

// Runs the vlx binary against a temporary home and checks how the saved experiment list and the
// VELLIX_CLI_EXPERIMENTS variable gate command groups. A test gets a fresh home, and the runs
// inside it share that home, so what one run saves is what the next one reads. The order of the
// runs in a test therefore matters.
class Experiments : public ::testing::Test {
protected:
    std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
        auto e = home_.env();
        // A value in `extra` replaces the home's own under the same key, so a test can override a
        // setting for a single run.
        for (auto& [k, v] : extra) e[k] = v;
        return e;
    }
    bool contains(const std::string& text, const std::string& part) const {
        return text.find(part) != std::string::npos;
    }
    test::TempHome home_;
};

// Compared byte for byte: two-space indentation, keys in this order and no newline at the end.
constexpr const char* kSavedKelt =
    "{\n  \"version\": \"1\",\n  \"defaultWorkspaceIds\": {},\n  \"experiments\": [\n    \"kelt\"\n  ]\n}";

TEST_F(Experiments, EnableUnlocksTheGroupAndDisableLocksItAgain) {
    auto locked = run_vlx({"kelt", "--help"}, env());
    // A locked group is answered like a misspelt command, with the usage status 2.
    EXPECT_EQ(locked.exit_code, 2) << locked.describe();
    EXPECT_TRUE(contains(locked.err, "unrecognized subcommand 'kelt'")) << locked.err;

    auto enabled = run_vlx({"experiments", "enable", "kelt"}, env());
    EXPECT_EQ(enabled.exit_code, 0) << enabled.describe();
    EXPECT_EQ(enabled.out, "");
    EXPECT_TRUE(contains(enabled.err, "Experiment \"kelt\" enabled")) << enabled.err;
    EXPECT_EQ(home_.read("vellix/config.json"), kSavedKelt);

    // Enabling twice keeps one entry.
    EXPECT_EQ(run_vlx({"experiments", "enable", "kelt"}, env()).exit_code, 0);
    EXPECT_EQ(home_.read("vellix/config.json"), kSavedKelt);

    auto help = run_vlx({"kelt", "--help"}, env());
    EXPECT_EQ(help.exit_code, 0) << help.describe();
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(contains(help.out, "Usage: vlx kelt")) << help.out;
    // The line break and two spaces match a row of the command list, so the name inside other text
    // does not count.
    EXPECT_TRUE(contains(run_vlx({"--help"}, env()).out, "\n  kelt ")) << "kelt listed once enabled";

    // The process list replaces the saved one.
    auto other = run_vlx({"kelt", "--help"}, env({{"VELLIX_CLI_EXPERIMENTS", "apps"}}));
    EXPECT_EQ(other.exit_code, 2) << other.describe();

    auto disabled = run_vlx({"experiments", "disable", "kelt"}, env());
    EXPECT_EQ(disabled.exit_code, 0) << disabled.describe();
    EXPECT_TRUE(contains(disabled.err, "Experiment \"kelt\" disabled")) << disabled.err;
    EXPECT_EQ(run_vlx({"kelt", "--help"}, env()).exit_code, 2);
}

TEST_F(Experiments, UnknownNamesAreRefusedAndNothingIsWritten) {
    for (const char* verb : {"enable", "disable"}) {
        // The capital K is the point: names are matched case by case, so "Kelt" is not "kelt".
        auto r = run_vlx({"experiments", verb, "Kelt"}, env());
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "error: Unknown experiment: Kelt\n  hint: Known experiments: apps, skills, agent-tools, kelt\n");
    }
    // Even the configuration directory's files must be absent, since a refused name comes before
    // any save.
    EXPECT_EQ(home_.files(), std::vector<std::string>{});
}

TEST_F(Experiments, ABadProcessListMattersOnlyToGatedGroups) {
    auto bad = env({{"VELLIX_CLI_EXPERIMENTS", "bogus"}});
    auto gated = run_vlx({"kelt"}, bad);
    EXPECT_EQ(gated.exit_code, 1) << gated.describe();
    EXPECT_EQ(gated.err,
              "error: Unknown experiment: bogus\n  hint: Known experiments: apps, skills, agent-tools, kelt\n");

    auto whoami = run_vlx({"whoami"}, bad);
    // The exit status is left unchecked because no login is saved here; what matters is that the
    // bad list is not the complaint.
    EXPECT_FALSE(contains(whoami.err, "Unknown experiment")) << whoami.err;
    auto help = run_vlx({"--help"}, bad);
    EXPECT_EQ(help.exit_code, 0) << help.describe();
}

TEST_F(Experiments, AnUnreadableConfigFileIsReportedByTheCommand) {
    home_.write("vellix/config.json", "{\"experiments\": 3}");
    auto r = run_vlx({"experiments", "enable", "apps"}, env());
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(contains(r.err, "config.json")) << r.err;
    // The malformed file keeps its bytes rather than being replaced by a fresh configuration.
    EXPECT_EQ(home_.read("vellix/config.json"), "{\"experiments\": 3}");
}

}  // namespace
}  // namespace vlx
