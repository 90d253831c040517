// The text forms of the SQL view plan.
#include <gtest/gtest.h>

#include <string>

#include "commands/kelt/views/plan.h"
#include "json/json.h"
#include "json_text.h"

namespace vlx::kelt {
namespace {

using test::read;

TEST(KeltPrinters, SqlViewPlanTextForms) {
    auto sql_plan = read<SqlViewPlan>(R"({"action":"create","name":"n\tm","title":"t","columns":[],"hasVlxId":false,
        "breaking":false,"warnings":[]})");
    // The tab in the name would break the aligned rows, so the human view shows it as U+FFFD.
    EXPECT_EQ(views::render_plan(sql_plan, OutputMode::Human),
              "Action       create\nName         n\xef\xbf\xbdm\nHas _vlx_id  false\nBreaking     false\n");
    // Tabs separate the plain columns, so a tab inside the name becomes a blank and the line keeps
    // four columns.
    EXPECT_EQ(views::render_plan(sql_plan, OutputMode::Plain), "create\tn m\tfalse\tfalse\n");
}

}  // namespace
}  // namespace vlx::kelt
