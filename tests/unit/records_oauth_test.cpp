// The OAuth records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/oauth.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_messages;
using test::RecordCase;

// Pins the OAuth replies as they are read from objects or arrays and written back, with error
// texts that carry no position. The replies treat an absent option differently: the start reply
// drops the key, the token reply writes null. The last lines check the text of a capability
// request, which is only written.
TEST(OauthRecords, StartOmitsAnAbsentRedirect) {
    const RecordCase cases[] = {
        {R"({"state":"s","authorizationUrl":"https://a"})", R"({"authorizationUrl":"https://a","state":"s"})"},
        {R"({"authorizationUrl":"https://a","redirectUri":null,"state":"s"})",
         R"({"authorizationUrl":"https://a","state":"s"})"},
        {R"(["https://a","https://r","s"])",
         R"({"authorizationUrl":"https://a","redirectUri":"https://r","state":"s"})"},
        {R"(["https://a"])", "error: invalid length 2, expected struct StartOauthResponse with 3 elements"},
        {R"(["https://a",null])", "error: invalid length 2, expected struct StartOauthResponse with 3 elements"},
        {"[]", "error: invalid length 0, expected struct StartOauthResponse with 3 elements"},
        {R"({"authorizationUrl":"https://a"})", "error: missing field `state`"},
        {"{}", "error: missing field `authorizationUrl`"},
    };
    expect_messages<StartOauthResponse>(cases);
}

TEST(OauthRecords, TokenWritesAnAbsentExpiryAsNull) {
    // `expiresAt` may be absent from an object but not from an array: `["t"]` fails with length 1.
    const RecordCase cases[] = {
        {R"({"accessToken":"t"})", R"({"accessToken":"t","expiresAt":null})"},
        {R"(["t","2030-01-01"])", R"({"accessToken":"t","expiresAt":"2030-01-01"})"},
        {R"(["t"])", "error: invalid length 1, expected struct GetOauthTokenResponse with 2 elements"},
        {R"({"accessToken":null})", "error: invalid type: null, expected a string"},
        {R"({"accessToken":"t","accessToken":"u"})", "error: duplicate field `accessToken`"},
    };
    expect_messages<GetOauthTokenResponse>(cases);

    // The redirect reply needs its one member and ignores unknown keys.
    const RecordCase redirect[] = {
        {R"({"redirectUri":"https://r","more":1})", R"({"redirectUri":"https://r"})"},
        {"{}", "error: missing field `redirectUri`"},
    };
    expect_messages<GetOauthRedirectUriResponse>(redirect);
    EXPECT_EQ(json::serialize(OauthCapabilityRequest{"w", ""}).value(), R"({"workerId":"w","oauthCapabilityKey":""})");
}

}  // namespace
}  // namespace vlx
