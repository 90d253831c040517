// Kelt text tables and the cells of each record kind.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/shared/kelt/table_rows.h"
#include "json/json.h"
#include "json_text.h"
#include "support/temp_home.h"

namespace vlx::shared::kelt {
namespace {

using test::read;

// Renders small tables in both modes and compares the exact text. Human mode prints a header line,
// pads cells to the widest entry under their header and puts two spaces between columns: STATUS is
// six wide and running seven, so the header gets one trailing space. Plain mode has neither header
// nor padding, just cells joined by tabs.
TEST(KeltTextTable, HumanAndPlainForms) {
    shared::kelt::Rows rows = {{"1", "running"}, {"22", "failed"}};
    EXPECT_EQ(shared::kelt::render_table({"ID", "STATUS"}, rows, OutputMode::Human),
              "ID  STATUS \n1   running\n22  failed \n");
    EXPECT_EQ(shared::kelt::render_table({"ID", "STATUS"}, rows, OutputMode::Plain), "1\trunning\n22\tfailed\n");
    // With no rows the human table still shows its header, while the plain one is empty text,
    // without even a line break.
    EXPECT_EQ(shared::kelt::render_table({"ID", "STATUS"}, {}, OutputMode::Human), "ID  STATUS\n");
    EXPECT_EQ(shared::kelt::render_table({"ID", "STATUS"}, {}, OutputMode::Plain), "");

    // Plain cells keep their value but not their tabs and line breaks; human cells keep tabs
    // and line feeds but no other control character.
    EXPECT_EQ(shared::kelt::render_table({"A"}, {{"a\tb\r\nc"}}, OutputMode::Plain), "a b  c\n");
    EXPECT_EQ(shared::kelt::render_table({"A"}, {{"a\tb"}}, OutputMode::Human),
              "A \na\tb\n");  // the tab takes no column
    // The escape byte becomes U+FFFD, which counts as one column. With x before it and the five
    // characters [31my after it the cell is seven wide, so the header A gets six spaces.
    EXPECT_EQ(shared::kelt::render_table({"A"}, {{"x\x1b[31my"}}, OutputMode::Human), "A      \nx\xef\xbf\xbd[31my\n");

    // Widths are display columns: an accented letter takes one, a wide character two.
    EXPECT_EQ(shared::kelt::render_table({"X"}, {{"\xc3\xa9"}}, OutputMode::Human), "X\n\xc3\xa9\n");
    // The wide character makes the first column two wide, so X gets one pad space and then the
    // two-space gap.
    EXPECT_EQ(shared::kelt::render_table({"X", "Y"}, {{"\xe6\x97\xa5", "1"}}, OutputMode::Human),
              "X   Y\n\xe6\x97\xa5  1\n");
    EXPECT_EQ(shared::kelt::render_table({"ROWS"}, {{"12"}, {"1234567"}}, OutputMode::Human),
              "ROWS   \n12     \n1234567\n");

    // Headers are one line each; a cell with a line feed is measured whole; the headers set the
    // columns, so cells beyond them stay unfilled and an empty header still has its line.
    EXPECT_EQ(shared::kelt::render_table({"A\nB", "C"}, {{"x", "y"}}, OutputMode::Human), "A\uFFFDB  C\nx    y\n");
    // The line feed has no width of its own: ab and cd add up to four columns, so x gets three pad
    // spaces before the gap.
    EXPECT_EQ(shared::kelt::render_table({"A", "B"}, {{"ab\ncd", "1"}, {"x", "2"}}, OutputMode::Human),
              "A     B\nab\ncd  1\nx     2\n");
    // The first column takes its width of three from abc. The cells after it have no header, so
    // they follow with the gap but without padding.
    EXPECT_EQ(shared::kelt::render_table({"A"}, {{"a", "long", "b"}, {"abc", "c"}}, OutputMode::Human),
              "A  \na    long  b\nabc  c\n");
    // No headers give an empty first line, and the row without cells gives the second.
    EXPECT_EQ(shared::kelt::render_table({}, {{}, {"a", "b"}}, OutputMode::Human), "\n\na  b\n");
}

TEST(KeltRows, CellsOfEachRecordKind) {
    auto jobs = read<std::vector<JobRecord>>(R"([
        {"id":"j1","kind":"sync","status":"running","createdAt":"c"},
        {"id":"j2","kind":"sync","status":"failed","createdAt":"c","attempts":3,"error":"boom","label":"L","targetId":"t","pgSqlstate":"23505"},
        {"id":"j3","kind":"sync","status":"queued","createdAt":"c","attempts":3,"maxAttempts":5,"label":"L"}])");
    shared::kelt::Rows rows;
    shared::kelt::job_rows(jobs, rows);
    // The fourth cell joins attempts and maxAttempts: - without attempts, 3 with attempts alone,
    // 3/5 with both. The last cell prefers the error to the label, so j2 shows boom and not L;
    // with neither it is empty, not a dash.
    EXPECT_EQ(rows, (shared::kelt::Rows{{"j1", "sync", "running", "-", "-", "-", ""},
                                        {"j2", "sync", "failed", "3", "t", "23505", "boom"},
                                        {"j3", "sync", "queued", "3/5", "-", "-", "L"}}));

    auto indexes = read<json::RawList<ColumnOptimizationIndex>>(R"([
        {"name":"a","accessMethod":"btree","target":"option_sort_key","status":"ready"},
        {"id":"i2","name":"b","accessMethod":"btree","target":"value","status":"building"},
        {"id":"i3","name":"c","accessMethod":"gin","target":"value","status":"ready"}])");
    EXPECT_TRUE(*shared::kelt::has_sort_key_index(indexes));
    rows.clear();
    for (std::size_t i = 0; i < indexes.size(); ++i)
        rows.push_back(shared::kelt::column_optimization_index_row(*indexes.at(i), true));
    // The flag says that a sort key index exists, so the btree index on value is credited with
    // equality filters alone. A missing id becomes an empty cell.
    EXPECT_EQ(rows, (shared::kelt::Rows{{"", "Sorting", "ready"},
                                        {"i2", "Equality filters", "building"},
                                        {"i3", "Membership filters", "ready"}}));
    EXPECT_FALSE(*shared::kelt::has_sort_key_index(read<json::RawList<ColumnOptimizationIndex>>(
        R"([{"name":"b","accessMethod":"btree","target":"value","status":"building"}])")));
    // The same index described without a sort key index beside it: now the btree is credited with
    // sorting too.
    EXPECT_EQ(shared::kelt::column_optimization_index_row(*indexes.at(1), false).at(1), "Scalar filters and sorting");

    auto column = read<TableIndexColumn>(
        R"({"id":"c","name":"n","title":"Name","type":"text","target":"value","sortDirection":"desc","nullsPosition":"last"})");
    EXPECT_EQ(shared::kelt::format_index_column(column), "Name DESC NULLS LAST");
    column.sort_direction.reset();
    // The nulls clause does not depend on a direction being set.
    EXPECT_EQ(shared::kelt::format_index_column(column), "Name NULLS LAST");
    // The order of the input is not kept: in stands first in the JSON but last in the cell.
    EXPECT_EQ(*shared::kelt::format_usage_counts(read<CountMap>(R"({"in":1,"eq":2})")), "eq=2,in=1");
    EXPECT_EQ(*shared::kelt::format_usage_counts({}), "");

    auto desired = read<DesiredColumn>(R"({"name":"n","title":"T","type":"array_relation","mutability":"read_write",
        "config":{"entity_type":"collection","id":"x"}})");
    // Mutability is shown with a hyphen while the type keeps its underscore. The related
    // collection appears because the config carries an id.
    EXPECT_EQ(shared::kelt::describe_column(desired),
              "n \xe2\x80\x94 T (array_relation, read-write, related collection: x)");
    EXPECT_EQ(shared::kelt::describe_column(read<DesiredColumn>(R"({"name":"n","title":"T","type":"text"})")),
              "n \xe2\x80\x94 T (text, read-only)");
    EXPECT_EQ(shared::kelt::describe_column(std::nullopt), "");

    auto tables = read<std::vector<TableSummary>>(R"([
        {"id":"t","name":"n","title":"T","physicalName":"p","status":"archived","updatedAt":"u"},
        {"id":"t","name":"n","title":"T","physicalName":"p","status":"error","rowCountEstimate":1234567,"updatedAt":"u"}])");
    rows.clear();
    shared::kelt::table_summary_rows(tables, rows);
    // A missing estimate is an empty cell, unlike the dash for missing job attempts, and a large
    // one is printed without digit grouping.
    EXPECT_EQ(rows, (shared::kelt::Rows{{"t", "n", "T", "p", "archived", "", "u"},
                                        {"t", "n", "T", "p", "error", "1234567", "u"}}));

    auto items = read<std::vector<CatalogItemSummary>>(
        R"([{"id":"i","kind":"matview","name":"n","title":"t","physicalName":"p","status":"s","generation":-2,"updatedAt":"u"}])");
    rows.clear();
    shared::kelt::catalog_item_rows(items, rows);
    // The row builders append, so this row lands after the catalog row. That is why rows is
    // cleared before each new group above.
    shared::kelt::sql_view_list_rows(items, rows);
    EXPECT_EQ(rows, (shared::kelt::Rows{{"matview", "n", "p", "-", "s", "i"}, {"n", "p", "s", "-2", "i"}}));
}

TEST(KeltRows, SmallCellFunctions) {
    std::string error;
    std::vector<nlohmann::json> good = {true, false};
    EXPECT_EQ(shared::kelt::collect_json_booleans(good, error), std::optional(good));
    std::vector<nlohmann::json> bad = {true, 1};
    // The number 1 is not taken for true. One wrong element refuses the whole list and sets the
    // message.
    EXPECT_EQ(shared::kelt::collect_json_booleans(bad, error), std::nullopt);
    EXPECT_EQ(error, "expected a JSON array of booleans");
    // An empty list is a valid answer: an empty vector, not nullopt.
    EXPECT_EQ(shared::kelt::collect_json_booleans({}, error)->size(), 0u);

    std::vector<nlohmann::json> values = {"a", 1, nullptr, nlohmann::json{{"k", "v"}}};
    // A string comes out bare, without quotes; the number, the null and the object come out as
    // compact JSON.
    EXPECT_EQ(shared::kelt::json_values_as_text(values), (std::vector<std::string>{"a", "1", "null", R"({"k":"v"})"}));

    auto capabilities = read<std::vector<Capability>>(
        R"([{"_tag":"webhook","key":"b","state":null},{"_tag":"sync","key":"x","state":null},{"_tag":"webhook","key":"b","state":null}])");
    // The sync entry is skipped, and a key that occurs twice is returned twice.
    EXPECT_EQ(shared::kelt::collect_webhook_keys(capabilities), (std::vector<std::string>{"b", "b"}));
}

}  // namespace
}  // namespace vlx::shared::kelt
