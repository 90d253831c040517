// The error bodies of the internal API.
#include <gtest/gtest.h>

#include "json_text.h"
#include "rpc/error_response.h"

namespace vlx {
namespace {

using test::error_of;

TEST(ApiErrorBody, Reading) {
    // The body carries a status member that is not among the fields checked; its presence must not
    // make reading fail.
    auto full =
        json::deserialize<VellixApiErrorResponse>(R"({"name":"NotFound","status":404,"message":"No such worker"})");
    ASSERT_TRUE(full) << full.error().message();
    EXPECT_EQ(full->name, "NotFound");
    EXPECT_EQ(full->message, "No such worker");

    // In array form the fields go by position, message first and name second, which is the reverse
    // of the order in the object above.
    auto array = json::deserialize<VellixApiErrorResponse>(R"(["m","n"])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->message, "m");
    EXPECT_EQ(array->name, "n");

    // Columns count from 1 and point at where reading stopped: {"name":"x"} is 12 characters long,
    // so the missing field is noticed at its closing brace, column 12.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"name":"x"})", "missing field `message` at line 1 column 12"},
        {R"({})", "missing field `message` at line 1 column 2"},
        {"<html><body>Bad gateway</body></html>", "expected value at line 1 column 1"},
        {R"(["m"])", "invalid length 1, expected struct VellixApiErrorResponse with 2 elements at line 1 column 5"},
    };
    for (const auto& [text, message] : refused) EXPECT_EQ(error_of<VellixApiErrorResponse>(text), message) << text;
}

}  // namespace
}  // namespace vlx
