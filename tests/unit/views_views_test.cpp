// The text forms of a SQL view's detail, printed by get and apply.
#include <gtest/gtest.h>

#include <string>

#include "commands/kelt/views/views.h"
#include "json/json.h"
#include "json_text.h"

namespace vlx::kelt {
namespace {

using test::read;

TEST(KeltPrinters, SqlViewDetailTextForms) {
    auto detail = read<SqlViewDetail>(R"({"id":"v","name":"n","title":"t","physicalName":"p","status":"s",
        "generation":1,"updatedAt":"u","physicalSql":"SELECT\n  1","columns":[],"hasVlxId":false})");
    // The SQL text follows the rows as a block of its own after a blank line, and there its line
    // break is kept as it is.
    EXPECT_EQ(views::render_detail(detail, OutputMode::Human),
              "ID           v\nName         n\nTitle        t\nPhysical     p\nStatus       s\nGeneration   1\n"
              "Has _vlx_id  false\n\nSQL:\nSELECT\n  1\n");
    // An unset flag differs from false: false prints a row, as above, while unset drops the row
    // altogether.
    detail.has_vlx_id.reset();
    EXPECT_FALSE(views::render_detail(detail, OutputMode::Human).find("Has _vlx_id") != std::string::npos);
}

}  // namespace
}  // namespace vlx::kelt
