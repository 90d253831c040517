// `vlx kelt rows query|get` and `vlx kelt columns` against the fake service's tool routes: the
// paging forms, the lookup checks, the column changes, confirmations and the optimisation wait.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/kelt_tools_fixture.h"

namespace vlx {
namespace {

using nlohmann::json;
using test::Reply;
using test::RunOptions;
using test::RunResult;

constexpr const char* kWorkspace = test::kKeltWorkspace;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Adds nothing of its own; it gives these tests their own suite name on top of the shared fixture.
class KeltRowsE2E : public test::KeltToolsE2E {};

// The column's id, c1, is what `cells` is keyed by in the rows below. Its name and title differ
// from the id, so output that mixed them up would show.
json columns() {
    return json::array(
        {{{"id", "c1"}, {"name", "name"}, {"title", "Name"}, {"physicalName", "name"}, {"type", "text"}}});
}

// A table of `total` rows served by cursor ("c<start>") or by offset.
json rows_page(const json& request, int total) {
    // With neither field the page starts at row 0. A cursor such as c100 is read by dropping its
    // first letter, and it wins over an offset because it is read last.
    int start = 0;
    if (request.contains("offset")) start = request["offset"].get<int>();
    if (request.contains("cursor")) start = std::stoi(request["cursor"].get<std::string>().substr(1));
    int limit = request["limit"].get<int>();
    json rows = json::array();
    // The end is clamped to the total: with 260 rows, start 200 and limit 100 the page holds r200
    // to r259. A start at or past the total gives an empty page.
    for (int i = start; i < std::min(total, start + limit); ++i) {
        rows.push_back({{"id", "r" + std::to_string(i)}, {"cells", {{"c1", "v" + std::to_string(i)}}}});
    }
    int next = start + static_cast<int>(rows.size());
    // At start 200 with limit 50, next is 250 and ten rows remain; with limit 100 it is 260 and
    // the query is finished.
    bool more = next < total;
    // nextCursor is set whenever more rows follow, but nextOffset only if the query also has
    // sorts. The whole && chain is the condition of the last choice, as && binds tighter than ?:.
    return {{"columns", columns()},
            {"rows", rows},
            {"hasMore", more},
            {"nextCursor", more ? json("c" + std::to_string(next)) : json(nullptr)},
            {"nextOffset",
             request.contains("query") && request["query"].contains("sorts") && more ? json(next) : json(nullptr)},
            {"limit", limit}};
}

TEST_F(KeltRowsE2E, RowsQueryPagesByCursorAndByOffset) {
    tool("kelt_query_rows", [](const test::RecordedRequest& r) {
        return Reply::json(200, rows_page(json::parse(r.body)["request"], 260).dump());
    });

    // Unsorted: by cursor, 100 + 100 + 50, and a hint to go on.
    auto limited = kelt({"rows", "query", "t1", "--limit", "250"});
    ASSERT_EQ(limited.exit_code, 0) << limited.describe();
    auto sent = inputs("kelt_query_rows");
    ASSERT_EQ(sent.size(), 3u);
    // The first request carries no cursor at all, and the limit is the page size of 100 rather
    // than the 250 asked for.
    EXPECT_EQ(sent[0], (json{{"tableId", "t1"}, {"request", {{"limit", 100}}}}));
    EXPECT_EQ(sent[1]["request"], (json{{"limit", 100}, {"cursor", "c100"}}));
    // Only the 50 rows still wanted are requested, so nothing has to be thrown away.
    EXPECT_EQ(sent[2]["request"], (json{{"limit", 50}, {"cursor", "c200"}}));
    EXPECT_TRUE(limited.out.starts_with("column\tc1\tname\tName\tname\ttext\nrow\tr0\t{\"c1\":\"v0\"}\n"));
    // The cursor comes from the last page, 200 + 50, so continuing picks up at r250 with no gap or
    // repeat.
    EXPECT_TRUE(contains(limited.err, "More rows available. Use --cursor c250 to continue.")) << limited.err;

    // Sorted, every row, as JSON: by offset; limit is the requested count.
    auto all = kelt(
        {"rows", "query", "t1", "--all", "--json", "--query", R"({"sorts":[{"columnId":"c1","direction":"asc"}]})"});
    ASSERT_EQ(all.exit_code, 0) << all.describe();
    json merged = json::parse(all.out);
    // Three pages of 100, 100 and 60 rows merged into one answer.
    EXPECT_EQ(merged["rows"].size(), 260u);
    // Each page answers with its own limit of 100, so a value copied from a page would fail here.
    EXPECT_EQ(merged["limit"], 100000);
    EXPECT_EQ(merged["hasMore"], false);
    sent = inputs("kelt_query_rows");
    // The list still holds the three requests of the first query, so the last page is taken from
    // its end.
    EXPECT_EQ(sent.back()["request"]["offset"], 200);
    EXPECT_EQ(all.err, "");

    // The continuation options refused before any request.
    std::size_t before = inputs("kelt_query_rows").size();
    auto offset = kelt({"rows", "query", "t1", "--offset", "5"});
    EXPECT_EQ(offset.exit_code, 5);
    EXPECT_TRUE(contains(offset.err, "Offset pagination requires a sort.")) << offset.describe();
    EXPECT_EQ(inputs("kelt_query_rows").size(), before);
}

// Rows without cells on the later pages of a query: an empty `cells` object is a row with no
// values, in every mode; a `cells` that is null is no object, and the page fits neither answer.
TEST_F(KeltRowsE2E, RowsQueryReadsEmptyCellsOnLaterPagesAndRefusesNullCells) {
    // The handler captures this by reference, so assigning a new text changes the answers of the
    // next command without registering the route again.
    std::string later_cells;
    tool("kelt_query_rows", [&later_cells](const test::RecordedRequest& r) {
        // The answer as text: a tree would write `{}` given in braces as null.
        std::string body = rows_page(json::parse(r.body)["request"], 260).dump();
        // These are the first and last rows of page two and the last row of page three, where
        // merging pages could go wrong. Each appears on a single page, so on the others the search
        // finds nothing and the body stays as it is.
        for (const char* row : {"r100", "r199", "r249"}) {
            // Skipping the leading r turns r100 into the exact text "cells":{"c1":"v100"}. It
            // matches because dump() without arguments writes no spaces.
            const std::string cells = R"("cells":{"c1":"v)" + std::string(row + 1) + R"("})";
            if (const std::size_t at = body.find(cells); at != std::string::npos) {
                body.replace(at, cells.size(), R"("cells":)" + later_cells);
            }
        }
        return Reply::json(200, body);
    });

    later_cells = "{}";
    auto plain = kelt({"rows", "query", "t1", "--limit", "250"});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    // r99 ends the first page and r100 begins the second, so this also checks the seam between
    // them.
    EXPECT_TRUE(contains(plain.out, "row\tr99\t{\"c1\":\"v99\"}\nrow\tr100\t{}\nrow\tr101\t{\"c1\":\"v101\"}\n"))
        << plain.out;
    EXPECT_TRUE(contains(plain.out, "row\tr199\t{}\n")) << plain.out;
    EXPECT_TRUE(plain.out.ends_with("row\tr248\t{\"c1\":\"v248\"}\nrow\tr249\t{}\n")) << plain.out;
    // Compared whole, so a warning about the empty rows would fail the test.
    EXPECT_EQ(plain.err, "More rows available. Use --cursor c250 to continue.\n");

    auto as_json = kelt({"rows", "query", "t1", "--limit", "250", "--json"});
    ASSERT_EQ(as_json.exit_code, 0) << as_json.describe();
    json merged = json::parse(as_json.out);
    ASSERT_EQ(merged["rows"].size(), 250u);
    // json::object() is needed here for the same reason as the text replacement above: plain
    // braces would mean null.
    EXPECT_EQ(merged["rows"][100], (json{{"id", "r100"}, {"cells", json::object()}}));
    EXPECT_EQ(merged["rows"][249], (json{{"id", "r249"}, {"cells", json::object()}}));
    EXPECT_TRUE(contains(as_json.out, "\"cells\": {}\n")) << as_json.out;

    RunOptions o;
    // Run through RunOptions because the table form needs stdout to be a terminal.
    o.args = {"kelt", "rows", "query", "t1", "--limit", "250"};
    o.env = kenv();
    o.pty_stdout = true;
    o.cols = 200;
    auto table = test::run(o);
    record(table);
    ASSERT_EQ(table.exit_code, 0) << table.describe();
    // An empty cell is still padded: the value column is four wide, as in v101, so r100 is
    // followed by two separating spaces and four of padding. The carriage returns come from the
    // terminal.
    EXPECT_TRUE(contains(table.out, "r99   v99 \r\nr100      \r\nr101  v101\r\n")) << table.out;

    // A null `cells` on the second page: the command fails before printing anything.
    later_cells = "null";
    // r100, on the second page, is the first bad row. The first page was fine, yet stdout must
    // stay empty, so rows cannot be printed as the pages arrive.
    auto refused = kelt({"rows", "query", "t1", "--limit", "250", "--verbose"});
    EXPECT_EQ(refused.exit_code, 5) << refused.describe();
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(contains(refused.err, "Failed to parse Kelt rows")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "data did not match any variant of untagged enum QueryResult")) << refused.err;
}

TEST_F(KeltRowsE2E, RowsQueryOfAViewAndEmptyResultOnATerminal) {
    // This answer leaves out nextCursor and nextOffset altogether, so the command must accept a
    // last page without them.
    tool("kelt_query_view_rows",
         json{{"columns", columns()}, {"rows", json::array()}, {"hasMore", false}, {"limit", 100}});
    RunOptions o;
    // Unlike the table query, a view query takes an offset without a sort and passes it on in the
    // request.
    o.args = {"kelt", "rows", "query", "--view-id", "v1", "--offset", "5"};
    o.env = kenv();
    o.pty_stdout = true;
    o.cols = 200;
    auto r = test::run(o);
    record(r);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The notice goes to stderr while the column listing still goes to stdout, so an empty result
    // shows which columns exist.
    EXPECT_TRUE(contains(r.err, "No rows found in this Kelt table.")) << r.describe();
    EXPECT_TRUE(contains(r.out, "COLUMN ID")) << r.describe();
    EXPECT_EQ(inputs("kelt_query_view_rows").at(0),
              (json{{"viewId", "v1"}, {"request", {{"limit", 100}, {"offset", 5}}}}));
}

TEST_F(KeltRowsE2E, RowsQueryRejectionKeepsTheDiagnostics) {
    // The path is a list of objects, each with a `key`; the command joins them with dots, so
    // filter and columnId become filter.columnId in the message.
    tool("kelt_query_rows", json{{"status", "error"},
                                 {"code", "query_invalid"},
                                 {"message", "Invalid query"},
                                 {"diagnostics",
                                  {{{"code", "unknown_column"},
                                    {"message", "no such column"},
                                    {"path", {{{"key", "filter"}}, {{"key", "columnId"}}}}}}},
                                 {"requestId", "req-9"}});
    auto r = kelt({"rows", "query", "t1"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(contains(r.err, "filter.columnId: unknown_column: no such column")) << r.describe();
    EXPECT_TRUE(contains(r.err, "request ID: req-9")) << r.describe();
    EXPECT_TRUE(contains(r.err, "vlx kelt tables get")) << r.describe();
    EXPECT_EQ(r.out, "");
}

TEST_F(KeltRowsE2E, RowsGetFindsOneRowThroughTheTableOrItsView) {
    // A single page with one row, used as the answer for every row ID but "missing".
    json one = {{"columns", columns()},
                {"rows", {{{"id", "r1"}, {"cells", {{"c1", "x"}}}}}},
                {"hasMore", false},
                {"limit", 2}};
    tool("kelt_query_rows", [&](const test::RecordedRequest& r) {
        json in = json::parse(r.body);
        // A request without row IDs would read as null here and still get the row, so the exact
        // shape of the request is checked separately below.
        if (in["request"]["query"]["rowIds"][0] == "missing") {
            return Reply::json(
                200, json{{"columns", columns()}, {"rows", json::array()}, {"hasMore", false}, {"limit", 2}}.dump());
        }
        return Reply::json(200, one.dump());
    });
    auto found = kelt({"rows", "get", "t1", "r1", "--json"});
    ASSERT_EQ(found.exit_code, 0) << found.describe();
    // The JSON form puts the row under `row` instead of printing the page it came in.
    EXPECT_EQ(json::parse(found.out)["row"]["id"], "r1");
    // The lookup is an ordinary query filtered by row ID, with a limit of 2 although one row is
    // expected.
    EXPECT_EQ(inputs("kelt_query_rows").at(0)["request"], (json{{"query", {{"rowIds", {"r1"}}}}, {"limit", 2}}));

    auto missing = kelt({"rows", "get", "t1", "missing"});
    EXPECT_EQ(missing.exit_code, 5);
    EXPECT_TRUE(contains(missing.err, "Kelt row was not found.")) << missing.describe();
    EXPECT_EQ(missing.out, "");

    // The view's table is T1 while the command names t1, so the two differ only in case and the
    // comparison must be exact.
    tool("kelt_get_view", json{{"view",
                                {{"id", "v1"},
                                 {"tableId", "T1"},
                                 {"name", "v"},
                                 {"title", nullptr},
                                 {"role", "default"},
                                 {"generation", 1},
                                 {"externalOwnerId", nullptr},
                                 {"queryAddressable", true},
                                 {"sqlAddressable", false},
                                 {"updatedAt", "2026-01-01"}}},
                               {"query", nullptr},
                               {"columns", json::array()}});
    auto other = kelt({"rows", "get", "t1", "r1", "--view-id", "v1"});
    EXPECT_EQ(other.exit_code, 5) << other.describe();
    EXPECT_TRUE(contains(other.err, "Kelt view v1 does not belong to table t1.")) << other.describe();
    // The mismatch is found from the view alone, before any row is requested.
    EXPECT_TRUE(svc.requests_to("POST", "/v1/tools/kelt_query_view_rows").empty());
}

// -- columns ------------------------------------------------------------------------

json mutated(const std::string& id) {
    // The answer is fixed apart from the id and does not reflect what was sent, so the tests check
    // the recorded input to see what the command did with its options.
    return {{"id", id},
            {"name", "status"},
            {"title", "Status"},
            {"physicalName", "status"},
            {"type", "select"},
            {"config", json::object()},
            {"mutability", "read_only"},
            {"status", "active"},
            {"selectOptions", json::array()}};
}

TEST_F(KeltRowsE2E, ColumnsCreateUpdateDelete) {
    tool("kelt_add_column", mutated("col1"));
    // The spaces around the name are there to be trimmed, and the two options differ only in case:
    // a and A count as different names.
    auto created = kelt({"columns", "create", "t1", "--name", " status ", "--title", "Status", "--type", "select",
                         "--option", "a=Alpha", "--option", "A=x"});
    ASSERT_EQ(created.exit_code, 0) << created.describe();
    EXPECT_EQ(created.out, "col1\n");
    // No mutability was given on the command line, so read_only is what the command sends by
    // default.
    EXPECT_EQ(inputs("kelt_add_column").at(0),
              (json{{"tableId", "t1"},
                    {"name", "status"},
                    {"title", "Status"},
                    {"columnType", "select"},
                    {"mutability", "read_only"},
                    {"selectOptions", {{{"name", "a"}, {"title", "Alpha"}}, {{"name", "A"}, {"title", "x"}}}}}));

    struct Case {
        std::vector<std::string> args;
        int exit_code;
        // Exit code 2 is for an option that the chosen type requires and 5 for values that break a
        // rule. The blank name shows that the emptiness check comes after trimming.
        std::string message;
    } refused[] = {
        {{"--name", "n", "--title", "T", "--type", "relation"}, 2, "Relation columns require --related-collection-id."},
        {{"--name", "   ", "--title", "T", "--type", "text"}, 5, "Column name cannot be empty."},
        {{"--name", "n", "--title", "T", "--type", "text", "--option", "a=b"},
         5,
         "--option requires --type select or --type multi-select."},
        {{"--name", "n", "--title", "T", "--type", "select", "--option", "a=b", "--option", "a=c"},
         5,
         "Select option names must be unique."},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"columns", "create", "t1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = kelt(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
        EXPECT_TRUE(contains(r.err, c.message)) << r.describe();
    }
    // The one request is the successful creation above; every refused case stopped before sending.
    EXPECT_EQ(inputs("kelt_add_column").size(), 1u);

    tool("kelt_update_column_title", mutated("col1"));
    auto updated = kelt({"columns", "update", "t1", "col1", "--title", "  New  ", "--json"});
    ASSERT_EQ(updated.exit_code, 0) << updated.describe();
    EXPECT_EQ(json::parse(updated.out)["id"], "col1");
    EXPECT_EQ(inputs("kelt_update_column_title").at(0)["title"], "New");

    // Deleting needs --yes without a terminal; a 503 leaves the outcome unknown.
    auto unconfirmed = kelt({"columns", "delete", "t1", "col1", "--json"});
    EXPECT_EQ(unconfirmed.exit_code, 1);
    EXPECT_TRUE(contains(unconfirmed.err, "Cannot confirm column deletion in a non-interactive environment."));
    // Registered on the service directly, because this answer needs an HTTP status of its own.
    svc.on("POST", "/v1/tools/kelt_remove_column",
           Reply::json(503, R"({"object":"error","status":503,"code":"service_unavailable","message":"busy"})"));
    auto unknown = kelt({"columns", "rm", "t1", "col1", "--yes"});
    // A failed delete may still have taken effect, so the command points to a way of looking
    // before trying again.
    EXPECT_EQ(unknown.exit_code, 5) << unknown.describe();
    EXPECT_TRUE(contains(unknown.err, "The outcome is unknown. Run `vlx kelt tables get t1` before retrying."))
        << unknown.describe();

    // At a terminal, Enter means no: nothing is sent.
    RunOptions o;
    o.args = {"kelt", "columns", "delete", "t1", "col1"};
    o.env = kenv();
    // Both streams are made terminals: stdin so that the question can be answered, stderr so that
    // the session counts as interactive.
    o.pty_stdin = o.pty_stderr = true;
    // A carriage return is what the Enter key sends at a terminal.
    o.script = {test::type_when("Delete column col1 from table t1?", "\r")};
    auto declined = test::run(o);
    record(declined);
    // Declining is a normal outcome, not an error.
    EXPECT_EQ(declined.exit_code, 0) << declined.describe();
    // The single request is from the run with --yes. The unconfirmed and declined runs sent none,
    // and the 503 was not retried, unlike the busy answers to a row import.
    EXPECT_EQ(svc.requests_to("POST", "/v1/tools/kelt_remove_column").size(), 1u);
}

TEST_F(KeltRowsE2E, ColumnsCreateRecordsTheRelatedCollection) {
    tool("kelt_add_column", mutated("col2"));
    const std::string collection = "6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f";
    auto r = kelt({"columns", "create", "t1", "--name", "rel", "--title", "Rel", "--type", "array-relation",
                   "--related-collection-id", collection});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The option's value is not sent under its own name: it becomes the column's config, as the id
    // beside a fixed entity type.
    EXPECT_EQ(inputs("kelt_add_column").at(0)["config"], (json{{"entity_type", "collection"}, {"id", collection}}));
    // The collection is also remembered on disk, in a file whose name includes the workspace, so
    // workspaces do not share their entries.
    EXPECT_TRUE(contains(home.read(std::string("vellix/cache/kelt/related-collections-prod-") + kWorkspace + ".json"),
                         collection));
}

// Readiness and the index status are set separately, so a test can describe a column that is not
// ready for any reason the status gives.
json optimization(bool ready, const std::string& status) {
    return {{"tableId", "t1"},
            {"columnId", "c1"},
            {"ready", ready},
            {"indexes",
             {{{"id", "ix1"}, {"name", "ix"}, {"accessMethod", "btree"}, {"target", "value"}, {"status", status}}}}};
}

TEST_F(KeltRowsE2E, ColumnsOptimizeWaitsUnoptimizeConfirms) {
    tool("kelt_optimize_column", optimization(false, "building"));
    // Atomic because the handler counts while the command runs and the test reads the total
    // afterwards.
    std::atomic<int> polls{0};
    tool("kelt_get_column_optimization", [&](const test::RecordedRequest&) {
        // The first poll answers building and the second ready, so the command has to go round at
        // least once more.
        bool ready = ++polls >= 2;
        return Reply::json(200, optimization(ready, ready ? "ready" : "building").dump());
    });
    auto waited = vlx_without_pauses({"kelt", "columns", "optimize", "t1", "c1", "--wait", "--plain"});
    ASSERT_EQ(waited.exit_code, 0) << waited.describe();
    // The access method and target, btree and value, are shown as a description of what the index
    // is for.
    EXPECT_EQ(waited.out, "ix1\tScalar filters and sorting\tready\n");
    // Exactly two: polling stops at the first ready answer.
    EXPECT_EQ(polls.load(), 2);

    // The polling route still has the handler from above, which would now answer ready. Failing
    // here therefore shows that the failed status in the first answer is enough to end the wait.
    tool("kelt_optimize_column", optimization(false, "failed"));
    auto stalled = kelt({"columns", "optimize", "t1", "c1", "--wait"});
    EXPECT_EQ(stalled.exit_code, 1);
    EXPECT_TRUE(contains(stalled.err, "Column optimization is not progressing.")) << stalled.describe();

    // With a capital F the status is not recognised as a failure, so the command keeps waiting
    // until its timeout. The polling route must be replaced too, or its old handler would report
    // ready and end the wait with success.
    tool("kelt_optimize_column", optimization(false, "Failed"));
    tool("kelt_get_column_optimization", optimization(false, "Failed"));
    auto timed_out = kelt({"columns", "optimize", "t1", "c1", "--wait", "--timeout", "1"});
    EXPECT_EQ(timed_out.exit_code, 1);
    EXPECT_EQ(timed_out.out, "");
    EXPECT_TRUE(contains(timed_out.err, "Timed out waiting for column optimization.")) << timed_out.describe();
    // The advice is built from the arguments given, so it can be run as printed.
    EXPECT_TRUE(contains(timed_out.err, "vlx kelt columns optimize t1 c1 --dry-run")) << timed_out.describe();

    auto unconfirmed = kelt({"columns", "unoptimize", "t1", "c1"});
    EXPECT_EQ(unconfirmed.exit_code, 1);
    EXPECT_TRUE(contains(unconfirmed.err, "Cannot confirm index removal in a non-interactive environment."));
    // Once the indexes are gone the answer has ready false and an empty list. That is success for
    // a removal, where a wait for optimization would go on.
    tool("kelt_unoptimize_column",
         json{{"tableId", "t1"}, {"columnId", "c1"}, {"ready", false}, {"indexes", json::array()}});
    auto removed = kelt({"columns", "unoptimize", "t1", "c1", "--yes", "--json"});
    ASSERT_EQ(removed.exit_code, 0) << removed.describe();
    EXPECT_EQ(json::parse(removed.out)["indexes"], json::array());
}

}  // namespace
}  // namespace vlx
