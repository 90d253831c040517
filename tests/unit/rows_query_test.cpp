// The rows query: the request built from the options and the paging contract held page by page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/kelt/rows/query.h"

namespace vlx {
namespace {

using kelt::QueryResponse;
using kelt::QueryResult;
using kelt::QueryRowsInput;
using kelt::rows::QueryArgs;
using nlohmann::json;

// Owns one scratch directory for the length of a test. The process id in its name keeps test
// processes that run side by side apart, but two objects alive in one process would share the
// directory, and the first one destroyed would delete the other's files.
class TempFiles {
public:
    TempFiles() : dir_(std::filesystem::temp_directory_path() / ("vlx-rows-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
    }
    ~TempFiles() { std::filesystem::remove_all(dir_); }
    // The unnamed stream is destroyed at the end of its statement, so the content is flushed and
    // closed before the path is handed out. Writing the same name again replaces the file.
    std::filesystem::path write(const std::string& name, const std::string& content) const {
        std::ofstream(dir_ / name) << content;
        return dir_ / name;
    }

private:
    std::filesystem::path dir_;
};

TEST(KeltRowsInput, BuildsTheRequestAndRefusesBadContinuations) {
    TempFiles files;
    struct Case {
        const char* name;
        QueryArgs args;
        std::string error;  // empty: accepted
        // 5 is for input that parses but breaks a rule of the query; rows whose text cannot be
        // read or parsed set 1 instead.
        int exit_code = 5;
    };
    // Each row states only its difference from a plain query on table "t". The view row therefore
    // has both a table and a view set.
    auto with = [](auto change) {
        QueryArgs a;
        a.table_id = "t";
        change(a);
        return a;
    };
    // The lambdas run while this list is being built, so every file a row names exists before the
    // loop starts.
    std::vector<Case> cases = {
        {"query not JSON", with([](QueryArgs& a) { a.query = "{"; }), "Failed to parse --query JSON", 1},
        {"query an array", with([](QueryArgs& a) { a.query = "[]"; }), "--query must be a JSON object."},
        {"sorts an object", with([](QueryArgs& a) { a.query = R"({"sorts":{}})"; }),
         "--query sorts must be a JSON array."},
        {"query file an array", with([&](QueryArgs& a) { a.query_file = files.write("q.json", "[1]"); }),
         "--query-file must contain a JSON object."},
        {"two documents", with([&](QueryArgs& a) { a.query_file = files.write("two.json", "{} {}"); }),
         "Failed to parse --query-file JSON", 1},
        {"missing file", with([](QueryArgs& a) { a.filter_file = "/nonexistent/f.json"; }),
         "Failed to read --filter-file /nonexistent/f.json", 1},
        {"sort file not array", with([&](QueryArgs& a) { a.sort_file = files.write("s.json", "{}"); }),
         "--sort-file must contain a JSON array."},
        {"blank cursor", with([](QueryArgs& a) { a.cursor = " \t"; }), "Query cursor cannot be empty."},
        {"cursor with sorts", with([](QueryArgs& a) {
             a.query = R"({"sorts":[{"columnId":"c","direction":"asc"}]})";
             a.cursor = "c1";
         }),
         "Cursor pagination cannot be used with explicit sorts."},
        {"offset on table without sorts", with([](QueryArgs& a) { a.offset = 0; }),
         "Offset pagination requires a sort."},
        {"empty sort file allows cursor", with([&](QueryArgs& a) {
             // An empty sorts array counts as no sort, so the cursor stays allowed. The cursor
             // also shows that blanks around a value are accepted, while the row with nothing but
             // blanks is refused.
             a.sort_file = files.write("e.json", "[]");
             a.cursor = " c ";
         }),
         ""},
        {"offset on a view", with([](QueryArgs& a) {
             // A view lifts the need for an explicit sort. Without one, even offset 0 is refused
             // above, so it is the presence of an offset that counts, not its value.
             a.view_id = "v";
             a.offset = 5;
         }),
         ""},
    };
    for (const auto& c : cases) {
        auto built = kelt::rows::build_query_input(c.args, 100);
        if (c.error.empty()) {
            // The streamed text is evaluated only when the check fails, so error() is not called
            // on a successful result.
            EXPECT_TRUE(built) << c.name << ": " << built.error().message();
            continue;
        }
        // Must be an ASSERT: the lines below read error(), which needs a failed result.
        ASSERT_FALSE(built) << c.name;
        EXPECT_EQ(built.error().message(), c.error) << c.name;
        EXPECT_EQ(built.error().exit_code(), c.exit_code) << c.name;
    }
}

TEST(KeltRowsInput, FilterAndSortFilesMakeTheQueryAndLimitIsCapped) {
    TempFiles files;
    QueryArgs a;
    a.table_id = "t";
    // A filter may be any JSON value, here a bare string, whereas the sort file has to hold an
    // array.
    a.filter_file = files.write("f.json", R"("bare text")");
    a.sort_file = files.write("s.json", R"([{"columnId":"c","direction":"desc"}])");
    a.columns = {"b", "a"};
    // 250 is split into two numbers: the request asks for a page of min(250, 100) = 100 rows,
    // while requested_row_count keeps 250 as the total to collect over several pages.
    a.limit = 250;
    auto built = kelt::rows::build_query_input(a, kelt::rows::requested_row_count(a));
    ASSERT_TRUE(built) << built.error().message();
    EXPECT_TRUE(built->sorted);
    // The inner braces matter: nlohmann turns a list of string-led pairs into an object, and the
    // extra pair around the sort makes it an array holding that one object.
    EXPECT_EQ(*built->input.query,
              (json{{"filter", "bare text"}, {"sorts", {{{"columnId", "c"}, {"direction", "desc"}}}}}));
    EXPECT_EQ(built->input.limit, 100u);
    EXPECT_EQ(built->input.columns, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(kelt::rows::requested_row_count(a), 250u);
    // With no limit given, asking for all rows still yields a finite total of 100,000.
    a.limit.reset();
    a.all = true;
    EXPECT_EQ(kelt::rows::requested_row_count(a), 100'000u);
}

// A scripted service: each call answers the next page and records the request.
struct Script {
    std::vector<QueryResult> pages;
    std::vector<QueryRowsInput> seen;
    // The returned callable keeps a pointer to this Script, so the Script has to outlive it and
    // stay in place while pages are collected.
    kelt::rows::PageSource source() {
        return [this](const QueryRowsInput& request) -> Result<QueryResult> {
            seen.push_back(request);
            // The request is recorded first, so seen.size() is the number of the current call and
            // call 1 gets pages[0]. Calls past the end of the script repeat the last page, which
            // needs at least one page.
            if (seen.size() > pages.size()) return pages.back();
            return pages[seen.size() - 1];
        };
    }
};

QueryResult page(std::size_t rows, bool more, std::optional<std::string> cursor, std::optional<std::uint64_t> offset,
                 std::string title = "Name") {
    QueryResponse r;
    r.columns.add(
        *vlx::json::serialize(kelt::QueryColumn{"c1", "name", std::move(title), "name", kelt::ColumnType::Text}));
    r.columns.close();
    // The counter lives on across calls and tests, so no two rows share an id and pages built one
    // after another carry consecutive ids.
    static int next_id = 0;
    for (std::size_t i = 0; i < rows; ++i)
        r.rows.add(R"({"id":"r)" + std::to_string(next_id++) + R"(","cells":{"c1":"x"}})");
    r.rows.close();
    r.has_more = more;
    r.next_cursor = std::move(cursor);
    r.next_offset = offset;
    // Stays 100 whatever the number of rows, so a merged limit of 250 can only come from the
    // merging and not from a page.
    r.limit = 100;
    return QueryResult{std::move(r)};
}

// Applies the same 100-row page cap as the real builder and leaves the sorted flag at its default.
kelt::rows::BuiltQuery unsorted(std::uint64_t requested) {
    kelt::rows::BuiltQuery q;
    q.input.limit = std::min<std::uint64_t>(requested, 100);
    return q;
}

TEST(KeltRowsPaging, FollowsCursorsAndOffsetsUpToTheRequestedCount) {
    Script s{
        {page(100, true, "c1", std::nullopt), page(100, true, "c2", std::nullopt), page(50, true, "c3", std::nullopt)},
        {}};
    auto merged = kelt::rows::collect_pages(s.source(), unsorted(250), 250, false);
    ASSERT_TRUE(merged) << merged.error().message();
    ASSERT_EQ(merged->rows.size(), 250u);
    // The rows of every page, in the order the pages came.
    std::string first = merged->rows.at(0)->id;
    // Ids are compared relative to the first one because other tests may already have advanced the
    // counter. Braced lists are evaluated left to right, so the three pages hold consecutive ids
    // in script order.
    for (std::size_t i = 0; i < 250; ++i)
        EXPECT_EQ(merged->rows.at(i)->id, "r" + std::to_string(std::stoi(first.substr(1)) + static_cast<int>(i)));
    EXPECT_EQ(merged->limit, 250u);
    // The last page still reports more rows, but 100 + 100 + 50 reaches the requested 250, so
    // collecting stops and its cursor is passed on to the caller.
    EXPECT_EQ(merged->next_cursor, "c3");
    ASSERT_EQ(s.seen.size(), 3u);
    EXPECT_EQ(s.seen[1].cursor, "c1");
    // The last request asks only for what is left: 250 - 200 = 50.
    EXPECT_EQ(s.seen[2].limit, 50u);

    // An offset wins over a cursor when the query is unsorted.
    Script o{{page(100, true, "c1", 100), page(10, false, std::nullopt, std::nullopt)}, {}};
    // Ends at 110 of 1000 rows because the second page reports no more, which is a success and not
    // an error.
    ASSERT_TRUE(kelt::rows::collect_pages(o.source(), unsorted(1000), 1000, false));
    EXPECT_EQ(o.seen[1].offset, 100u);
    EXPECT_FALSE(o.seen[1].cursor);
}

TEST(KeltRowsPaging, RefusesAnswersThatBreakTheContract) {
    // The flag makes an offset the only accepted continuation, so a page that offers just a cursor
    // is refused.
    auto sorted = [] {
        kelt::rows::BuiltQuery q = unsorted(1000);
        q.sorted = true;
        return q;
    };
    struct Case {
        const char* name;
        std::vector<QueryResult> pages;
        kelt::rows::BuiltQuery query;
        std::uint64_t requested;
        bool all;
        std::string error;
    };
    kelt::rows::BuiltQuery from_cursor = unsorted(1000);
    // The starting cursor has to count as already used: a first page that answers "mine" would
    // otherwise lead to the same request again.
    from_cursor.input.cursor = "mine";
    // Each script breaks one rule at a known page. 101 rows against a limit of 100 fail on the
    // first page, while a changed column title or a repeated continuation shows only on the
    // second, when there is an earlier page to compare with.
    std::vector<Case> cases = {
        {"too many rows",
         {page(101, false, std::nullopt, std::nullopt)},
         unsorted(100),
         100,
         false,
         "Kelt returned more rows than requested."},
        {"columns changed",
         {page(10, true, "c1", std::nullopt), page(10, false, std::nullopt, std::nullopt, "Other")},
         unsorted(1000),
         1000,
         false,
         "Kelt changed column metadata while paginating the query."},
        {"sorted without offset",
         {page(10, true, "c1", std::nullopt)},
         sorted(),
         1000,
         false,
         "Kelt returned hasMore without a continuation offset."},
        {"empty cursor",
         {page(10, true, "", std::nullopt)},
         unsorted(1000),
         1000,
         false,
         "Kelt returned hasMore without a continuation cursor."},
        {"repeated cursor",
         {page(1, true, "c1", std::nullopt), page(1, true, "c1", std::nullopt)},
         unsorted(1000),
         1000,
         false,
         "Kelt returned a repeated query cursor."},
        {"the user's own cursor",
         {page(1, true, "mine", std::nullopt)},
         from_cursor,
         1000,
         false,
         "Kelt returned a repeated query cursor."},
        {"repeated offset",
         {page(1, true, std::nullopt, 5), page(1, true, std::nullopt, 5)},
         unsorted(1000),
         1000,
         false,
         "Kelt returned a repeated query offset."},
    };
    for (auto& c : cases) {
        Script s{c.pages, {}};
        auto merged = kelt::rows::collect_pages(s.source(), c.query, c.requested, c.all);
        ASSERT_FALSE(merged) << c.name;
        EXPECT_EQ(merged.error().message(), c.error) << c.name;
        EXPECT_EQ(merged.error().exit_code(), 5) << c.name;
    }
}

// Empty pages never bring the row count closer to 100, and every cursor is new, so neither the
// count nor the repetition check can end the loop. Only the page bound does.
TEST(KeltRowsPaging, BoundsEndlessEmptyPages) {
    int calls = 0;
    kelt::rows::PageSource endless = [&](const QueryRowsInput&) -> Result<QueryResult> {
        ++calls;
        return page(0, true, "c" + std::to_string(calls), std::nullopt);
    };
    auto merged = kelt::rows::collect_pages(endless, unsorted(100), 100, false);
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error().message(), "Kelt row query exceeded the 1000-page safety bound.");
    // Exactly 1000 pages are fetched; the bound is reported without a 1001st call.
    EXPECT_EQ(calls, 1000);
}

}  // namespace
}  // namespace vlx
