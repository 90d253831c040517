// The request bodies that create a page and replace its content.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/pages/args.h"
#include "commands/pages/create.h"
#include "commands/pages/edit.h"

namespace vlx {
using namespace pages;
namespace {

// Absent options leave their keys out, while empty markdown is still sent and its blanks are kept.
// The parent's kind picks the key, database_id or data_source_id. The expected texts list keys
// alphabetically, because nlohmann::json sorts them.
TEST(PageBodies, CreateAndReplace) {
    EXPECT_EQ(create_page_body("text", std::nullopt, std::nullopt).dump(), R"({"markdown":"text"})");
    EXPECT_EQ(
        create_page_body("", std::string("T"), pages::PageParent{pages::PageParent::Kind::DataSource, "abc"}).dump(),
        R"({"markdown":"","parent":{"data_source_id":"abc"},"properties":{"title":{"title":[{"text":{"content":"T"},"type":"text"}]}}})");
    EXPECT_EQ(create_page_body(" x ", std::nullopt, pages::PageParent{pages::PageParent::Kind::Database, "d"}).dump(),
              R"({"markdown":" x ","parent":{"database_id":"d"}})");
    // Without permission to delete, the key is left out rather than sent as false.
    EXPECT_EQ(replace_content_body("b", false).dump(),
              R"({"replace_content":{"new_str":"b"},"type":"replace_content"})");
    EXPECT_EQ(replace_content_body("b", true).dump(),
              R"({"replace_content":{"allow_deleting_content":true,"new_str":"b"},"type":"replace_content"})");
}

}  // namespace
}  // namespace vlx
