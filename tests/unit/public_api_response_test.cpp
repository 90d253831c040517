// Reading an answer as a record straight from its body gives what reading it as a tree and then
// decoding the tree gave: the same value, the same error and the same cause text.
#include "public_api/response.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "json/raw_value.h"
#include "records/pages.h"

namespace {

using vlx::CliError;
using vlx::PublicApiResponse;

PublicApiResponse with_body(std::string body) {
    PublicApiResponse r;
    r.status = 200;
    r.body = std::move(body);
    return r;
}

std::string cause_text(const CliError& error) { return error.cause() ? error.cause()->text : ""; }

// The reading it stands for: the body parsed as a tree, then the record of the tree.
vlx::Result<vlx::PageAnswerId> through_tree(const PublicApiResponse& response, std::string_view context) {
    auto tree = vlx::json::parse_value(response.body);
    if (!tree) return vlx::public_answer_error(context, tree.error());
    auto record = vlx::json::from_json_value<vlx::PageAnswerId>(*tree, vlx::json::Reading::Answer);
    if (!record) return vlx::public_answer_error(context, record.error());
    return record;
}

TEST(PublicApiResponse, ReadAnswerMatchesTheTreeAndItsDecode) {
    const std::string bodies[] = {
        R"({"id":"p1"})",
        R"({"id":"a","id":"p2"})",  // the last of repeated keys
        R"(["p1"])",                // not an object: every member absent
        "null",
        R"({"id":5})",             // lenient: another type is absent
        R"({"id":".."})",          // refused as a path segment
        "{\"id\":\"a\\u0007b\"}",  // a control character
        R"({"other":{"id":".."},"id":"ok"})",
        R"({"id":".."} x)",  // not JSON, whatever its members hold
        "",                  // not JSON
        "{} {}",
        "{\"id\"",
        "[[[[",
    };
    for (const std::string& body : bodies) {
        auto expected = through_tree(with_body(body), "Failed to parse page");
        auto direct = vlx::read_public_answer<vlx::PageAnswerId>(with_body(body), "Failed to parse page", false);
        ASSERT_EQ(bool(direct), bool(expected)) << body;
        if (expected) {
            EXPECT_EQ(direct->id, expected->id) << body;
            continue;
        }
        EXPECT_EQ(direct.error().kind(), expected.error().kind()) << body;
        EXPECT_EQ(direct.error().message(), expected.error().message()) << body;
        EXPECT_EQ(cause_text(direct.error()), cause_text(expected.error())) << body;
    }
}

TEST(PublicApiResponse, AnAnswerKeptAsTextPrintsAsTheTreeAndDecodesAsIt) {
    const std::string body = R"({"z":1.50,"id":"p1","a":[true,null,"\u00e9"],"id":"p2"})";
    auto raw = vlx::read_public_answer<vlx::json::RawValue>(with_body(body), "ctx", false);
    ASSERT_TRUE(raw) << raw.error().message();
    auto tree = vlx::json::parse_value(body);
    ASSERT_TRUE(tree);
    EXPECT_EQ(raw->value(), *tree);
    EXPECT_EQ(raw->compact(), vlx::json::write_value(*tree, vlx::json::Layout::Compact));

    auto from_raw = vlx::decode_public_answer<vlx::PageAnswerId>(*raw, "ctx");
    ASSERT_TRUE(from_raw);
    EXPECT_EQ(from_raw->id, "p2");
    auto refused = vlx::decode_public_answer<vlx::PageAnswerId>(*vlx::json::RawValue::parse(R"({"id":"."})"), "ctx");
    auto refused_tree = through_tree(with_body(R"({"id":"."})"), "ctx");
    ASSERT_FALSE(refused);
    ASSERT_FALSE(refused_tree);
    EXPECT_EQ(cause_text(refused.error()), cause_text(refused_tree.error()));
}

TEST(PublicApiResponse, ABodyCutShortIsAReadFailureNotAParseFailure) {
    auto cut = with_body("{\"id\"");
    cut.body_error = CliError::request("transfer closed", vlx::make_cause("connection reset"));
    auto r = vlx::read_public_answer<vlx::PageAnswerId>(cut, "Failed to parse page", false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), CliError::Kind::RequestWithHint);
    EXPECT_EQ(r.error().message(), vlx::READ_BODY_FAILED);
}

}  // namespace
