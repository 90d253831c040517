// The file uploads list as display text: the table and the lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/files/list.h"

namespace {

using nlohmann::json;

TEST(FilesListText, TableAndLines) {
    json results = json::parse(R"([
        {"id":"a","filename":"é.txt","status":"uploaded","content_type":"text/plain","content_length":5,
         "created_time":"t1"},
        {"id":"bbbbbbbb","filename":"x","status":null,"content_length":"12"},
        "not an object"])");
    EXPECT_EQ(vlx::files::list_table_text(results).bytes(),
              "ID        FILENAME  STATUS    CONTENT TYPE  CONTENT LENGTH  CREATED TIME\n"
              "a         é.txt     uploaded  text/plain    5               t1\n"
              "bbbbbbbb  x                                 12              \n"
              "                                                            \n");
    EXPECT_EQ(vlx::files::list_plain_text(results), "a\té.txt\tuploaded\ttext/plain\t5\tt1\n"
                                                    "bbbbbbbb\tx\t\t\t12\t\n"
                                                    "\t\t\t\t\t\n");
    EXPECT_EQ(vlx::files::list_table_text(json::array()).bytes(), "");
    EXPECT_EQ(vlx::files::list_plain_text(json::array()), "");
}

}  // namespace
