// The Kelt text tables, row builders, printers' text forms, completion caches and the checks
// of table declarations.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/kelt/caches.h"
#include "commands/kelt/catalog/catalog.h"
#include "commands/kelt/tables/optimize.h"
#include "commands/kelt/table_rows.h"
#include "commands/kelt/tables/tables.h"
#include "commands/kelt/views/views.h"
#include "json/json.h"
#include "support/temp_home.h"
#include "unit/scoped_env.h"

namespace vlx::kelt {
namespace {

// Compares rendered tables, row cells and cache files with exact expected strings, so spacing,
// padding and trailing blanks count as behaviour. Records for the row builders and printers come
// mainly from JSON text through read, which notes a parse failure and hands back an empty record.
// The printers are asked for a human form with headers or labels and a plain form with
// tab-separated values. The cache tests run against a temporary home, and their steps build on the
// file that the step before left behind, so their order matters.
template <class T>
T read(const std::string& text) {
    auto value = json::deserialize<T>(text);
    // A function that returns a value can't use ASSERT_TRUE, so a failed parse is recorded here
    // and the caller goes on with T{}; its later comparisons may then fail as well, and this first
    // message is the one to look at.
    EXPECT_TRUE(value) << (value ? "" : value.error().message());
    return value ? std::move(value).value() : T{};
}

TEST(KeltTextTable, HumanAndPlainForms) {
    Rows rows = {{"1", "running"}, {"22", "failed"}};
    // A column is as wide as its widest cell or header, and two spaces part the columns. STATUS
    // has six letters and running seven, so STATUS and failed get one space at the end: the last
    // column is padded too.
    EXPECT_EQ(render_table({"ID", "STATUS"}, rows, OutputMode::Human),
              "ID  STATUS \n1   running\n22  failed \n");
    EXPECT_EQ(render_table({"ID", "STATUS"}, rows, OutputMode::Plain), "1\trunning\n22\tfailed\n");
    EXPECT_EQ(render_table({"ID", "STATUS"}, {}, OutputMode::Human), "ID  STATUS\n");
    EXPECT_EQ(render_table({"ID", "STATUS"}, {}, OutputMode::Plain), "");

    // Plain cells keep their value but not their tabs and line breaks; human cells keep tabs
    // and line feeds but no other control character.
    EXPECT_EQ(render_table({"A"}, {{"a\tb\r\nc"}}, OutputMode::Plain), "a b  c\n");
    EXPECT_EQ(render_table({"A"}, {{"a\tb"}}, OutputMode::Human), "A \na\tb\n");  // the tab takes no column
    // The escape byte becomes U+FFFD and counts as one column, while the rest of the sequence
    // stays as ordinary text: x, the replacement and [31my make seven columns, so A is followed by
    // six spaces.
    EXPECT_EQ(render_table({"A"}, {{"x\x1b[31my"}}, OutputMode::Human), "A      \nx\xef\xbf\xbd[31my\n");

    // Widths are display columns: an accented letter takes one, a wide character two.
    EXPECT_EQ(render_table({"X"}, {{"\xc3\xa9"}}, OutputMode::Human), "X\n\xc3\xa9\n");
    EXPECT_EQ(render_table({"X", "Y"}, {{"\xe6\x97\xa5", "1"}}, OutputMode::Human), "X   Y\n\xe6\x97\xa5  1\n");
    EXPECT_EQ(render_table({"ROWS"}, {{"12"}, {"1234567"}}, OutputMode::Human), "ROWS   \n12     \n1234567\n");

    // Headers are one line each; a cell with a line feed is measured whole; the headers set the
    // columns, so cells beyond them stay unfilled and an empty header still has its line.
    EXPECT_EQ(render_table({"A\nB", "C"}, {{"x", "y"}}, OutputMode::Human), "A\uFFFDB  C\nx    y\n");
    // The line feed adds no width, so ab and cd count together as four columns; that is why A and
    // x are padded to four before the gap.
    EXPECT_EQ(render_table({"A", "B"}, {{"ab\ncd", "1"}, {"x", "2"}}, OutputMode::Human),
              "A     B\nab\ncd  1\nx     2\n");
    EXPECT_EQ(render_table({"A"}, {{"a", "long", "b"}, {"abc", "c"}}, OutputMode::Human),
              "A  \na    long  b\nabc  c\n");
    EXPECT_EQ(render_table({}, {{}, {"a", "b"}}, OutputMode::Human), "\n\na  b\n");
}

TEST(KeltRows, CellsOfEachRecordKind) {
    auto jobs = read<std::vector<JobRecord>>(R"([
        {"id":"j1","kind":"sync","status":"running","createdAt":"c"},
        {"id":"j2","kind":"sync","status":"failed","createdAt":"c","attempts":3,"error":"boom","label":"L","targetId":"t","pgSqlstate":"23505"},
        {"id":"j3","kind":"sync","status":"queued","createdAt":"c","attempts":3,"maxAttempts":5,"label":"L"}])");
    Rows rows;
    job_rows(jobs, rows);
    // The last cell prefers the error to the label: j2 has both and shows boom, j3 shows its label
    // and j1 is blank. A missing attempt count, target or SQL state is a dash instead, and the
    // maximum is added after a slash when it is known, as in 3/5.
    EXPECT_EQ(rows, (Rows{{"j1", "sync", "running", "-", "-", "-", ""},
                          {"j2", "sync", "failed", "3", "t", "23505", "boom"},
                          {"j3", "sync", "queued", "3/5", "-", "-", "L"}}));

    auto indexes = read<std::vector<ColumnOptimizationIndex>>(R"([
        {"name":"a","accessMethod":"btree","target":"option_sort_key","status":"ready"},
        {"id":"i2","name":"b","accessMethod":"btree","target":"value","status":"building"},
        {"id":"i3","name":"c","accessMethod":"gin","target":"value","status":"ready"}])");
    rows.clear();
    column_optimization_index_rows(indexes, rows);
    EXPECT_EQ(rows, (Rows{{"", "Sorting", "ready"}, {"i2", "Equality filters", "building"}, {"i3", "Membership filters", "ready"}}));
    rows.clear();
    // The label of i2 depends on the other indexes in the same span. Next to the sort-key and gin
    // indexes it reads Equality filters; passed alone, it stands for sorting as well.
    column_optimization_index_rows(std::span(indexes).subspan(1, 1), rows);
    EXPECT_EQ(rows.at(0).at(1), "Scalar filters and sorting");

    auto column = read<TableIndexColumn>(
        R"({"id":"c","name":"n","title":"Name","type":"text","target":"value","sortDirection":"desc","nullsPosition":"last"})");
    EXPECT_EQ(format_index_column(column), "Name DESC NULLS LAST");
    column.sort_direction.reset();
    EXPECT_EQ(format_index_column(column), "Name NULLS LAST");
    EXPECT_EQ(format_usage_counts({{"in", 1}, {"eq", 2}}), "eq=2,in=1");
    EXPECT_EQ(format_usage_counts({}), "");

    auto desired = read<DesiredColumn>(R"({"name":"n","title":"T","type":"array_relation","mutability":"read_write",
        "config":{"entity_type":"collection","id":"x"}})");
    EXPECT_EQ(describe_column(desired), "n \xe2\x80\x94 T (array_relation, read-write, related collection: x)");
    EXPECT_EQ(describe_column(read<DesiredColumn>(R"({"name":"n","title":"T","type":"text"})")),
              "n \xe2\x80\x94 T (text, read-only)");
    EXPECT_EQ(describe_column(std::nullopt), "");

    auto tables = read<std::vector<TableSummary>>(R"([
        {"id":"t","name":"n","title":"T","physicalName":"p","status":"archived","updatedAt":"u"},
        {"id":"t","name":"n","title":"T","physicalName":"p","status":"error","rowCountEstimate":1234567,"updatedAt":"u"}])");
    rows.clear();
    table_summary_rows(tables, rows);
    EXPECT_EQ(rows, (Rows{{"t", "n", "T", "p", "archived", "", "u"}, {"t", "n", "T", "p", "error", "1234567", "u"}}));

    auto items = read<std::vector<CatalogItemSummary>>(
        R"([{"id":"i","kind":"matview","name":"n","title":"t","physicalName":"p","status":"s","generation":-2,"updatedAt":"u"}])");
    rows.clear();
    catalog_item_rows(items, rows);
    // This adds to the rows of the call before, without a clear in between: the expected list has
    // one row from each builder. The same item gives a different set and order of cells in the
    // two.
    sql_view_list_rows(items, rows);
    EXPECT_EQ(rows, (Rows{{"matview", "n", "p", "-", "s", "i"}, {"n", "p", "s", "-2", "i"}}));
}

TEST(KeltRows, SmallCellFunctions) {
    std::string error;
    std::vector<nlohmann::json> good = {true, false};
    EXPECT_EQ(collect_json_booleans(good, error), std::optional(good));
    std::vector<nlohmann::json> bad = {true, 1};
    EXPECT_EQ(collect_json_booleans(bad, error), std::nullopt);
    EXPECT_EQ(error, "expected a JSON array of booleans");
    // An empty list is a valid result with no elements, not a failure, so the optional can be
    // dereferenced.
    EXPECT_EQ(collect_json_booleans({}, error)->size(), 0u);

    std::vector<nlohmann::json> values = {"a", 1, nullptr, nlohmann::json{{"k", "v"}}};
    // Strings are given without their quotes and other values as JSON text. The nested braces
    // around k and v make an object, not an array, because nlohmann reads a list of string-keyed
    // pairs that way.
    EXPECT_EQ(json_values_as_text(values), (std::vector<std::string>{"a", "1", "null", R"({"k":"v"})"}));

    auto capabilities = read<std::vector<Capability>>(
        R"([{"_tag":"webhook","key":"b","state":null},{"_tag":"sync","key":"x","state":null},{"_tag":"webhook","key":"b","state":null}])");
    EXPECT_EQ(collect_webhook_keys(capabilities), (std::vector<std::string>{"b", "b"}));
}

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
    // A change of select options alone is enough to drop the line that says Changes none. The
    // absent current option is a blank cell, and the dash between x and X takes one column, so the
    // desired text is five wide and padded to seven.
    EXPECT_TRUE(tables::render_plan(options, OutputMode::Human)
                    .ends_with("Plan fingerprint     b\n\nSelect options\nCHANGE  COLUMN  CURRENT  DESIRED\n"
                               "add     s                x \xe2\x80\x94 X  \n"));

    auto sql_plan = read<SqlViewPlan>(R"({"action":"create","name":"n\tm","title":"t","columns":[],"hasVlxId":false,
        "breaking":false,"warnings":[]})");
    // The JSON escape gives a real tab in the name. In this list of labels it becomes U+FFFD,
    // unlike in human table cells, where a tab is kept; the plain form turns it into a space.
    EXPECT_EQ(views::render_plan(sql_plan, OutputMode::Human),
              "Action       create\nName         n\xef\xbf\xbdm\nHas _vlx_id  false\nBreaking     false\n");
    EXPECT_EQ(views::render_plan(sql_plan, OutputMode::Plain), "create\tn m\tfalse\tfalse\n");

    auto detail = read<SqlViewDetail>(R"({"id":"v","name":"n","title":"t","physicalName":"p","status":"s",
        "generation":1,"updatedAt":"u","physicalSql":"SELECT\n  1","columns":[],"hasVlxId":false})");
    EXPECT_EQ(views::render_detail(detail, OutputMode::Human),
              "ID           v\nName         n\nTitle        t\nPhysical     p\nStatus       s\nGeneration   1\n"
              "Has _vlx_id  false\n\nSQL:\nSELECT\n  1\n");
    // The flag has three states: an unknown value leaves its line out, whereas false is printed.
    detail.has_vlx_id.reset();
    EXPECT_FALSE(views::render_detail(detail, OutputMode::Human).find("Has _vlx_id") != std::string::npos);

    auto empty = read<TableOptimizationContextResponse>(
        R"({"table":{"id":"t","name":"n","title":"T"},"columns":[],"indexes":[],"views":[],"columnUsage":[]})");
    EXPECT_EQ(tables::render_optimization_context(empty, OutputMode::Human),
              "COLUMN ID  TITLE  TYPE  COMPATIBLE INDEX TYPES\n\nID  COLUMNS  TYPE  STATUS  PHYSICAL  ERROR  UPDATED\n"
              "\n0 indexes, 0 columns, 0 views.\n");
    EXPECT_EQ(tables::render_optimization_context(empty, OutputMode::Plain), "");
}

class KeltCaches : public ::testing::Test {
protected:
    void SetUp() override { env_.set("VELLIX_HOME", home_.vellix_home().string()); }
    std::filesystem::path kelt_dir() const { return home_.vellix_home() / "cache" / "kelt"; }
    std::string file(const std::string& name) const { return home_.read("vellix/cache/kelt/" + name); }
    test::TempHome home_;
    // Declared after home_, so it is destroyed first, before the home that its variable points to.
    test::ScopedEnv env_;
};

TEST_F(KeltCaches, RelatedCollectionsAreSortedAndUnique) {
    // The calls add to what the file already holds: b, then a and b, and the second b changes
    // nothing.
    for (const char* id : {"b", "a", "b"}) record_related_collections(Environment::Dev, "ws-1", std::string(id));
    EXPECT_EQ(file("related-collections-dev-ws-1.json"), R"(["a","b"])");
    EXPECT_EQ(read_related_collections_cache(Environment::Dev, "ws-1"), (std::vector<std::string>{"a", "b"}));

    // Valid JSON of the wrong shape counts as an empty cache, so the next record starts a new list
    // with c alone instead of failing.
    home_.write("vellix/cache/kelt/related-collections-dev-ws-1.json", "{}");
    EXPECT_TRUE(read_related_collections_cache(Environment::Dev, "ws-1").empty());
    record_related_collections(Environment::Dev, "ws-1", std::string("c"));
    EXPECT_EQ(file("related-collections-dev-ws-1.json"), R"(["c"])");

    // A workspace ID that could leave the directory names no file.
    record_related_collections(Environment::Dev, "../x", std::string("c"));
    EXPECT_EQ(related_collections_cache_path(Environment::Dev, "../x"), std::nullopt);
    EXPECT_EQ(tables_cache_path("a/b"), std::nullopt);
}

TEST_F(KeltCaches, CatalogCacheMergesFilteredListings) {
    auto items = [](std::vector<std::pair<std::string, std::string>> id_names) {
        std::vector<CatalogItemSummary> out;
        for (auto& [id, name] : id_names) {
            CatalogItemSummary item;
            item.id = id;
            item.kind = "view";
            item.name = name;
            item.title = name;
            out.push_back(std::move(item));
        }
        return out;
    };
    // The ID may come in upper case and without hyphens; the file name uses the lower-case
    // hyphenated form, so both spellings share one cache.
    const std::string workspace = "0F8FAD5BD9CB469FA16570867728950E";
    const std::string name = "catalog-stg-0f8fad5b-d9cb-469f-a165-70867728950e.json";
    catalog::write_cache(Environment::Stg, workspace, items({{"A", "a"}, {"B", "b"}}), false);
    // The last argument marks a filtered listing, which can't tell what was deleted: A stays
    // though it isn't listed, B takes the new name in its old place, and C is added at the end.
    catalog::write_cache(Environment::Stg, workspace, items({{"B", "b2"}, {"C", "c"}}), true);
    EXPECT_EQ(file(name), R"([{"id":"A","name":"a","title":"a","kind":"view"},{"id":"B","name":"b2","title":"b2","kind":"view"},)"
                          R"({"id":"C","name":"c","title":"c","kind":"view"}])");
    // A full listing replaces the file, so A and B go.
    catalog::write_cache(Environment::Stg, workspace, items({{"C", "c"}}), false);
    EXPECT_EQ(file(name), R"([{"id":"C","name":"c","title":"c","kind":"view"}])");
    // A file that can't be parsed is treated as empty by the merge, which then writes D alone.
    home_.write("vellix/cache/kelt/" + name, "not json");
    catalog::write_cache(Environment::Stg, workspace, items({{"D", "d"}}), true);
    EXPECT_EQ(file(name), R"([{"id":"D","name":"d","title":"d","kind":"view"}])");

    // This cache wants a UUID, while the related collections accept a plain name like ws-1. The
    // count of one entry shows that nothing was written for the bad ID and that no temporary file
    // was left over.
    catalog::write_cache(Environment::Stg, "not-a-uuid", items({{"A", "a"}}), false);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kelt_dir()), {}), 1);
}

TEST(KeltDeclaration, CollectionIdsComeBackCanonical) {
    test::TempHome home;
    // Outer spaces, upper case and missing hyphens are forgiven, and both spellings end as the
    // same ID in the declaration.
    for (const char* id : {" 6F9619FF-8B86-D011-B42D-00CF4FC964FF ", "6f9619ff8b86d011b42d00cf4fc964ff"}) {
        home.write("d.json", std::string(R"({"table":{"name":"n","title":"t","schema":{"columns":[
            {"name":"r","title":"R","type":"relation","config":{"entity_type":"collection","id":")") + id +
                                 R"("}}],"uniqueConstraints":[]}}})");
        auto declaration = read_table_declaration(home.root() / "d.json");
        ASSERT_TRUE(declaration) << declaration.error().message();
        EXPECT_EQ(declaration->table.schema.columns.at(0).config.id, "6f9619ff-8b86-d011-b42d-00cf4fc964ff");
    }
}

}  // namespace
}  // namespace vlx::kelt
