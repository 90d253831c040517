// The login redeem records.
#include <gtest/gtest.h>

#include "records/login.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_cases;
using test::RecordCase;

// Pins how the redeem answer is read as one of three variants chosen by `status`, and how its
// request is written. The tag may stand after the other members, so these can be checked only once
// it is known. That splits the errors in two: tag and syntax errors carry a line and column,
// variant errors do not. The inputs cover both the object form and the array form, in which the
// tag comes first.
TEST(LoginRedeemResponse, Variants) {
    // The pending and expired variants ignore other members whatever their type, so `"token":5`
    // passes with `expired`. In the array form the tag is not counted: `["confirmed","t"]` has
    // length 1 against the 3 elements needed, and `["expired",1]` has length 1 against 0. When
    // several members are missing, the first in record order is named, here `token` before
    // `spaceName`.
    const RecordCase cases[] = {
        {R"({"status":"pending"})", R"({"status":"pending"})"},
        {R"({"spaceId":"s","status":"pending","x":[1,{"y":null}]})", R"({"status":"pending"})"},
        {R"({"status":"expired","token":5})", R"({"status":"expired"})"},
        {R"({"token":"t","spaceName":"Home","spaceId":"s","status":"confirmed","extra":1})",
         R"({"status":"confirmed","token":"t","spaceId":"s","spaceName":"Home"})"},
        {R"(["confirmed","t","s","Home"])", R"({"status":"confirmed","token":"t","spaceId":"s","spaceName":"Home"})"},
        {R"(["pending"])", R"({"status":"pending"})"},
        // Tag errors: positioned.
        {"{}", "error: missing field `status` at line 1 column 2"},
        {"[]", "error: missing field `status` at line 1 column 2"},
        {R"({"_tag":"confirmed"})", "error: missing field `status` at line 1 column 20"},
        {R"({"status":"pending","status":"pending"})", "error: duplicate field `status` at line 1 column 28"},
        {R"({"status":"Confirmed"})",
         "error: unknown variant `Confirmed`, expected one of `pending`, `confirmed`, `expired` at line 1 column 21"},
        {R"({"status":1})", "error: invalid type: integer `1`, expected variant identifier at line 1 column 11"},
        {R"("pending")",
         "error: invalid type: string \"pending\", expected internally tagged enum LoginRedeemResponse at line 1 column 9"},
        {R"({"status":"pending"} {})", "error: trailing characters at line 1 column 22"},
        // Variant errors: no position.
        {R"({"status":"confirmed","spaceId":"s","spaceName":"n"})", "error: missing field `token`"},
        {R"({"status":"confirmed","spaceId":"s"})", "error: missing field `token`"},
        {R"({"status":"confirmed","token":"t","spaceId":"s"})", "error: missing field `spaceName`"},
        {R"({"status":"confirmed","token":"t","spaceId":"s","spaceName":null})",
         "error: invalid type: unit value, expected a string"},
        {R"({"status":"confirmed","token":"t","token":"u"})", "error: duplicate field `token`"},
        {R"(["expired",1])", "error: invalid length 1, expected 0 elements in sequence"},
        {R"(["confirmed","t"])",
         "error: invalid length 1, expected struct variant LoginRedeemResponse::Confirmed with 3 elements"},
        {R"(["confirmed","t","s"])",
         "error: invalid length 2, expected struct variant LoginRedeemResponse::Confirmed with 3 elements"},
        {R"(["confirmed","t","s","n","x"])", "error: invalid length 4, expected 3 elements in sequence"},
    };
    expect_cases<LoginRedeemResponse>(cases);
}

// The request has one member, written under the camel-case key `sessionId`.
TEST(LoginRedeemRequest, Body) {
    EXPECT_EQ(json::serialize(LoginRedeemRequest{"sess-1"}).value(), R"({"sessionId":"sess-1"})");
}

}  // namespace
}  // namespace vlx
