// Token rotation: expiry sentences and the errors of a refused exchange.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "commands/tokens/exchange.h"

namespace vlx {
using namespace tokens;
namespace {

TEST(TokenExpiry, RoundsToTheNearestDay) {
    const std::pair<std::optional<std::uint64_t>, std::string> cases[] = {
        {std::nullopt, "The new token doesn't expire."},
        {0, "The new token expires in 0 days."},
        {3600, "The new token expires in 0 days."},
        {43199, "The new token expires in 0 days."},
        {43200, "The new token expires in 1 day."},
        {86400, "The new token expires in 1 day."},
        {129599, "The new token expires in 1 day."},
        {129600, "The new token expires in 2 days."},
        {UINT64_MAX, "The new token expires in 213503982334601 days."},
    };
    for (const auto& [seconds, sentence] : cases) EXPECT_EQ(describe_token_expiry(seconds), sentence);
}

TEST(TokenExchangeError, KindsStatusesAndHints) {
    auto server = token_exchange_error(503, {});
    EXPECT_EQ(server.kind(), CliError::Kind::Api);
    EXPECT_EQ(server.message(), "Token exchange failed (HTTP 503).");
    EXPECT_EQ(server.status(), std::optional<std::uint16_t>(503));
    EXPECT_TRUE(server.hint().has_value());

    auto client = token_exchange_error(401, {std::string("invalid_client"), std::nullopt});
    EXPECT_EQ(client.kind(), CliError::Kind::Auth);
    EXPECT_EQ(client.exit_code(), 4);
    EXPECT_EQ(client.message(), "Token exchange failed (invalid_client).");

    auto grant = token_exchange_error(400, {std::string("invalid_grant"), std::string("expired")});
    EXPECT_EQ(grant.message(), "Token exchange failed (invalid_grant): expired");
    EXPECT_FALSE(grant.hint().has_value());
    EXPECT_EQ(grant.exit_code(), 5);
}

}  // namespace
}  // namespace vlx
