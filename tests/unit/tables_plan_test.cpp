// The text forms of the table plan.
#include <gtest/gtest.h>

#include <string>

#include "commands/kelt/tables/plan.h"
#include "json/json.h"
#include "json_text.h"

namespace vlx::kelt {
namespace {

using test::read;

// Reads table plans from JSON and compares their rendered text, first for a plan without changes
// in both output modes, then for one that only adds a select option.
TEST(KeltPrinters, TablePlanTextForms) {
    auto plan = read<TablePlanResponse>(R"({"currentFingerprint":"a","planFingerprint":"b","action":"noop",
        "changes":[],"selectOptionChanges":[],"uniqueConstraintChanges":[],"destructive":false})");
    EXPECT_EQ(tables::render_plan(plan, OutputMode::Human),
              "Action               noop\nDestructive          false\nCurrent fingerprint  a\n"
              "Plan fingerprint     b\nChanges              none\n");
    // One tab-separated line: action, destructive flag and plan fingerprint; the current
    // fingerprint is left out.
    EXPECT_EQ(tables::render_plan(plan, OutputMode::Plain), "noop\tfalse\tb\n");

    auto options = read<TablePlanResponse>(R"({"currentFingerprint":"a","planFingerprint":"b","action":"update",
        "changes":[],"uniqueConstraintChanges":[],"destructive":true,
        "selectOptionChanges":[{"action":"add","columnName":"s","desired":{"name":"x","title":"X"}}]})");
    // Only the tail is compared. A select option change replaces the `Changes none` line with its
    // own table, and an added option leaves CURRENT blank.
    EXPECT_TRUE(tables::render_plan(options, OutputMode::Human)
                    .ends_with("Plan fingerprint     b\n\nSelect options\nCHANGE  COLUMN  CURRENT  DESIRED\n"
                               "add     s                x \xe2\x80\x94 X  \n"));
}

}  // namespace
}  // namespace vlx::kelt
