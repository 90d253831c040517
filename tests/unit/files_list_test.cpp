// The file uploads list as display text: the table and the lines, written in pieces.
#include <gtest/gtest.h>

#include <string>

#include "commands/files/list.h"

namespace {

using vlx::OutputMode;

// Reads a JSON array into raw elements, has write_list_text turn them into text and joins the
// pieces it hands over, so the expected strings do not depend on where it splits them. Human mode
// gives an aligned table with a header, Plain mode tab-separated lines without one.
std::string written(std::string_view uploads, OutputMode mode) {
    auto list = vlx::json::deserialize<vlx::json::RawList<vlx::json::RawValue>>(uploads);
    EXPECT_TRUE(list) << uploads;
    std::string out;
    auto status = vlx::files::write_list_text(*list, mode, "context", [&](std::string_view piece) -> vlx::Status {
        out += piece;
        return {};
    });
    EXPECT_TRUE(status) << status.error().message();
    return out;
}

TEST(FilesListText, TableAndLines) {
    const std::string results = R"([
        {"id":"a","filename":"é.txt","status":"uploaded","content_type":"text/plain","content_length":5,
         "created_time":"t1","extra":[1,2]},
        {"id":"bbbbbbbb","filename":"x","status":null,"content_length":"12","id":"bbbbbbbb"},
        "not an object"])";
    // A column is as wide as its widest cell plus two spaces: "bbbbbbbb" gives 8 + 2 = 10. The é
    // counts as one place though it takes two bytes, and the last column is not padded.
    EXPECT_EQ(written(results, OutputMode::Human),
              "ID        FILENAME  STATUS    CONTENT TYPE  CONTENT LENGTH  CREATED TIME\n"
              "a         é.txt     uploaded  text/plain    5               t1\n"
              "bbbbbbbb  x                                 12              \n"
              "                                                            \n");
    EXPECT_EQ(written(results, OutputMode::Plain), "a\té.txt\tuploaded\ttext/plain\t5\tt1\n"
                                                   "bbbbbbbb\tx\t\t\t12\t\n"
                                                   "\t\t\t\t\t\n");
    // An empty list prints nothing, not even the header.
    EXPECT_EQ(written("[]", OutputMode::Human), "");
    EXPECT_EQ(written("[]", OutputMode::Plain), "");
}

}  // namespace
