// The endpoint index as a table for people.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/api/lookup.h"

namespace vlx {
namespace {

// Columns line up by display columns (a wide character takes two), and text from the description
// cannot drive the terminal.
TEST(ApiLookup, EndpointTableAlignsByDisplayColumns) {
    const std::vector<EndpointSummary> rows = {
        {"GET", "/v1/\xE9\xA0\x81", "Get a page", {}, ""},
        {"POST", "/v1/items", "Create\x1b[2J\nitem", {}, ""},
    };
    EXPECT_EQ(api::format_endpoint_table(rows).bytes(), "METHOD  PATH       SUMMARY\n"
                                                        "GET     /v1/\xE9\xA0\x81     Get a page\n"
                                                        "POST    /v1/items  Create\xEF\xBF\xBD[2J\xEF\xBF\xBDitem\n");
    EXPECT_EQ(api::format_endpoint_table({}).bytes(), "METHOD  PATH  SUMMARY\n");
}

}  // namespace
}  // namespace vlx
