// The text `apps link` publishes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_ids.h"
#include "commands/apps/link.h"

namespace vlx {
namespace {

using test::APP;
using test::WS;
using namespace apps;

// Pins the project file text byte by byte: two-space indents, the order of the keys, the version
// as a string and not a number, and a closing brace with nothing after it.
TEST(AppsLink, PublishedTextHasTheFourKeysAndNoFinalLineFeed) {
    auto text = linked_app_config_text(Environment::Dev, WS, APP);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, std::string("{\n  \"version\": \"1\",\n  \"environment\": \"dev\",\n  \"workspaceId\": \"")
                         .append(WS)
                         .append("\",\n  \"appId\": \"")
                         .append(APP)
                         .append("\"\n}"));
}

}  // namespace
}  // namespace vlx
