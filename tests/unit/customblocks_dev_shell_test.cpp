// Custom blocks: the dev shell's command line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/workers/customblocks/dev_shell.h"

namespace vlx {
namespace {

using namespace workers::customblocks;

// npm takes `--yes` where pnpm takes `dlx`. The port and `--json` appear only when asked for, and
// passed-through words come last, with `a b` still one argument.
TEST(CustomBlockDevShell, CommandLines) {
    const std::vector<std::string> passthrough = {"--open", "a b"};
    EXPECT_EQ(dev_shell_args(PackageManager::Npm, 3000, true, passthrough),
              (std::vector<std::string>{"--yes", std::string(DEV_SHELL_PACKAGE), "--port", "3000", "--json", "--open",
                                        "a b"}));
    EXPECT_EQ(dev_shell_args(PackageManager::Pnpm, std::nullopt, false, {}),
              (std::vector<std::string>{"dlx", std::string(DEV_SHELL_PACKAGE)}));
    // The byte FF is never valid UTF-8, so it becomes U+FFFD, written EF BF BD.
    EXPECT_EQ(join_command_args(std::vector<std::string>{"a", "b\xff"}), "a b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vlx
