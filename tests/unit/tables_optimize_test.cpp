// The text forms of a table's optimization context.
#include <gtest/gtest.h>

#include <string>

#include "commands/kelt/tables/optimize.h"
#include "json/json.h"
#include "json_text.h"

namespace vlx::kelt {
namespace {

using test::read;

// Reads a table context with no columns, indexes or views and checks how the renderer prints it
// for a person and for a script.
TEST(KeltPrinters, OptimizationContextTextForms) {
    auto empty = read<TableOptimizationContextResponse>(
        R"({"table":{"id":"t","name":"n","title":"T"},"columns":[],"indexes":[],"views":[],"columnUsage":[]})");
    EXPECT_EQ(tables::render_optimization_context(empty, OutputMode::Human),
              "COLUMN ID  TITLE  TYPE  COMPATIBLE INDEX TYPES\n\nID  COLUMNS  TYPE  STATUS  PHYSICAL  ERROR  UPDATED\n"
              "\n0 indexes, 0 columns, 0 views.\n");
    // The headings and the totals belong to the human form alone, so a script reading an empty
    // table gets no lines.
    EXPECT_EQ(tables::render_optimization_context(empty, OutputMode::Plain), "");
}

}  // namespace
}  // namespace vlx::kelt
