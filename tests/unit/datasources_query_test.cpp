// The data-source query's request pieces: sorts, filter_properties, error hints, continuation.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/datasources/query.h"
#include "commands/datasources/query_rows.h"
#include "commands/shared/data_sources/data_source_ids.h"
#include "commands/shared/data_sources/query_filters.h"
#include "json/json.h"
#include "records/data_sources.h"

namespace {

using nlohmann::json;
using vlx::CliError;

// Checks the pieces a data source query is put together from. The source's answer supplies the
// property IDs for `filter_properties`, within a byte limit and from a certain API version on; the
// property counts of the returned pages then decide whether to warn. An answer can be read as a
// JSON tree or as a record that keeps parts of it as text, and both must lead to the same result.
// Returned pages go into `QueryRows`, which derives its columns from the pages it still holds, so
// adding or truncating pages can change them.
TEST(DatasourcesQuery, SortsToJson) {
    // A flag of true gives `descending`, and the two sorts come out in the order they went in.
    std::vector<vlx::shared::ids::SortSpec> sorts = {{"Status", false}, {"Due Date", true}};
    EXPECT_EQ(vlx::shared::data_sources::sorts_to_json(sorts).dump(),
              R"([{"direction":"ascending","property":"Status"},{"direction":"descending","property":"Due Date"}])");
}

// Versions are compared as text and not as dates: `2026-12` is a prefix of the threshold and sorts
// before it, while `2026-12-01x` is longer and sorts after it.
TEST(DatasourcesQuery, VersionThresholdComparesText) {
    EXPECT_FALSE(vlx::shared::data_sources::uses_filter_properties("2025-09-03"));
    EXPECT_FALSE(vlx::shared::data_sources::uses_filter_properties("2026-12"));
    EXPECT_TRUE(vlx::shared::data_sources::uses_filter_properties("2026-12-01"));
    EXPECT_TRUE(vlx::shared::data_sources::uses_filter_properties("2026-12-01x"));
    EXPECT_TRUE(vlx::shared::data_sources::uses_filter_properties("2027-01-01"));
}

// A data source whose property IDs encode to exactly `bytes` bytes of query.
json source_with_query_length(std::size_t bytes) {
    // One pair "filter_properties=<id>" per property; pairs joined by "&".
    const std::size_t pair = std::string("filter_properties=").size();
    json properties = json::object();
    std::size_t used = 0;
    int i = 0;
    while (used < bytes) {
        std::size_t extra = used == 0 ? 0 : 1;
        // The subtraction is unsigned, so `bytes` has to hold at least the 18 characters of one
        // prefix.
        std::size_t left = bytes - used - extra - pair;
        std::size_t length = std::min<std::size_t>(left, 40);
        // After this pair either nothing may remain or at least `pair + 2` bytes, enough for an
        // `&`, the prefix and one character. A smaller rest could not be filled, so the ID gives
        // up that many: with 10 bytes left over, a 40-character ID shrinks to 20 and 30 bytes
        // remain.
        if (bytes - used - extra - pair - length != 0 && bytes - used - extra - pair - length < pair + 2)
            length -= pair + 2;
        char name[16];
        // The running number keeps the names distinct, since a repeated one would overwrite its
        // property and lose bytes from the total.
        std::snprintf(name, sizeof name, "p%05d", i++);
        properties[name] = {{"id", std::string(length, 'x')}};
        used += extra + pair + length;
    }
    // The fixture is exact: the pairs encode to `bytes` bytes.
    std::size_t total = 0;
    for (const auto& [name, p] : properties.items())
        total += (total ? 1 : 0) + pair + p["id"].get<std::string>().size();
    EXPECT_EQ(total, bytes);
    return {{"properties", properties}};
}

// Exactly 8000 bytes still go out. At 8001 the list is not cut short but dropped whole, so the
// result is empty.
TEST(DatasourcesQuery, FilterPropertiesKeepToTheUrlBudget) {
    EXPECT_EQ(
        vlx::shared::data_sources::encode_filter_properties_query(source_with_query_length(8000), "2026-12-01").empty(),
        false);
    EXPECT_TRUE(vlx::shared::data_sources::encode_filter_properties_query(source_with_query_length(8001), "2026-12-01")
                    .empty());
    // These 100 bytes are far within the limit; the result is empty because the version lies below
    // the threshold.
    EXPECT_TRUE(
        vlx::shared::data_sources::encode_filter_properties_query(source_with_query_length(100), "2026-11-30").empty());

    // IDs come in the order of the property names, a before b, and only from objects whose `id` is
    // a string. The number under c and the plain text under d are passed over, hence the count of
    // 2.
    json source = {{"properties", {{"b", {{"id", "2"}}}, {"a", {{"id", "1"}}}, {"c", {{"id", 3}}}, {"d", "x"}}}};
    vlx::TextPairs expected = {{"filter_properties", "1"}, {"filter_properties", "2"}};
    EXPECT_EQ(vlx::shared::data_sources::encode_filter_properties_query(source, "2026-12-01"), expected);
    EXPECT_EQ(vlx::shared::data_sources::data_source_property_id_count(source), 2u);
    EXPECT_TRUE(vlx::shared::data_sources::encode_filter_properties_query(json::array(), "2026-12-01").empty());
}

// The data source read as its record keeps its properties as text; what is asked for and counted
// from it is what the tree of the same answer gives, odd properties and repeated keys included.
TEST(DatasourcesQuery, TheRecordsKeptPropertiesGiveWhatTheTreeGives) {
    namespace ds = vlx::shared::data_sources;
    // The second answer repeats keys at two levels. The last one wins in the tree, so `a` has the
    // ID "3", and the record's text has to be read the same way. The `id` nested under `x` must
    // not be taken for that of `b`.
    const char* answers[] = {
        R"({"properties":{"b":{"id":"2"},"a":{"id":"1"},"c":{"id":3},"d":"x","e":null,"f":[{"id":"no"}]}})",
        R"({"properties":{"a":{"id":"1"},"a":{"id":"2","id":"3"},"b":{"x":{"id":"deep"},"id":"é&=\u0000"}}})",
        R"({"properties":[{"id":"1"}]})",
        R"({"properties":null})",
        R"({"properties":"x"})",
        R"({"name":"n"})",
        R"([{"properties":{"a":{"id":"1"}}}])",
    };
    // A page with 0 properties falls short of a source that has IDs, so there is a warning to
    // compare and not just two empty results.
    const std::vector<std::optional<std::size_t>> counts = {0};
    for (const char* text : answers) {
        const json tree = json::parse(text);
        auto record = vlx::json::deserialize<vlx::DataSourceAnswer>(text, vlx::json::Reading::Answer);
        ASSERT_TRUE(record) << text;
        EXPECT_EQ(ds::encode_filter_properties_query(*record, "2026-12-01"),
                  ds::encode_filter_properties_query(tree, "2026-12-01"))
            << text;
        EXPECT_EQ(ds::partial_properties_warning(*record, "2026-12-01", {}, counts),
                  ds::partial_properties_warning(tree, "2026-12-01", {}, counts))
            << text;
    }
}

// One counter scans the page's text and the other walks its tree, and they must agree. Only
// members directly under `properties` count: the first page nests deeper and has a quote and
// braces inside a key and a string, yet gives 3. A `properties` that is no object gives no count,
// which is not the same as 0 for an empty one.
TEST(DatasourcesQuery, PagePropertiesAreCountedFromTheText) {
    const std::pair<const char*, std::optional<std::size_t>> pages[] = {
        {R"({"id":"p","properties":{"a":1,"b":{"c":[1,{"d":2}]},"c\"}":"}"}})", 3},
        {R"({"properties":{}})", 0},
        {R"({"properties":[1,2]})", std::nullopt},
        {R"({"properties":null})", std::nullopt},
        {R"({"id":"p"})", std::nullopt},
        {"[1]", std::nullopt},
        {"7", std::nullopt},
    };
    for (const auto& [page, count] : pages) {
        EXPECT_EQ(vlx::shared::data_sources::page_text_property_count(page), count) << page;
        EXPECT_EQ(vlx::shared::data_sources::page_property_count(json::parse(page)), count) << page;
    }
}

// The source has two properties with IDs, so the page with 1 sets off the warning. A page without
// a count is passed over, as the list `full` shows.
TEST(DatasourcesQuery, PartialPropertiesWarning) {
    json source = {{"properties", {{"a", {{"id", "1"}}}, {"b", {{"id", "2"}}}}}};
    std::vector<std::optional<std::size_t>> counts = {std::nullopt, 2, 1};
    EXPECT_TRUE(vlx::shared::data_sources::partial_properties_warning(source, "2026-12-01", {}, counts).has_value());
    EXPECT_FALSE(vlx::shared::data_sources::partial_properties_warning(source, "2025-09-03", {}, counts).has_value());
    // When the query already names `filter_properties` itself, fewer properties are what was asked
    // for, so there is no warning.
    EXPECT_FALSE(vlx::shared::data_sources::partial_properties_warning(source, "2026-12-01",
                                                                       {{"filter_properties", "1"}}, counts));
    std::vector<std::optional<std::size_t>> full = {2, std::nullopt};
    EXPECT_FALSE(vlx::shared::data_sources::partial_properties_warning(source, "2026-12-01", {}, full).has_value());
}

// The status and phrases in the message pick the hint. In the second case the sort hint is chosen
// although the text also mentions `body.filter`. An error that brings its own hint keeps it, even
// with a 404.
TEST(DatasourcesQuery, ErrorHints) {
    struct Case {
        CliError error;
        std::optional<std::string> hint;
    };
    auto api = [](std::string message, std::uint16_t status) {
        return CliError::api(std::move(message)).with_status(status);
    };
    std::vector<Case> cases = {
        {api("x", 404), "Could not find a data source or database with ID `id-1`. Check that the ID or URL points to "
                        "a data source or database shared with your integration."},
        {api("... Could not find sort property ... body.filter", 400),
         "Sort property names are case-sensitive. Sorting by page ID is not supported — pass the exact property name "
         "from the data source."},
        {api("Could not find property Foo", 400),
         "Filter property names are case-sensitive. Use the exact property name from the data source."},
        {api("`filter_properties` contains an invalid attribute", 400),
         "The data source's properties changed while the query ran. Run the command again."},
        {api("filter too deeply nested", 400),
         "Vellix filters nest at most 2 levels (`or` of `and` groups, or vice versa). Restructure or drop to raw "
         "JSON via --filter."},
        {api("something else", 400), std::nullopt},
        {CliError::api_with_hint("kept", "own hint").with_status(404), "own hint"},
        {CliError::auth("unauthorized", "login"), "login"},
    };
    for (auto& c : cases) {
        // The message is copied first because the error is moved from on the next line; the copy
        // then shows that adding a hint leaves the message alone.
        std::string message = c.error.message();
        CliError out = vlx::shared::data_sources::add_query_error_hint(std::move(c.error), "id-1");
        EXPECT_EQ(out.hint(), c.hint) << message;
        EXPECT_EQ(out.message(), message);
    }
    CliError resolve = vlx::shared::data_sources::add_database_not_found_hint(api("gone", 404), "db");
    EXPECT_EQ(resolve.hint(), "Could not find a database with ID `db`. `vlx datasources resolve` takes a Vellix "
                              "database ID. If `db` is already a data source ID, query it directly with `vlx "
                              "datasources query db`.");
    // The hint speaks of an ID that was not found, so a 400 gets none.
    EXPECT_FALSE(vlx::shared::data_sources::add_database_not_found_hint(api("bad", 400), "db").hint());
}

// The first argument is enough on its own. Without it, two things are needed: a value in the last
// argument, and a second argument below the third. So 25 and 25 with "c" give false, as do 3 and
// 25 without a value.
TEST(DatasourcesQuery, ContinuationFlag) {
    EXPECT_TRUE(vlx::datasources::query_continues(true, 25, 25, std::nullopt));
    EXPECT_TRUE(vlx::datasources::query_continues(false, 3, 25, "c"));
    EXPECT_FALSE(vlx::datasources::query_continues(false, 25, 25, "c"));
    EXPECT_FALSE(vlx::datasources::query_continues(false, 3, 25, std::nullopt));
}

// Four pages go in and two stay, so `only-here` from the third must not become a column. ID comes
// first and the names follow in byte order, `A` before `a`. A page that lacks a property, or its
// own ID, gets an empty cell there.
TEST(DatasourcesQuery, RowsHoldTheUnionOfPropertiesOfTheKeptPages) {
    vlx::datasources::QueryRows rows;
    vlx::json::RawList<vlx::json::RawValue> kept;
    for (const json& page :
         {json{{"id", "1"}, {"properties", {{"b", {{"type", "number"}, {"number", 1}}}, {"A", json::object()}}}},
          json{{"properties", {{"a", {{"type", "checkbox"}, {"checkbox", true}}}}}},
          json{{"id", "3"}, {"properties", {{"only-here", {{"type", "url"}, {"url", "u"}}}}}},
          json{{"id", 4}, {"properties", "none"}}})
        kept.add(vlx::json::write_value(page, vlx::json::Layout::Compact));
    kept.close();
    rows.add_pages(std::move(kept), 4);
    rows.truncate(2);
    EXPECT_EQ(rows.columns(), (std::vector<std::string>{"ID", "A", "a", "b"}));
    // The two pages kept hold two properties and one, so the least is 1.
    EXPECT_EQ(rows.fewest_properties(), 1u);
    std::vector<std::vector<std::string>> taken;
    // Each row's cells arrive by value and can be moved into the list without a copy.
    rows.take_rows([&](std::vector<std::string> cells) { taken.push_back(std::move(cells)); });
    EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{{"1", "", "", "1"}, {"", "", "✓", ""}}));

    std::vector<json> pages = {{{"properties", {{"b", 1}, {"A", 2}}}}, {{"properties", {{"a", 3}}}}};
    EXPECT_EQ(vlx::datasources::collect_property_names(pages), (std::vector<std::string>{"A", "a", "b"}));
    // The names passed in do not include the ID, whose cell is put in front, so two names give
    // three cells. The bare 3 under `a` has no type to render and stays as empty as the missing
    // `z`.
    EXPECT_EQ(vlx::datasources::render_page_row(pages[1], std::vector<std::string>{"a", "z"}),
              (std::vector<std::string>{"", "", ""}));
}

}  // namespace

namespace {

// The results of one answer, as the query's answer record keeps them.
vlx::json::RawList<vlx::json::RawValue> results(std::string_view text) {
    auto read = vlx::json::deserialize<vlx::DataSourceQueryPage>(text, vlx::json::Reading::Answer);
    // `ASSERT_TRUE` returns without a value and cannot be used in a function with a result, so a
    // failed read is reported here and an empty list returned.
    EXPECT_TRUE(read && read->results) << text;
    return read && read->results ? std::move(*read->results) : vlx::json::RawList<vlx::json::RawValue>();
}

}  // namespace

// Rows are numbered across the answers: the first gives rows 0 and 1, the second row 2 and the
// third row 3. Each row is filled to the columns of all pages held, not just those of its own
// answer.
TEST(DatasourcesQuery, RowsAreMadeAgainFromThePagesOfEveryAnswer) {
    vlx::datasources::QueryRows rows;
    // Names written with escapes sort by their decoded bytes, as do the others.
    rows.add_pages(results(R"({"results":[{"id":"a","properties":{"b\"q":{"type":"number","number":1},"z":{}}},)"
                           R"({"id":"x"}]})"),
                   2);
    // Only the pages taken of an answer count.
    rows.add_pages(results(R"({"results":[{"id":"c","properties":{"\u00e9":{"type":"url","url":"u"},)"
                           R"("b\"q":{"type":"number","number":2}}},{"id":"past","properties":{"late":{}}}]})"),
                   1);
    // A page that is no object has no ID and no properties.
    rows.add_pages(results(R"({"results":[["e",{"y":{}}]]})"), 1);
    // The answers give two, one and one pages. The second holds another page, but only one is
    // taken, so `late` must not show up as a column.
    ASSERT_EQ(rows.size(), 4u);
    // In UTF-8 `é` starts with the byte C3 and so sorts after `z`.
    EXPECT_EQ(rows.columns(), (std::vector<std::string>{"ID", "b\"q", "z", "é"}));
    EXPECT_EQ(rows.row(0), (std::vector<std::string>{"a", "1", "", ""}));
    EXPECT_EQ(rows.row(1), (std::vector<std::string>{"x", "", "", ""}));
    EXPECT_EQ(rows.row(2), (std::vector<std::string>{"c", "2", "", "u"}));
    EXPECT_EQ(rows.row(3), (std::vector<std::string>{"", "", "", ""}));
    // Rows 0 and 2 have two properties each. Rows 1 and 3 have no properties object, and that does
    // not count as 0.
    EXPECT_EQ(rows.fewest_properties(), 2u);

    rows.truncate(1);
    // The column `é` came only from a page that is now dropped, so it goes too.
    EXPECT_EQ(rows.columns(), (std::vector<std::string>{"ID", "b\"q", "z"}));
    EXPECT_EQ(rows.fewest_properties(), 2u);
    rows.truncate(0);
    EXPECT_EQ(rows.size(), 0u);
    EXPECT_EQ(rows.columns(), (std::vector<std::string>{"ID"}));
    // With no page left there is no minimum, which is different from a minimum of 0.
    EXPECT_EQ(rows.fewest_properties(), std::nullopt);

    // Pages of many names, partly the same: each name once, in order, whenever they are sorted.
    auto page = [](int from, int to) {
        std::string properties;
        for (int i = from; i < to; ++i) {
            // Counting from 10000 keeps the numbers at five digits, so the names sort as text in
            // the order of their numbers.
            properties += (properties.empty() ? "" : ",") + ("\"n" + std::to_string(10000 + i)) +
                          R"(":{"type":"number","number":)" + std::to_string(i) + "}";
        }
        return R"({"properties":{)" + properties + "}}";
    };
    // The pages share the names 2500 to 4999, so there are 5000 + 5000 - 2500 = 7500 different
    // ones, and 7501 columns with ID.
    rows.add_pages(results(R"({"results":[)" + page(0, 5000) + "," + page(2500, 7500) + "]}"), 2);
    const std::vector<std::string> columns = rows.columns();
    ASSERT_EQ(columns.size(), 7501u);
    EXPECT_EQ(columns[1], "n10000");
    EXPECT_EQ(columns[7500], "n17499");
    // ID takes index 0, so name number n sits at index n + 1. The second page starts at number
    // 2500: index 2500 belongs to number 2499 and is empty, and index 2501 holds the first value.
    const std::vector<std::string> second = rows.row(1);
    EXPECT_EQ(second[2500], "");
    EXPECT_EQ(second[2501], "2500");
    EXPECT_EQ(second[7500], "7499");
    EXPECT_EQ(rows.fewest_properties(), 5000u);
}
