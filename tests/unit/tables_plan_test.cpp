// The text forms of the Kelt table printers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/kelt/tables/optimize.h"
#include "commands/kelt/tables/tables.h"
#include "commands/kelt/views/views.h"
#include "json/json.h"
#include "json_text.h"

namespace vlx::kelt {
namespace {

using test::read;

TEST(KeltPrinters, TextForms) {
    auto plan = read<TablePlanResponse>(R"({"currentFingerprint":"a","planFingerprint":"b","action":"noop",
        "changes":[],"selectOptionChanges":[],"uniqueConstraintChanges":[],"destructive":false})");
    EXPECT_EQ(tables::render_plan(plan, OutputMode::Human),
              "Action               noop\nDestructive          false\nCurrent fingerprint  a\n"
              "Plan fingerprint     b\nChanges              none\n");
    EXPECT_EQ(tables::render_plan(plan, OutputMode::Plain), "noop\tfalse\tb\n");

    auto options = read<TablePlanResponse>(R"({"currentFingerprint":"a","planFingerprint":"b","action":"update",
        "changes":[],"uniqueConstraintChanges":[],"destructive":true,
        "selectOptionChanges":[{"action":"add","columnName":"s","desired":{"name":"x","title":"X"}}]})");
    EXPECT_TRUE(tables::render_plan(options, OutputMode::Human)
                    .ends_with("Plan fingerprint     b\n\nSelect options\nCHANGE  COLUMN  CURRENT  DESIRED\n"
                               "add     s                x \xe2\x80\x94 X  \n"));

    auto sql_plan = read<SqlViewPlan>(R"({"action":"create","name":"n\tm","title":"t","columns":[],"hasVlxId":false,
        "breaking":false,"warnings":[]})");
    EXPECT_EQ(views::render_plan(sql_plan, OutputMode::Human),
              "Action       create\nName         n\xef\xbf\xbdm\nHas _vlx_id  false\nBreaking     false\n");
    EXPECT_EQ(views::render_plan(sql_plan, OutputMode::Plain), "create\tn m\tfalse\tfalse\n");

    auto detail = read<SqlViewDetail>(R"({"id":"v","name":"n","title":"t","physicalName":"p","status":"s",
        "generation":1,"updatedAt":"u","physicalSql":"SELECT\n  1","columns":[],"hasVlxId":false})");
    EXPECT_EQ(views::render_detail(detail, OutputMode::Human),
              "ID           v\nName         n\nTitle        t\nPhysical     p\nStatus       s\nGeneration   1\n"
              "Has _vlx_id  false\n\nSQL:\nSELECT\n  1\n");
    detail.has_vlx_id.reset();
    EXPECT_FALSE(views::render_detail(detail, OutputMode::Human).find("Has _vlx_id") != std::string::npos);

    auto empty = read<TableOptimizationContextResponse>(
        R"({"table":{"id":"t","name":"n","title":"T"},"columns":[],"indexes":[],"views":[],"columnUsage":[]})");
    EXPECT_EQ(tables::render_optimization_context(empty, OutputMode::Human),
              "COLUMN ID  TITLE  TYPE  COMPATIBLE INDEX TYPES\n\nID  COLUMNS  TYPE  STATUS  PHYSICAL  ERROR  UPDATED\n"
              "\n0 indexes, 0 columns, 0 views.\n");
    EXPECT_EQ(tables::render_optimization_context(empty, OutputMode::Plain), "");
}

}  // namespace
}  // namespace vlx::kelt
