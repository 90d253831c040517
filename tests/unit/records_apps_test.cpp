// The app records' replies.
#include <gtest/gtest.h>

#include "records/apps.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_messages;
using test::RecordCase;

TEST(AppRecords, CreateReplies) {
    // Each case pairs a reply with the text written back after reading it, or with "error: " and
    // the message without its position. Unknown keys are dropped on the way. In [["a1"]] the outer
    // array is the reply and the inner one the app, so ["a1"] puts a string where the app belongs.
    const RecordCase app[] = {
        {R"({"app":{"id":"a1","name":"x"},"more":[{}]})", R"({"app":{"id":"a1"}})"},
        {R"([["a1"]])", R"({"app":{"id":"a1"}})"},
        {R"(["a1"])", "error: invalid type: string \"a1\", expected struct App"},
        {R"({"app":null})", "error: invalid type: null, expected struct App"},
        {"{}", "error: missing field `app`"},
    };
    expect_messages<CreateAppResponse>(app);

    const std::string upload = R"({"url":"https://u","fields":{"k":"v"}})";
    // The version must be an unsigned integer: the largest u64 is kept digit for digit, while 2.0
    // is refused although it is whole. A repeated field is an error even when both values agree,
    // and is reported before the missing sourceUpload. An empty fields map is fine, but a missing
    // one is not.
    const RecordCase build[] = {
        {R"({"version":18446744073709551615,"sourceUpload":)" + upload + "}",
         R"({"version":18446744073709551615,"sourceUpload":{"url":"https://u","fields":{"k":"v"}}})"},
        {R"([0,["https://u",{}]])", R"({"version":0,"sourceUpload":{"url":"https://u","fields":{}}})"},
        {R"({"sourceUpload":)" + upload + "}", "error: missing field `version`"},
        {"{}", "error: missing field `version`"},
        {R"({"version":-1})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"version":2.0})", "error: invalid type: floating point `2.0`, expected u64"},
        {R"({"version":1,"version":1})", "error: duplicate field `version`"},
        {"[1]", "error: invalid length 1, expected struct CreateAppBuildResponse with 2 elements"},
        {R"({"version":1,"sourceUpload":{"url":"https://u"}})", "error: missing field `fields`"},
        {R"({"version":1,"sourceUpload":)" + upload + "} {}", "error: trailing characters"},
    };
    expect_messages<CreateAppBuildResponse>(build);
}

}  // namespace
}  // namespace vlx
