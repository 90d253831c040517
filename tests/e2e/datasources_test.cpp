// `vlx datasources query` and `resolve` against the fake service: filters, sorts, paging, the
// three output modes, the cell text of every property type, and data-source / database ID
// resolution.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace {

using nlohmann::json;
using vlx::test::FakeService;
using vlx::test::RecordedRequest;
using vlx::test::Reply;
using vlx::test::RunOptions;
using vlx::test::RunResult;
using vlx::test::TempHome;

// Runs vlx against a scripted HTTP service and compares request bodies, exit codes and output text
// exactly. A test sets the routes, runs a command, then reads the recorded requests. A query first
// fetches the data source, falls back to a database lookup if that ID is unknown, and then posts
// page requests until the limit or the last page is reached. The routes and the request log belong
// to the fixture's service, so tests that run several commands clear the log before counting
// again.
constexpr const char* kDs = "6d8e4f2b-3c5e-4f70-9bac-1d2e3f4a5b6c";
constexpr const char* kDb = "40e104cd-477e-81be-9aae-f5322cd1cb74";
constexpr const char* kDs2 = "0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0";

std::string ds_path(const std::string& id) { return "/v1/data_sources/" + id; }
std::string query_path(const std::string& id) { return "/v1/data_sources/" + id + "/query"; }

// The properties object is keyed by property name, and those names become the table's columns.
json page(const std::string& id, json properties) {
    return {{"id", id}, {"object", "page"}, {"properties", properties}};
}
json title(const std::string& text) { return {{"type", "title"}, {"title", json::array({{{"plain_text", text}}})}}; }

// The fixture gives every test its own home directory and its own service, so neither files nor
// recorded requests carry over between tests.
class Datasources : public ::testing::Test {
protected:
    // Starts from the temporary home's environment and points the program at the fake service. The
    // token and version are fixed here because tests compare the headers made from them.
    std::map<std::string, std::string> env() const {
        auto e = home.env();
        e["VELLIX_API_TOKEN"] = "tok-ds";
        e["VELLIX_API_BASE_URL"] = svc.base_url();
        e["VELLIX_API_VERSION"] = "2025-09-03";
        return e;
    }
    // Standard output is not a terminal here, so the program prints tab-separated rows even
    // without --plain. Leaving stdin_data out differs from passing an empty string, which is input
    // that happens to hold nothing.
    RunResult run(std::vector<std::string> args, std::optional<std::string> stdin_data = std::nullopt) {
        return vlx::test::run_vlx(std::move(args), env(), std::move(stdin_data));
    }
    // The pseudo-terminal on standard output is what selects the human table. It also turns each
    // line feed written there into "\r\n", which is why expected table text differs from plain
    // text; standard error keeps bare line feeds.
    RunResult run_at_terminal(std::vector<std::string> args) {
        RunOptions o;
        o.args = std::move(args);
        o.env = env();
        o.pty_stdout = true;
        o.cols = 200;
        return vlx::test::run(o);
    }
    // A data source whose query answers the given pages, `per_page` at a time, with cursors
    // "c1", "c2", ... and has_more until the last.
    void serve_pages(const std::string& id, std::vector<json> pages, std::size_t per_page) {
        // The query command fetches the data source before it queries, so this route is needed as
        // well. Its body lists no properties.
        svc.on("GET", ds_path(id), Reply::json(200, json{{"object", "data_source"}, {"id", id}}.dump()));
        // The pages are captured by value because the handler is called long after serve_pages has
        // returned.
        svc.on("POST", query_path(id), [pages, per_page](const RecordedRequest& r) {
            json body = json::parse(r.body);
            std::size_t start = 0;
            // A cursor is "c" followed by the index of the next page, so "c100" becomes 100. Text
            // without a number after the first character would make stoul throw. The request's
            // page_size is ignored on purpose, which lets tests see how surplus pages are handled.
            if (body.contains("start_cursor")) start = std::stoul(body["start_cursor"].get<std::string>().substr(1));
            json results = json::array();
            // A start past the end leaves the results empty instead of reading out of range.
            for (std::size_t i = start; i < pages.size() && i < start + per_page; ++i) results.push_back(pages[i]);
            std::size_t next = start + per_page;
            // With 400 pages served 100 at a time, start 200 gives next 300 and more to come;
            // start 300 gives next 400, which is not below 400, so the answer ends with a null
            // cursor.
            bool more = next < pages.size();
            json answer = {{"object", "list"},
                           {"results", results},
                           {"has_more", more},
                           {"next_cursor", more ? json("c" + std::to_string(next)) : json(nullptr)}};
            return Reply::json(200, answer.dump());
        });
    }
    // Counts the POST queries alone; the lookups that come before them go to other paths.
    std::vector<RecordedRequest> queries(const std::string& id = kDs) {
        return svc.requests_to("POST", query_path(id));
    }

    TempHome home;
    FakeService svc;
};

// Page i has the ID "p" plus i and the title "row " plus i, so a line of output shows which page
// it came from.
std::vector<json> numbered_pages(int n) {
    std::vector<json> pages;
    for (int i = 0; i < n; ++i)
        pages.push_back(page("p" + std::to_string(i), {{"Name", title("row " + std::to_string(i))}}));
    return pages;
}

TEST_F(Datasources, FilterFormsAndSortsReachTheRequestBody) {
    serve_pages(kDs, numbered_pages(1), 100);
    std::string filter = R"({"property":"Done","checkbox":{"equals":true}})";
    home.write("filter.json", R"({"or":[{"property":"A","number":{"greater_than":1}}]})");

    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> stdin_data;
        std::string body;
    };
    // Bodies are compared as text, which works because nlohmann::json writes object keys in sorted
    // order: the filter typed with "property" first comes out with "checkbox" first. Without
    // --limit the page size is 25. A filter of null is sent as null, not dropped. In "Due Date
    // DESC" the last word becomes the direction and the space inside the name stays, while a bare
    // name sorts ascending.
    std::vector<Case> cases = {
        {{"--filter", filter}, {}, R"({"filter":{"checkbox":{"equals":true},"property":"Done"},"page_size":25})"},
        {{"--filter-file", (home.root() / "filter.json").string()},
         {},
         R"({"filter":{"or":[{"number":{"greater_than":1},"property":"A"}]},"page_size":25})"},
        {{"--filter-file", "-"}, "[1, \"x\"]", R"({"filter":[1,"x"],"page_size":25})"},
        {{"--filter", "null"}, {}, R"({"filter":null,"page_size":25})"},
        {{"-s", "Name", "--sort", "Due Date DESC", "--start-cursor", "c0"},
         {},
         R"({"page_size":25,"sorts":[{"direction":"ascending","property":"Name"},)"
         R"({"direction":"descending","property":"Due Date"}],"start_cursor":"c0"})"},
    };
    for (const auto& c : cases) {
        // Without this the earlier cases' requests would be counted too, and the check for exactly
        // one would fail from the second case on.
        svc.clear_requests();
        std::vector<std::string> args = {"datasources", "query", kDs, "--plain"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run(args, c.stdin_data);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        auto sent = queries();
        ASSERT_EQ(sent.size(), 1u) << c.body;
        EXPECT_EQ(sent[0].body, c.body);
        EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-ds");
        EXPECT_EQ(sent[0].header("Vellix-Version"), "2025-09-03");
        // The options travel in the body; the URL carries no query string here.
        EXPECT_EQ(sent[0].query, "");
    }
}

TEST_F(Datasources, BadFiltersFailBeforeAnyRequest) {
    serve_pages(kDs, numbered_pages(1), 100);
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> stdin_data;
        std::string err;
    };
    // "-x" has to be taken as the filter's value and fail as JSON with exit code 1, not be read as
    // an unknown flag. Empty input is read without trouble and then fails to parse, whereas the
    // byte 0xff is not valid UTF-8 and already fails as a read error.
    std::vector<Case> cases = {
        {{"--filter", "{"}, {}, "error: Failed to parse --filter JSON\n"},
        {{"--filter", "-x"}, {}, "error: Failed to parse --filter JSON\n"},
        {{"--filter-file", "-"}, "", "error: Failed to parse --filter-file JSON\n"},
        {{"--filter-file", "/nonexistent/f.json"}, {}, "error: Failed to read --filter-file /nonexistent/f.json\n"},
        {{"--filter-file", "-"}, "\xff", "error: Failed to read --filter-file from stdin\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"datasources", "query", kDs};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run(args, c.stdin_data);
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_EQ(r.err, c.err);
    }
    // The log is not cleared between cases, so this covers the whole table: not even the data
    // source lookup is sent before the filter has been checked.
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(Datasources, LimitSpansSeveralPagesAndTruncates) {
    serve_pages(kDs, numbered_pages(400), 100);
    auto r = run({"datasources", "query", kDs, "--limit", "250"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    auto sent = queries();
    ASSERT_EQ(sent.size(), 3u);
    // A request asks for what is still missing, up to 100: 250 leaves 150 after the first answer
    // and 50 after the second, so the sizes are 100, 100 and 50.
    EXPECT_EQ(sent[0].body, R"({"page_size":100})");
    EXPECT_EQ(sent[1].body, R"({"page_size":100,"start_cursor":"c100"})");
    EXPECT_EQ(sent[2].body, R"({"page_size":50,"start_cursor":"c200"})");
    // The fake answers 100 pages to the last request too: the output is cut to the limit.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 250);
    EXPECT_TRUE(r.out.starts_with("p0\trow 0\np1\trow 1\n")) << r.out.substr(0, 40);
    // The cursor is passed on from the last answer. The fake moves on by 100 whatever size was
    // asked for, hence c300.
    EXPECT_EQ(r.err, "\nMore results available. Use --start-cursor c300 to continue.\n");

    svc.clear_requests();
    // The fake answers a full page of 100 to a request for 1: the output keeps one, and the
    // answer's own cursor.
    auto json_run = run({"datasources", "query", kDs, "--limit", "1", "--json"});
    ASSERT_EQ(json_run.exit_code, 0) << json_run.describe();
    EXPECT_EQ(queries().at(0).body, R"({"page_size":1})");
    // The whole text is compared, so key order and the two-space indent are part of the check. The
    // type stays inside the property here, since JSON mode prints the page and not its cell text.
    EXPECT_EQ(json_run.out, "{\n"
                            "  \"has_more\": true,\n"
                            "  \"next_cursor\": \"c100\",\n"
                            "  \"results\": [\n"
                            "    {\n"
                            "      \"id\": \"p0\",\n"
                            "      \"object\": \"page\",\n"
                            "      \"properties\": {\n"
                            "        \"Name\": {\n"
                            "          \"title\": [\n"
                            "            {\n"
                            "              \"plain_text\": \"row 0\"\n"
                            "            }\n"
                            "          ],\n"
                            "          \"type\": \"title\"\n"
                            "        }\n"
                            "      }\n"
                            "    }\n"
                            "  ]\n"
                            "}\n");
    // The cursor is in the document, so the hint about --start-cursor is not repeated on standard
    // error.
    EXPECT_EQ(json_run.err, "");
}

TEST_F(Datasources, PagingStopsWhenTheServiceCannotContinue) {
    // An empty object is enough for the lookup; a missing property list is not an error.
    svc.on("GET", ds_path(kDs), Reply::json(200, "{}"));
    // More promised without a cursor: asking again would start over at the first page.
    svc.on(
        "POST", query_path(kDs),
        Reply::json(
            200, json{{"results", {page("a", json::object())}}, {"has_more", true}, {"next_cursor", nullptr}}.dump()));
    auto r = run({"datasources", "query", kDs, "--json"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // One request shows that paging ended at the null cursor instead of sending a second query
    // without one.
    EXPECT_EQ(queries().size(), 1u);
    auto out = json::parse(r.out);
    // The flag is reported as the service gave it, even though paging has stopped.
    EXPECT_EQ(out["has_more"], true);
    EXPECT_EQ(out["next_cursor"], nullptr);
    EXPECT_EQ(out["results"].size(), 1u);

    // More promised with a cursor but no pages: the loop would never end.
    svc.clear_requests();
    svc.on("POST", query_path(kDs),
           Reply::json(200, json{{"results", json::array()}, {"has_more", true}, {"next_cursor", "again"}}.dump()));
    r = run({"datasources", "query", kDs});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // Zero new pages would leave the remaining count unchanged, so an empty answer has to end the
    // loop whatever its cursor says.
    EXPECT_EQ(queries().size(), 1u);
    EXPECT_EQ(r.out, "");

    // A last answer without more but with a cursor, short of the limit, still offers it.
    svc.on(
        "POST", query_path(kDs),
        Reply::json(
            200, json{{"results", {page("a", json::object())}}, {"has_more", false}, {"next_cursor", "later"}}.dump()));
    r = run({"datasources", "query", kDs, "--plain"});
    EXPECT_EQ(r.out, "a\n");
    EXPECT_EQ(r.err, "\nMore results available. Use --start-cursor later to continue.\n");
}

TEST_F(Datasources, EmptyResultsInEveryMode) {
    svc.on("GET", ds_path(kDs), Reply::json(200, "{}"));
    // The answer has neither results nor a cursor. Both count as absent values: an empty list and
    // null.
    svc.on("POST", query_path(kDs), Reply::json(200, R"({"has_more":false})"));
    auto human = run_at_terminal({"datasources", "query", kDs});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    EXPECT_EQ(human.out, "");
    // The notice is for a person at a terminal and goes to standard error, which leaves standard
    // output empty for a pipe.
    EXPECT_EQ(human.err, "No pages found in this data source.\n");
    auto plain = run({"datasources", "query", kDs});
    EXPECT_EQ(plain.exit_code, 0);
    // Joining the two streams checks in one step that both are empty.
    EXPECT_EQ(plain.out + plain.err, "");
    auto js = run({"datasources", "query", kDs, "--json"});
    // JSON mode prints the three keys even where the answer left them out, so a script can read
    // them without testing for their presence.
    EXPECT_EQ(js.out, "{\n  \"has_more\": false,\n  \"next_cursor\": null,\n  \"results\": []\n}\n");
    EXPECT_EQ(js.err, "");
}

TEST_F(Datasources, HumanTableAlignsByDisplayColumns) {
    // No page has all three properties, so a correct table needs the union of the columns and
    // blank cells for the gaps. Byte order puts the capitals first: Name, Tags, due.
    std::vector<json> pages = {
        page("p-1", {{"Name", title("東京")},
                     {"Tags", {{"type", "multi_select"}, {"multi_select", {{{"name", "a"}}, {{"name", "b"}}}}}}}),
        page("p-22",
             {{"Name", title("Zoë\x1b[31m")}, {"due", {{"type", "date"}, {"date", {{"start", "2024-01-01"}}}}}}),
        page("p-333", {{"Name", title("two\nlines")}}),
    };
    serve_pages(kDs, pages, 100);
    auto r = run_at_terminal({"datasources", "query", kDs});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // Columns: the union of the pages' properties in byte order; "東京" takes four columns; the
    // escape character is replaced; a line feed in a cell stays.
    EXPECT_EQ(r.out, "ID     Name      Tags  due\r\n"
                     "p-1    東京      a, b  \r\n"
                     "p-22   Zoë\xef\xbf\xbd[31m        2024-01-01\r\n"
                     "p-333  two\r\nlines           \r\n");

    auto plain = run({"datasources", "query", kDs});
    // Plain output keeps the escape byte but turns the line feed into a space, because a page must
    // stay on one line for a reader that splits on line feeds.
    EXPECT_EQ(plain.out, "p-1\t東京\ta, b\t\n"
                         "p-22\tZoë\x1b[31m\t\t2024-01-01\n"
                         "p-333\ttwo lines\t\t\n");
}

TEST_F(Datasources, CellTextOfEveryPropertyType) {
    struct Case {
        json property;
        std::string cell;
    };
    // Three shapes of person: one with a name, one with an email address and an ID but no name,
    // and one with nothing usable.
    const json alice = {{"name", "Alice"}, {"id", "u1"}};
    const json bob = {{"person", {{"email", "bob@example.com"}}}, {"id", "u2"}};
    const json nobody = {{"name", ""}};
    // A person is shown by name, then by email address, then by ID: bob has an ID but prints his
    // address, and "u9" appears because nothing better is there. List entries without usable text
    // are skipped with their separator, so x, a colour and y give "x, y". A value of the wrong
    // kind, such as the number 5 for a time, gives an empty cell, not an error. A tab inside text
    // becomes a space, since a tab separates columns.
    std::vector<Case> cases = {
        {{{"type", "title"}, {"title", {{{"plain_text", "Hello "}}, {{"href", 1}}, {{"plain_text", "world"}}}}},
         "Hello world"},
        {{{"type", "rich_text"}, {"rich_text", {{{"plain_text", "a\tb"}}}}}, "a b"},
        {{{"type", "rich_text"}, {"rich_text", "not an array"}}, ""},
        {{{"type", "number"}, {"number", 42}}, "42"},
        {{{"type", "number"}, {"number", 2.5}}, "2.5"},
        {{{"type", "number"}, {"number", nullptr}}, ""},
        {{{"type", "select"}, {"select", {{"name", "High"}}}}, "High"},
        {{{"type", "status"}, {"status", {{"name", "Done"}}}}, "Done"},
        {{{"type", "select"}, {"select", nullptr}}, ""},
        {{{"type", "multi_select"}, {"multi_select", {{{"name", "x"}}, {{"color", "red"}}, {{"name", "y"}}}}}, "x, y"},
        {{{"type", "date"}, {"date", {{"start", "2024-01-01"}, {"end", "2024-01-05"}}}}, "2024-01-01 → 2024-01-05"},
        {{{"type", "date"}, {"date", {{"start", "2024-01-01"}, {"end", nullptr}}}}, "2024-01-01"},
        {{{"type", "date"}, {"date", nullptr}}, ""},
        {{{"type", "people"}, {"people", {alice, bob, nobody}}}, "Alice, bob@example.com"},
        {{{"type", "files"}, {"files", {{{"name", "a.pdf"}}, {{"name", "b.png"}}}}}, "a.pdf, b.png"},
        {{{"type", "checkbox"}, {"checkbox", true}}, "✓"},
        {{{"type", "checkbox"}, {"checkbox", false}}, ""},
        {{{"type", "url"}, {"url", "https://example.com"}}, "https://example.com"},
        {{{"type", "email"}, {"email", "a@b.c"}}, "a@b.c"},
        {{{"type", "phone_number"}, {"phone_number", "+1 555"}}, "+1 555"},
        {{{"type", "created_time"}, {"created_time", "2024-01-01T00:00:00.000Z"}}, "2024-01-01T00:00:00.000Z"},
        {{{"type", "last_edited_time"}, {"last_edited_time", 5}}, ""},
        {{{"type", "formula"}, {"formula", {{"type", "string"}, {"string", "s"}}}}, "s"},
        {{{"type", "formula"}, {"formula", {{"type", "number"}, {"number", 1.5}}}}, "1.5"},
        {{{"type", "formula"}, {"formula", {{"type", "boolean"}, {"boolean", true}}}}, "✓"},
        {{{"type", "formula"}, {"formula", {{"type", "boolean"}, {"boolean", false}}}}, ""},
        {{{"type", "formula"}, {"formula", {{"type", "date"}, {"date", {{"start", "2024-02-02"}}}}}}, "2024-02-02"},
        {{{"type", "formula"}, {"formula", {{"type", "other"}}}}, ""},
        {{{"type", "relation"}, {"relation", {{{"id", "r1"}}}}}, "1 related"},
        {{{"type", "relation"}, {"relation", {{{"id", "r1"}}, {{"id", "r2"}}, {{"id", "r3"}}}}}, "3 related"},
        {{{"type", "relation"}, {"relation", json::array()}}, ""},
        {{{"type", "unique_id"}, {"unique_id", {{"prefix", "TASK"}, {"number", 12}}}}, "TASK-12"},
        {{{"type", "unique_id"}, {"unique_id", {{"prefix", nullptr}, {"number", 12}}}}, "12"},
        {{{"type", "created_by"}, {"created_by", alice}}, "Alice"},
        {{{"type", "last_edited_by"}, {"last_edited_by", {{"id", "u9"}}}}, "u9"},
        {{{"type", "rollup"}, {"rollup", {{"type", "number"}, {"number", 3}}}}, ""},
        {{{"type", 7}}, ""},
    };
    std::vector<json> pages;
    std::string expected;
    // Case i becomes page i with the single property P, so a wrong line names its case: case 2
    // expects "p2", a tab and nothing more.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        pages.push_back(page("p" + std::to_string(i), {{"P", cases[i].property}}));
        expected += "p" + std::to_string(i) + "\t" + cases[i].cell + "\n";
    }
    serve_pages(kDs, pages, 100);
    // The default of 25 rows would cut the table short. The limit and the page size of 100 return
    // the cases in a single answer; a table of more than 100 cases needs a higher limit.
    auto r = run({"datasources", "query", kDs, "--limit", "100", "--plain"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, expected);
}

TEST_F(Datasources, PropertiesAskedForByIdFromTheNewVersion) {
    // The four entries cover an ID that already contains a percent sign, one with a space, names
    // that differ in case alone, and a property without an ID, which is left out of the request.
    json source = {
        {"properties",
         {{"b", {{"id", "%3Ab"}}}, {"A", {{"id", "id A"}}}, {"a", {{"id", "x"}}}, {"none", {{"name", "n"}}}}}};
    svc.on("GET", ds_path(kDs), Reply::json(200, source.dump()));
    // This page lacks most of the properties, yet no warning is expected because the IDs were sent
    // with the query.
    svc.on("POST", query_path(kDs), Reply::json(200, json{{"results", {page("p", {{"A", title("t")}})}}}.dump()));
    auto r = run({"datasources", "query", kDs, "--vellix-version", "2026-12-01"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    ASSERT_EQ(queries().size(), 1u);
    // By property name in byte order, each ID form-encoded.
    EXPECT_EQ(queries()[0].query, "filter_properties=id+A&filter_properties=x&filter_properties=%253Ab");
    EXPECT_EQ(r.err, "");

    // Too many IDs for one URL: none are sent, and pages with fewer properties get the warning.
    json many = {{"properties", json::object()}};
    // Sent in full, these IDs would take about 16,900 characters: 18 for "filter_properties=", 13
    // to 15 for the ID, and an ampersand between pairs.
    for (int i = 0; i < 500; ++i)
        many["properties"]["p" + std::to_string(i)] = {{"id", "property-id-" + std::to_string(i)}};
    // Replaces the lookup's answer only; the query route from above still serves its single page
    // with one property.
    svc.on("GET", ds_path(kDs), Reply::json(200, many.dump()));
    svc.clear_requests();
    r = run({"datasources", "query", kDs, "--vellix-version", "2027-01-01"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(queries().at(0).query, "");
    // The query itself still succeeds with exit code 0, so incomplete pages are reported as a
    // warning and not as a failure.
    EXPECT_EQ(r.err, "warning: Pages include only some properties. This data source has 500 properties, too many to "
                     "request by ID in one URL. Pass `--vellix-version 2026-03-11` to get every property.\n");
}

TEST_F(Datasources, ServiceErrorsGetTheirHints) {
    svc.on("GET", ds_path(kDs), Reply::json(200, "{}"));
    // The hint depends on the wording of the service's message, so the text here has to keep the
    // phrase about the sort property.
    svc.on("POST", query_path(kDs),
           Reply::json(400,
                       R"({"code":"validation_error","message":"Could not find sort property with name or id: Nme"})"));
    auto r = run({"datasources", "query", kDs, "-s", "Nme"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "error: Public API request failed (400 Bad Request validation_error): Could not find sort property with "
              "name or id: Nme\n"
              "  hint: Sort property names are case-sensitive. Sorting by page ID is not supported — pass the exact "
              "property name from the data source.\n");

    // The status is 200, so this is not a refusal by the service but a body that cannot be read:
    // exit code 1 instead of 5, and no hint.
    svc.on("POST", query_path(kDs), Reply::json(200, "not json"));
    r = run({"datasources", "query", kDs});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err, "error: Failed to parse the data source query response\n");
}

TEST_F(Datasources, QueryResolvesDatabaseIdsAndLinks) {
    // The data source is unknown under the database's ID; the database holds one data source.
    serve_pages(kDs, numbered_pages(1), 100);
    // No route exists for a data source with the database's ID, so that first lookup fails and the
    // command turns to this one.
    svc.on("GET", "/v1/databases/" + std::string(kDb),
           Reply::json(200, json{{"data_sources", {{{"id", kDs}, {"name", "Tasks"}}}}}.dump()));
    // The ID is the 32 hexadecimal digits at the end of the link, after the title and without
    // dashes. The requests below carry it in dashed form.
    std::string link = "https://app.vellix.com/Tasks-40e104cd477e81be9aaef5322cd1cb74";
    auto r = run({"datasources", "query", link});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "p0\trow 0\n");
    auto all = svc.requests();
    // The order matters: try the ID as a data source, look it up as a database, fetch the one data
    // source found there, then query it. A direct data source ID needs just the last two steps.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].method + " " + all[0].path, "GET /v1/data_sources/" + std::string(kDb));
    EXPECT_EQ(all[1].method + " " + all[1].path, "GET /v1/databases/" + std::string(kDb));
    EXPECT_EQ(all[2].method + " " + all[2].path, "GET /v1/data_sources/" + std::string(kDs));
    EXPECT_EQ(all[3].method + " " + all[3].path, "POST /v1/data_sources/" + std::string(kDs) + "/query");

    // Two data sources: the user has to choose.
    svc.on("GET", "/v1/databases/" + std::string(kDb),
           Reply::json(
               200, json{{"data_sources", {{{"id", kDs}, {"name", "Tasks"}}, {{"id", kDs2}, {"name", ""}}}}}.dump()));
    svc.clear_requests();
    r = run({"datasources", "query", kDb});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    // The second data source has an empty name, which leaves two spaces in front of its
    // parenthesis.
    EXPECT_EQ(r.err, "error: Database `" + std::string(kDb) + "` has 2 data sources: Tasks (" + kDs + "),  (" + kDs2 +
                         ").\n  hint: Retry with one of the data source IDs.\n");
    // Both requests are lookups under the database's ID; with two candidates neither data source
    // is fetched or queried.
    EXPECT_EQ(svc.request_count(), 2u);

    // A string where a list belongs is treated as a list without entries, so the message is the
    // one for an empty database.
    svc.on("GET", "/v1/databases/" + std::string(kDb), Reply::json(200, R"({"data_sources":"?"})"));
    r = run({"datasources", "query", kDb});
    EXPECT_EQ(r.err,
              "error: Database `" + std::string(kDb) +
                  "` has no data sources.\n  hint: Open the database in Vellix and confirm it contains a table.\n");

    // An only data source whose ID would name the list, or a parent, is refused before it is fetched.
    const std::string no_id = "error: The service answered a data source without an ID.\n";
    // A null, an array, and an object with an empty ID are three ways for an entry to have no
    // usable ID, and they share one message. The ID ".." is not empty, but as a path segment it
    // would mean the parent, so it gets its own message.
    for (const auto& [sources, error] : std::vector<std::pair<std::string, std::string>>{
             {"[null]", no_id},
             {"[[1]]", no_id},
             {R"([{"id":"","name":"Tasks"}])", no_id},
             {R"([{"id":".."}])", "error: The service answered an invalid data source ID `..`.\n"}}) {
        svc.on("GET", "/v1/databases/" + std::string(kDb), Reply::json(200, R"({"data_sources":)" + sources + "}"));
        svc.clear_requests();
        r = run({"datasources", "query", kDb});
        // Exit code 5 sets a faulty answer from the service apart from the user's choice between
        // two data sources, which exits with 1.
        EXPECT_EQ(r.exit_code, 5) << sources << "\n" << r.describe();
        EXPECT_EQ(r.out, "") << sources;
        EXPECT_EQ(r.err, error) << sources;
        // The two lookups under the database's ID are all that is sent; a third request would mean
        // that the bad ID had been used in a path.
        EXPECT_EQ(svc.request_count(), 2u) << sources;
    }

    // Unknown as either kind: the data source's 404 with the not-found hint.
    std::string unknown = "11111111-2222-3333-4444-555555555555";
    svc.on("GET", ds_path(unknown), Reply::json(404, R"({"code":"object_not_found","message":"No data source"})"));
    svc.on("GET", "/v1/databases/" + unknown,
           Reply::json(404, R"({"code":"object_not_found","message":"No database"})"));
    // The two literals join into 32 digits without dashes. The error shows the dashed form, so the
    // hint names the ID as it was requested, not as it was typed.
    r = run({"datasources", "query",
             "1111111122223333444455555555555"
             "5"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    // Both lookups fail with their own text. The data source's "No data source" is the one shown,
    // and the database's message does not appear.
    EXPECT_EQ(r.err, "error: Public API request failed (404 Not Found object_not_found): No data source\n"
                     "  hint: Could not find a data source or database with ID `" +
                         unknown +
                         "`. Check that the ID or URL points to a data source or database shared with your "
                         "integration.\n");
}

TEST_F(Datasources, ResolveListsTheDataSourcesOfADatabase) {
    const std::string db_path = "/v1/databases/" + std::string(kDb);
    svc.on("GET", db_path, Reply::json(200, json{{"data_sources", {{{"id", kDs}, {"name", "Tâches"}}}}}.dump()));
    auto human = run_at_terminal({"datasources", "resolve", kDb});
    ASSERT_EQ(human.exit_code, 0) << human.describe();
    // An ID is 36 characters long, so the heading is padded to 36 and followed by two spaces. The
    // accented letter counts as one column.
    EXPECT_EQ(human.out, "DATA SOURCE ID                        NAME\r\n" + std::string(kDs) + "  Tâches\r\n");
    // The suggested command goes to standard error, so the table on standard output stays free of
    // it.
    EXPECT_EQ(human.err, "\nQuery this data source with: vlx datasources query " + std::string(kDs) + "\n");
    EXPECT_EQ(svc.requests().at(0).header("Vellix-Version"), "2025-09-03");

    // One name contains a tab and the other entry has no name, to show how the output modes treat
    // both.
    svc.on("GET", db_path,
           Reply::json(200, json{{"data_sources", {{{"id", kDs}, {"name", "A\tB"}}, {{"id", kDs2}}}}}.dump()));
    auto plain = run({"datasources", "resolve", kDb});
    // The tab in the name becomes a space, which keeps the row at two columns, and the missing
    // name leaves an empty second column.
    EXPECT_EQ(plain.out, std::string(kDs) + "\tA B\n" + kDs2 + "\t\n");
    human = run_at_terminal({"datasources", "resolve", kDb});
    // With two data sources there is no single ID to suggest, so the follow-up hint is left out.
    EXPECT_EQ(human.err, "");
    auto js = run({"datasources", "resolve", kDb, "--json"});
    // JSON keeps the tab as an escape, where plain output replaced it, and gives the missing name
    // as an empty string.
    EXPECT_EQ(js.out, "{\n  \"data_sources\": [\n    {\n      \"id\": \"" + std::string(kDs) +
                          "\",\n      \"name\": \"A\\tB\"\n    },\n    {\n      \"id\": \"" + kDs2 +
                          "\",\n      \"name\": \"\"\n    }\n  ],\n  \"database_id\": \"" + kDb + "\"\n}\n");

    // A missing list is an empty result and not an error: the exit code is 0 in both modes, and
    // the terminal run explains it on standard error.
    svc.on("GET", db_path, Reply::json(200, "{}"));
    js = run({"datasources", "resolve", kDb, "--json"});
    EXPECT_EQ(js.exit_code, 0);
    EXPECT_EQ(js.out, "{\n  \"data_sources\": [],\n  \"database_id\": \"" + std::string(kDb) + "\"\n}\n");
    human = run_at_terminal({"datasources", "resolve", kDb});
    EXPECT_EQ(human.exit_code, 0);
    EXPECT_EQ(human.out, "");
    EXPECT_EQ(human.err, "Database " + std::string(kDb) + " has no data sources.\n");

    // A data source ID given by mistake: the hint names it three times; the ID goes into the
    // path as one encoded segment, exactly as typed.
    svc.on_regex("GET", "/v1/databases/.*", Reply::json(404, R"({"code":"object_not_found","message":"Nope"})"));
    auto r = run({"datasources", "resolve", "a/b?c"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    // The slash becomes %2F and the question mark %3F. Left as they are, the first would split the
    // path and the second would start a query string.
    EXPECT_EQ(svc.requests().back().path, "/v1/databases/a%2Fb%3Fc");
    EXPECT_EQ(r.err, "error: Public API request failed (404 Not Found object_not_found): Nope\n"
                     "  hint: Could not find a database with ID `a/b?c`. `vlx datasources resolve` takes a Vellix "
                     "database ID. If `a/b?c` is already a data source ID, query it directly with `vlx datasources "
                     "query a/b?c`.\n");
}

TEST_F(Datasources, UsageErrorsHelpAndTheKeltGate) {
    // These command lines are complete, so what stops them is the experiment, which the fixture's
    // environment does not switch on.
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"datasources", "sync", kDs},
                                               {"datasources", "detach", kDs, "--yes"},
                                               {"datasources", "subsets", "ls", kDs},
                                               {"datasources", "create-from-kelt", "t", "--parent", kDb}}) {
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        // The refusal names both ways to enable the commands and uses exit code 1, unlike the
        // usage errors below with 2.
        EXPECT_EQ(r.err, "error: This command is part of the Kelt alpha.\n"
                         "  hint: Run `vlx experiments enable kelt`, or set VELLIX_CLI_EXPERIMENTS=kelt.\n");
    }
    EXPECT_EQ(svc.request_count(), 0u);
    auto help = run({"datasources", "--help"});
    // While the experiment is off, the group's help does not mention the gated command either.
    EXPECT_EQ(help.out.find("sync"), std::string::npos);

    // --timeout without --wait is a usage error. It exits with 2 even though Kelt is off, so
    // arguments are checked before the experiment is.
    auto usage = run({"datasources", "sync", kDs, "--timeout", "5"});
    EXPECT_EQ(usage.exit_code, 2) << usage.describe();
    usage = run({"datasources", "query", kDs, "--json", "--plain"});
    EXPECT_EQ(usage.exit_code, 2);
    usage = run({"datasources", "query", kDs, "--limit", "0"});
    EXPECT_NE(usage.err.find("limit must be at least 1"), std::string::npos) << usage.err;
    // An equals sign with nothing after it counts as a missing value, not as a file with an empty
    // name.
    usage = run({"datasources", "query", kDs, "--filter-file="});
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_TRUE(usage.err.starts_with("error: a value is required for '--filter-file <PATH>' but none was supplied"))
        << usage.err;
    // The file "f" need not exist: the two filter options exclude each other, and that is found
    // before a file is opened.
    usage = run({"datasources", "query", kDs, "--filter", "{}", "--filter-file", "f"});
    EXPECT_EQ(usage.exit_code, 2);

    // The long help of both subcommands shows the resolve example, while the short form leaves the
    // examples out.
    for (const char* sub : {"query", "resolve"}) {
        auto long_help = run({"datasources", sub, "--help"});
        auto short_help = run({"datasources", sub, "-h"});
        EXPECT_NE(long_help.out.find("  vlx datasources resolve <database-id> --json\n"), std::string::npos) << sub;
        EXPECT_EQ(short_help.out.find("Examples:"), std::string::npos) << sub;
    }
    // The log has not been cleared since the test began, so this also covers the usage errors and
    // help runs.
    EXPECT_EQ(svc.request_count(), 0u);
}

}  // namespace
