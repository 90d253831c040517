// The OAuth callback URL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/oauth/show_redirect_url.h"

namespace vlx {
namespace {

using namespace workers;

// Checks that the callback path is appended with a single slash between it and the base, whether
// the base ends in no slash or in two.
TEST(WorkersOauth, CallbackUrlDropsEveryTrailingSlash) {
    EXPECT_EQ(workers::oauth::callback_url("https://app.example"), "https://app.example/workers/oauth/callback");
    EXPECT_EQ(workers::oauth::callback_url("https://app.example//"), "https://app.example/workers/oauth/callback");
}

}  // namespace
}  // namespace vlx
