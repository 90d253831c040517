// `vlx kelt tables`, `views` and `catalog` against the fake service's /v1/tools/<tool> routes:
// the inputs sent, the three output modes, confirmations, paging and the completion caches.
#include <gtest/gtest.h>

#include <algorithm>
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

// Runs the built program's kelt tables, views and catalog commands against a fake service, then
// checks the JSON they sent, the text they printed and the cache files they left. A test sets the
// service's answer with tool(), runs a command through kelt() or kelt_on_terminal(), and reads
// back what was sent with inputs(). Calling tool() again for the same name is how a test changes
// the answer midway. Piped output is tab-separated, a terminal gets aligned tables, and --json
// prints JSON. The completion test depends on order: its listings must run first to fill the
// caches.
constexpr const char* kWorkspace = test::kKeltWorkspace;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A terminal turns each "\n" into "\r\n". Only a carriage return directly before a line feed is
// dropped: "a\r\nb\rc" becomes "a\nb\rc", so a stray one still shows up in a comparison.
std::string crlf_to_lf(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// Without a row count the key is left out, not set to null, so tests can see how the program fills
// the gap. There is no description either, which the cache check below relies on.
json table_summary(const std::string& id, const std::string& name, std::optional<int> rows) {
    json t = {{"id", id},
              {"name", name},
              {"title", "Title " + name},
              {"physicalName", "t_" + name},
              {"status", "active"},
              {"updatedAt", "2026-01-02T03:04:05Z"}};
    if (rows) t["rowCountEstimate"] = *rows;
    return t;
}

// Has no row count; a test that wants one adds it to the result. The generation of 3 turns up
// again as a column of `views list`.
json catalog_item(const std::string& id, const std::string& kind, const std::string& name) {
    return {{"id", id},
            {"kind", kind},
            {"name", name},
            {"title", "T " + name},
            {"physicalName", "p_" + name},
            {"status", "active"},
            {"generation", 3},
            {"updatedAt", "2026-01-01"}};
}

// Adds a run with standard output on a terminal and a reader for the cache files to the shared
// fixture.
class KeltE2E : public test::KeltToolsE2E {
protected:
    // The same with standard output on a terminal; line ends as "\n".
    RunResult kelt_on_terminal(std::vector<std::string> args) {
        RunOptions o;
        o.args = std::move(args);
        // Puts the group name in front, so callers give the same argument list as they give to
        // kelt().
        o.args.insert(o.args.begin(), "kelt");
        o.env = kenv();
        // Only standard output becomes a terminal here, and that alone makes the program choose
        // its aligned layout.
        o.pty_stdout = true;
        // Wide enough that no expected line has to wrap: the widest, a row of the table plan,
        // takes 110 columns.
        o.cols = 200;
        auto r = test::run(o);
        record(r);
        r.out = crlf_to_lf(r.out);
        return r;
    }
    std::string cache(const std::string& name) const { return home.read("vellix/cache/kelt/" + name); }
};

// -- tables list ------------------------------------------------------------------

TEST_F(KeltE2E, TablesListReadsEveryPageAndCachesTheTables) {
    // The first request has no cursor and gets page one with "c1". The second page carries a
    // nextCursor as well, but hasMore is false, and that alone must end the listing.
    tool("kelt_list_tables", [](const test::RecordedRequest& r) {
        json in = json::parse(r.body);
        if (!in.contains("cursor")) {
            return Reply::json(
                200, json{{"tables", {table_summary("t1", "orders", 1234567)}}, {"hasMore", true}, {"nextCursor", "c1"}}
                         .dump());
        }
        return Reply::json(200, json{{"tables", {table_summary("t2", "people", std::nullopt)}},
                                     {"hasMore", false},
                                     {"nextCursor", "ignored"}}
                                    .dump());
    });

    auto plain = kelt({"tables", "list"});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    // The second table has no row count, which leaves an empty field between two tabs so that the
    // date stays in the seventh column.
    EXPECT_EQ(plain.out, "t1\torders\tTitle orders\tt_orders\tactive\t1234567\t2026-01-02T03:04:05Z\n"
                         "t2\tpeople\tTitle people\tt_people\tactive\t\t2026-01-02T03:04:05Z\n");
    // Two requests: the first sends an empty object, not a null cursor, and the second sends the
    // cursor it was given.
    EXPECT_EQ(inputs("kelt_list_tables"), (std::vector<json>{json::object(), {{"cursor", "c1"}}}));
    auto reqs = svc.requests_to("POST", "/v1/tools/kelt_list_tables");
    EXPECT_EQ(reqs.at(0).body, "{}");
    EXPECT_EQ(reqs.at(0).header("Authorization"), std::string("Bearer ") + test::kToken);
    EXPECT_EQ(reqs.at(0).header("Vellix-Version"), "2025-09-03");
    // One file for each workspace, holding the tables of both pages. Fields the service did not
    // send are written as null. The text is compared as it stands, so key order counts too.
    EXPECT_EQ(cache(std::string("tables-") + kWorkspace + ".json"),
              R"([{"id":"t1","name":"orders","title":"Title orders","physicalName":"t_orders","description":null,)"
              R"("status":"active","rowCountEstimate":1234567,"updatedAt":"2026-01-02T03:04:05Z"},)"
              R"({"id":"t2","name":"people","title":"Title people","physicalName":"t_people","description":null,)"
              R"("status":"active","rowCountEstimate":null,"updatedAt":"2026-01-02T03:04:05Z"}])");

    auto as_json = kelt({"tables", "list", "--json"});
    ASSERT_EQ(as_json.exit_code, 0) << as_json.describe();
    json listed = json::parse(as_json.out);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1]["id"], "t2");
    // --json keeps the key and gives null for the missing count. The catalog listing further down
    // leaves its key out instead.
    EXPECT_TRUE(listed[1]["rowCountEstimate"].is_null());

    auto human = kelt_on_terminal({"tables", "list"});
    ASSERT_EQ(human.exit_code, 0) << human.describe();
    // Cells are padded to the widest entry of their column, the last column included: UPDATED gets
    // 13 spaces to match the 20 characters of a timestamp.
    EXPECT_EQ(human.out, "ID  NAME    TITLE         PHYSICAL NAME  STATUS  ROWS     UPDATED             \n"
                         "t1  orders  Title orders  t_orders       active  1234567  2026-01-02T03:04:05Z\n"
                         "t2  people  Title people  t_people       active           2026-01-02T03:04:05Z\n");
}

TEST_F(KeltE2E, TablesListRefusesBrokenPagingWithoutPrinting) {
    struct Case {
        const char* name;
        std::vector<json> pages;
        std::string error;
        std::size_t requests;
    };
    // In the second case the answers carry the cursors A, B, A. The third is refused because A was
    // seen before, although it differs from the one just used, so comparing with the previous
    // cursor alone would not be enough.
    std::vector<Case> cases = {
        {"empty cursor",
         {{{"tables", json::array()}, {"hasMore", true}, {"nextCursor", ""}}},
         "error: Kelt returned hasMore without a continuation cursor.\n",
         1},
        {"repeated cursor",
         {{{"tables", json::array()}, {"hasMore", true}, {"nextCursor", "A"}},
          {{"tables", json::array()}, {"hasMore", true}, {"nextCursor", "B"}},
          {{"tables", json::array()}, {"hasMore", true}, {"nextCursor", "A"}}},
         "error: Kelt returned a repeated table-list cursor.\n",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the count again, since the number of requests is checked for each case.
        svc.clear_requests();
        // The handler is kept by the service beyond this statement, so it shares ownership of its
        // pages and counter. An atomic cannot be copied, which is another reason for the pointer.
        auto pages = std::make_shared<std::vector<json>>(c.pages);
        auto served = std::make_shared<std::atomic<std::size_t>>(0);
        tool("kelt_list_tables", [pages, served](const test::RecordedRequest&) {
            // The index stops at the last page. With one page, a wrongly sent second request gets
            // page 0 again and shows up in the count instead of throwing in the handler.
            return Reply::json(200, pages->at(std::min((*served)++, pages->size() - 1)).dump());
        });
        auto r = kelt({"tables", "list", "--json"});
        EXPECT_EQ(r.exit_code, 5) << r.describe();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(svc.requests_to("POST", "/v1/tools/kelt_list_tables").size(), c.requests);
        // A listing that broke off must not leave a cache, or completion would offer an incomplete
        // set of tables.
        EXPECT_FALSE(home.exists(std::string("vellix/cache/kelt/tables-") + kWorkspace + ".json"));
    }

    // A service that never stops paging gets exactly 1000 requests.
    svc.clear_requests();
    // The counter makes each cursor new (c0, c1, c2 and so on), so the check for repeated cursors
    // cannot fire and only the page limit can end the run.
    auto counter = std::make_shared<std::atomic<int>>(0);
    tool("kelt_list_tables", [counter](const test::RecordedRequest&) {
        return Reply::json(
            200, json{{"tables", json::array()}, {"hasMore", true}, {"nextCursor", "c" + std::to_string((*counter)++)}}
                     .dump());
    });
    auto bounded = kelt({"tables", "list"});
    EXPECT_EQ(bounded.exit_code, 5) << bounded.describe();
    EXPECT_EQ(bounded.err, "error: Kelt table listing exceeded the 1000-page safety bound.\n");
    EXPECT_EQ(svc.requests_to("POST", "/v1/tools/kelt_list_tables").size(), 1000u);
}

TEST_F(KeltE2E, EmptyTableListOnATerminalSaysSoOnStandardError) {
    tool("kelt_list_tables", json{{"tables", json::array()}, {"hasMore", false}});
    auto human = kelt_on_terminal({"tables", "list"});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    // The notice goes to standard error, which keeps standard output empty for whoever reads it.
    // The cache is still written, as an empty array. Piped output stays silent on both streams,
    // and --json prints an empty array.
    EXPECT_EQ(human.out, "");
    EXPECT_EQ(human.err, "No Kelt tables found in this workspace.\n");
    EXPECT_EQ(cache(std::string("tables-") + kWorkspace + ".json"), "[]");
    auto plain = kelt({"tables", "list"});
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(kelt({"tables", "list", "--json"}).out, "[]\n");
}

// -- the tool runner's failures -------------------------------------------------

TEST_F(KeltE2E, ToolFailuresKeepTheirMessagesAndStatuses) {
    struct Case {
        const char* name;
        Reply reply;
        int status;
        std::string err;
    };
    // The message depends on what the body offers: a code and a message go in and after the
    // parentheses, while plain text follows the status line. Only the 401 gives status 4 and a
    // hint. A success status does not help when the body is empty or has a second document behind
    // the first: both count as parse failures.
    std::vector<Case> cases = {
        {"401 without message", Reply::json(401, R"({"code":"unauthorized_x"})"), 4,
         "error: Public API request failed: unauthorized\n"
         "  hint: Set VELLIX_API_TOKEN, or run `vlx login` to reuse a saved workspace token.\n"},
        {"404 code and message", Reply::json(404, R"({"code":"not_found","message":"no table"})"), 5,
         "error: Public API request failed (404 Not Found not_found): no table\n"},
        {"500 text", Reply::text(500, "boom"), 5, "error: Public API request failed: 500 Internal Server Error boom\n"},
        {"empty 2xx body", Reply::empty(204), 5, "error: Failed to parse Kelt table schema\n"},
        {"trailing document", Reply::json(200, R"({"table":{}} {})"), 5, "error: Failed to parse Kelt table schema\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is copied into the handler, which therefore does not refer to the loop
        // variable.
        tool("kelt_get_table_schema", [reply = c.reply](const test::RecordedRequest&) { return reply; });
        auto r = kelt({"tables", "get", "t1"});
        EXPECT_EQ(r.exit_code, c.status) << r.describe();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }

    // No token: nothing is sent.
    svc.clear_requests();
    // The earlier cases did send requests, so the record is cleared above and the count of zero
    // below speaks for this run alone.
    auto e = kenv();
    e.erase("VELLIX_API_TOKEN");
    auto no_token = test::run_vlx({"kelt", "tables", "get", "t1"}, e);
    record(no_token);
    EXPECT_EQ(no_token.exit_code, 4) << no_token.describe();
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(KeltE2E, VerboseTraceNamesTheToolAndItsTime) {
    // The answer has a field the command does not know. The JSON check further down shows that it
    // is dropped from the output.
    tool("kelt_ensure_model_view", json{{"tableId", "t1"}, {"viewId", "v1"}, {"extra", 1}});
    auto r = kelt({"-v", "tables", "ensure-model-view", "t1", "--plain"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "v1\n");
    EXPECT_TRUE(contains(r.err, "> POST " + svc.url("/v1/tools/kelt_ensure_model_view"))) << r.err;
    EXPECT_TRUE(contains(r.err, "authorization: <redacted>")) << r.err;
    // The time differs from run to run, so the line is checked by its beginning and its end. As
    // the rest of the text up to the end must match, this is also the last line of the trace.
    auto line = r.err.find("* kelt tool kelt_ensure_model_view (");
    ASSERT_NE(line, std::string::npos) << r.err;
    EXPECT_TRUE(r.err.substr(line).ends_with(" ms)\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "\"viewId\"")) << "bodies only with --unsafe-verbose";
    // With colours the line is dimmed by the program's own style, not scrubbed.
    auto colored_env = kenv();
    colored_env.erase("NO_COLOR");
    colored_env["CLICOLOR_FORCE"] = "1";
    auto colored = test::run_vlx({"kelt", "-v", "tables", "ensure-model-view", "t1", "--plain"}, colored_env);
    record(colored);
    line = colored.err.find("\x1b[2m* kelt tool kelt_ensure_model_view (");
    ASSERT_NE(line, std::string::npos) << colored.err;
    EXPECT_TRUE(colored.err.substr(line).ends_with(" ms)\x1b[0m\n")) << colored.err;

    // --unsafe-verbose shows the token: this run's output is not checked for it.
    auto unsafe =
        test::run_vlx({"kelt", "-v", "--unsafe-verbose", "tables", "ensure-model-view", "t1", "--json"}, kenv());
    EXPECT_TRUE(contains(unsafe.err, "> {")) << unsafe.err;
    EXPECT_TRUE(contains(unsafe.err, "\"viewId\": \"v1\"")) << unsafe.err;
    // Just the two known fields come out, although the service also sent `extra`.
    EXPECT_EQ(json::parse(unsafe.out), (json{{"tableId", "t1"}, {"viewId", "v1"}}));

    auto human = kelt_on_terminal({"tables", "ensure-model-view", "t1"});
    EXPECT_EQ(human.out, "Model view  v1\nTable       t1\n");
    EXPECT_EQ(inputs("kelt_ensure_model_view").back(), (json{{"tableId", "t1"}}));
}

// -- tables get, plan, apply, optimizations --------------------------------------

const char* kSchema = R"({
  "table": {"id": "t1", "name": "orders", "title": "Orders", "physicalName": "t_orders", "status": "active"},
  "columns": [
    {"id": "c1", "name": "title", "title": "Ti\ttle", "physicalName": "c_title", "type": "text",
     "mutability": "read_write", "status": "active", "selectOptions": []},
    {"id": "c2", "name": "owner", "title": "Owner", "physicalName": "c_owner", "type": "relation",
     "config": {"entity_type": "collection", "id": "6f9619ff-8b86-d011-b42d-00cf4fc964ff"},
     "mutability": "read_only", "status": "provisioning",
     "selectOptions": [{"id": "o1", "name": "a", "title": "A", "color": "red"}]}
  ],
  "uniqueConstraints": [{"id": "u1", "columnIds": ["c1", "c2"], "status": "active"}]
})";

TEST_F(KeltE2E, TablesGetPrintsTheSchemaAndRemembersRelatedCollections) {
    tool("kelt_get_table_schema", [](const test::RecordedRequest&) { return Reply::json(200, kSchema); });
    auto plain = kelt({"tables", "get", "t1"});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    // Each line starts with the kind of its record, so a script can pick out the ones it wants.
    // The tab in the title of c1 becomes a space, which keeps the number of fields constant. An
    // option line names its column's id, and a column without a relation ends in an empty field.
    EXPECT_EQ(
        plain.out,
        "table\tt1\torders\tOrders\tt_orders\tactive\n"
        "column\tc1\ttitle\tTi tle\tc_title\ttext\tactive\tread_write\t\n"
        "column\tc2\towner\tOwner\tc_owner\trelation\tprovisioning\tread_only\t6f9619ff-8b86-d011-b42d-00cf4fc964ff\n"
        "option\tc2\to1\ta\tA\tred\n"
        "unique_constraint\tu1\tactive\tc1,c2\n");
    EXPECT_EQ(inputs("kelt_get_table_schema").at(0), (json{{"tableId", "t1"}}));
    // Written by `tables get` from the relation column's config. The completion test later offers
    // these ids. Unlike the table cache, the file name also carries the environment, here prod.
    EXPECT_EQ(cache(std::string("related-collections-prod-") + kWorkspace + ".json"),
              R"(["6f9619ff-8b86-d011-b42d-00cf4fc964ff"])");

    auto human = kelt_on_terminal({"tables", "get", "t1"});
    ASSERT_EQ(human.exit_code, 0) << human.describe();
    // The terminal form says read-write where the plain form keeps the service's read_write, and
    // it lists no select options.
    EXPECT_EQ(
        human.out,
        "ID             t1\n"
        "Name           orders\n"
        "Title          Orders\n"
        "Physical name  t_orders\n"
        "Status         active\n"
        "\n"
        // A tab in a cell stays (it takes no column of its own in the width).
        "COLUMN ID  NAME   TITLE  PHYSICAL  TYPE      MUTABILITY  STATUS        RELATED COLLECTION                  \n"
        "c1         title  Ti\ttle  c_title   text      read-write  active                                            \n"
        "c2         owner  Owner  c_owner   relation  read-only   provisioning  6f9619ff-8b86-d011-b42d-00cf4fc964ff\n"
        "\n"
        "CONSTRAINT ID  STATUS  COLUMN IDS\n"
        "u1             active  c1,c2     \n");

    auto as_json = kelt({"tables", "get", "t1", "--json"});
    EXPECT_EQ(json::parse(as_json.out)["columns"][1]["config"]["id"], "6f9619ff-8b86-d011-b42d-00cf4fc964ff");
}

// The collection id is in upper case, without hyphens and with spaces around it. It names the same
// collection as the schema above, and the plan test checks that it is sent in the usual lower-case
// form with hyphens.
const char* kDeclaration = R"({"table": {"name": "orders", "title": "Orders", "schema": {
  "columns": [
    {"name": "title", "title": "Title", "type": "text"},
    {"name": "owner", "title": "Owner", "type": "relation",
     "config": {"entity_type": "collection", "id": " 6F9619FF8B86D011B42D00CF4FC964FF "}}
  ],
  "uniqueConstraints": []}}})";

// Only the destructive flag varies. The change list is the same in both answers and includes a
// removal, so a client that asks for confirmation must be going by the flag and not by its own
// reading of the changes.
json plan_answer(bool destructive) {
    return json::parse(R"({"currentFingerprint": "fp-old", "planFingerprint": "fp-new", "action": "update",
      "tableTitleChange": {"action": "update", "current": "Old", "desired": "Orders"},
      "changes": [{"action": "add", "desired": {"name": "owner", "title": "Owner", "type": "relation",
                   "config": {"entity_type": "collection", "id": "6f9619ff-8b86-d011-b42d-00cf4fc964ff"},
                   "mutability": "read_only", "selectOptions": []}}],
      "selectOptionChanges": [], "uniqueConstraintChanges": [{"action": "remove", "columns": ["a", "b"]}],
      "destructive": )" +
                       std::string(destructive ? "true" : "false") + "}");
}

TEST_F(KeltE2E, TablesPlanSendsTheCheckedDeclarationAndPrintsThePlan) {
    home.write("decl.json", kDeclaration);
    std::string file = (home.root() / "decl.json").string();
    tool("kelt_plan_table", plan_answer(false));

    auto plain = kelt({"tables", "plan", "--file", file});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    // The action, the destructive flag and the plan fingerprint are all that the plain form
    // prints. The list of changes is left to the other forms.
    EXPECT_EQ(plain.out, "update\tfalse\tfp-new\n");
    json sent = inputs("kelt_plan_table").at(0);
    // The id was rewritten before sending: the file held it in upper case, with spaces and without
    // hyphens.
    EXPECT_EQ(sent["table"]["schema"]["columns"][1]["config"]["id"], "6f9619ff-8b86-d011-b42d-00cf4fc964ff");
    EXPECT_EQ(sent["table"]["name"], "orders");

    auto human = kelt_on_terminal({"tables", "plan", "--file", file});
    ASSERT_EQ(human.exit_code, 0) << human.describe();
    // Lists without entries get no heading, so select options are missing here. The new column's
    // description takes 93 columns, and DESIRED takes 7 of them, which leaves 86 spaces after the
    // heading. Counted in bytes it would be 95, because the dash takes three bytes in UTF-8.
    EXPECT_EQ(
        human.out,
        "Action               update\n"
        "Destructive          false\n"
        "Current fingerprint  fp-old\n"
        "Plan fingerprint     fp-new\n"
        "\n"
        "Table title\n"
        "CHANGE  CURRENT  DESIRED\n"
        "update  Old      Orders \n"
        "\n"
        "Columns\n"
        // Widths count display columns: the em dash takes one.
        "CHANGE  CURRENT  DESIRED" +
            std::string(86, ' ') +
            "\n"
            "add              owner \xe2\x80\x94 Owner (relation, read-only, related collection: 6f9619ff-8b86-d011-b42d-00cf4fc964ff)\n"
            "\n"
            "Unique constraints\n"
            "CHANGE  COLUMNS\n"
            "remove  a,b    \n");
}

TEST_F(KeltE2E, BadDeclarationsFailBeforeAnyTokenOrRequest) {
    // With neither token nor workspace, a command that looked for them first would end with status
    // 4. The statuses 1 and 2 below show that the declaration is checked earlier.
    auto e = kenv();
    e.erase("VELLIX_API_TOKEN");
    e.erase("VELLIX_WORKSPACE_ID");
    struct Case {
        const char* name;
        std::string content;
        int status;
        std::string err;
    };
    std::string path = (home.root() / "d.json").string();
    // Text that is not JSON gives status 1, while valid JSON that breaks a rule gives status 2 and
    // names the column. An id of two spaces counts as empty, and a well-formed UUID of all zeros
    // is refused too.
    std::vector<Case> cases = {
        {"not json", "{", 1, "error: Failed to parse table declaration " + path + "\n"},
        {"relation config on text", R"({"table":{"name":"n","title":"t","schema":{"columns":[
            {"name":"a","title":"A","type":"text","config":{"entity_type":"collection"}}],"uniqueConstraints":[]}}})",
         2, "error: Column 'a' has relation config, but its type is not relation or array_relation.\n"},
        {"relation without id", R"({"table":{"name":"n","title":"t","schema":{"columns":[
            {"name":"r","title":"R","type":"array_relation","config":{"entity_type":"collection","id":"  "}}],"uniqueConstraints":[]}}})",
         2, "error: Column 'r' requires config with entity_type 'collection' and a non-empty id.\n"},
        {"nil collection", R"({"table":{"name":"n","title":"t","schema":{"columns":[
            {"name":"r","title":"R","type":"relation","config":{"entity_type":"collection","id":"00000000-0000-0000-0000-000000000000"}}],"uniqueConstraints":[]}}})",
         2,
         "error: Column 'r' config: Invalid collection ID `00000000-0000-0000-0000-000000000000`. Expected a non-nil UUID.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.write("d.json", c.content);
        // Both commands must report the same error, so a change to how one of them loads the file
        // shows up here.
        for (const char* sub : {"plan", "apply"}) {
            auto r = test::run_vlx({"kelt", "tables", sub, "--file", path}, e);
            record(r);
            EXPECT_EQ(r.exit_code, c.status) << r.describe();
            EXPECT_EQ(r.err, c.err);
        }
    }
    // A file that cannot be read gives status 1, like one that cannot be parsed.
    auto missing = test::run_vlx({"kelt", "tables", "plan", "--file", path + ".missing"}, e);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "error: Failed to read table declaration " + path + ".missing\n");
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(KeltE2E, TablesApplyConfirmsDestructivePlansAndSendsTheFreshFingerprints) {
    home.write("decl.json", kDeclaration);
    std::string file = (home.root() / "decl.json").string();
    tool("kelt_plan_table", plan_answer(true));
    tool("kelt_apply_table", json{{"tableId", "t9"}});

    // The plan has to be requested before the program can know that it is destructive. Hence one
    // plan request but no apply request after the refusal.
    auto refused = kelt({"tables", "apply", "--file", file});
    EXPECT_EQ(refused.exit_code, 1) << refused.describe();
    EXPECT_EQ(refused.err, "error: Cannot confirm destructive table changes in a non-interactive environment.\n"
                           "  hint: Review the plan, then use --yes to apply it.\n");
    EXPECT_EQ(inputs("kelt_plan_table").size(), 1u);
    EXPECT_EQ(inputs("kelt_apply_table").size(), 0u);

    auto plain = kelt({"tables", "apply", "--file", file, "--yes", "--plain"});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    EXPECT_EQ(plain.out, "t9\n");
    // Both fingerprints come from the plan answer of this same run, which ties the apply request
    // to the plan that was just made.
    json sent = inputs("kelt_apply_table").at(0);
    EXPECT_EQ(sent["expectedCurrentFingerprint"], "fp-old");
    EXPECT_EQ(sent["planFingerprint"], "fp-new");
    // The run with --yes planned again, so its own request is the last one, and the table applied
    // must equal the table planned.
    EXPECT_EQ(sent["table"], inputs("kelt_plan_table").back()["table"]);
    // Compares the raw body, because parsed objects compare equal whatever the order of their
    // keys.
    EXPECT_TRUE(
        svc.requests_to("POST", "/v1/tools/kelt_apply_table")
            .at(0)
            .body.starts_with(R"({"expectedCurrentFingerprint":"fp-old","planFingerprint":"fp-new","table":{)"));

    // At a terminal: the question, then no (Enter) ends quietly; y applies.
    for (auto [keys, applied] : {std::pair<std::string, bool>{"\r", false}, {"y", true}}) {
        std::size_t before = inputs("kelt_apply_table").size();
        RunOptions o;
        o.args = {"kelt", "tables", "apply", "--file", file};
        o.env = kenv();
        // The question needs a terminal for input and for standard error. Standard output stays a
        // pipe and carries only the result.
        o.pty_stdin = o.pty_stderr = true;
        o.script = {test::type_when("Apply destructive Kelt table changes?", keys)};
        auto r = test::run(o);
        record(r);
        // Declining is not an error: the status is 0 both ways, and only the number of apply
        // requests tells the two apart.
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(inputs("kelt_apply_table").size(), before + (applied ? 1 : 0));
        EXPECT_EQ(r.out, applied ? "t9\n" : "");  // standard output is no terminal: plain
    }

    auto human = kelt_on_terminal({"tables", "apply", "--file", file, "--yes"});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    // On a terminal the success line goes to standard error and standard output stays empty. The
    // plain form prints the bare id on standard output instead.
    EXPECT_EQ(human.out, "");
    EXPECT_EQ(human.err, "\xe2\x9c\x94 Table applied: t9\n");

    // A plan that changes nothing destructive is applied without a question.
    tool("kelt_plan_table", plan_answer(false));
    auto json_out = kelt({"tables", "apply", "--file", file, "--json"});
    EXPECT_EQ(json_out.exit_code, 0) << json_out.describe();
    EXPECT_EQ(json_out.out, "{\n  \"tableId\": \"t9\"\n}\n");
}

TEST_F(KeltE2E, TableOptimizationReport) {
    // The filters are written with `in` before `eq`, but nlohmann::json keeps object keys sorted,
    // so that order is lost as soon as this text is parsed.
    tool("kelt_get_table_optimization_context", json::parse(R"({
      "table": {"id": "t1", "name": "orders", "title": "Orders"},
      "columns": [{"id": "c1", "name": "n", "title": "Name", "physicalName": "c_n", "type": "text",
                   "compatibleIndexTypes": ["btree", "trigram"]}],
      "indexes": [{"id": "i1", "tableId": "t1", "name": "ix", "indexType": "btree", "accessMethod": "btree",
                   "status": "ready", "summaryStatus": "ready", "generation": 1, "physicalState": "ready",
                   "createdAt": "c", "updatedAt": "u",
                   "columns": [{"id": "c1", "name": "n", "title": "Name", "type": "text", "target": "value",
                                "sortDirection": "desc", "nullsPosition": "last"},
                               {"id": "c2", "name": "m", "title": "Other", "type": "text", "target": "value"}]}],
      "views": [{"id": "v1", "name": "v", "columnMetadataAvailability": "available", "columns": [], "filters": [],
                 "sorts": [], "unresolvedFilterCount": 0, "unresolvedSortCount": 0}],
      "columnUsage": [{"columnId": "c1", "filters": {"in": 1, "eq": 2}, "sorts": {}, "viewIds": ["v1", "v2", "v3"]}]
    })"));
    auto human = kelt_on_terminal({"tables", "optimizations", "t1"});
    ASSERT_EQ(human.exit_code, 0) << human.describe();
    // The second index column has no sort direction, so its title stands alone, while the first
    // gets DESC NULLS LAST. The VIEWS cell is the number of view ids, 3, even though the answer
    // describes only one view. The closing line counts the three lists: indexes, columns and
    // views.
    EXPECT_EQ(human.out, "COLUMN ID  TITLE  TYPE  COMPATIBLE INDEX TYPES\n"
                         "c1         Name   text  btree,trigram         \n"
                         "\n"
                         "ID  COLUMNS                      TYPE   STATUS  PHYSICAL  ERROR  UPDATED\n"
                         "i1  Name DESC NULLS LAST, Other  btree  ready   ready            u      \n"
                         "\n"
                         "View usage:\n"
                         "COLUMN ID  FILTERS    SORTS  VIEWS\n"
                         "c1         eq=2,in=1         3    \n"
                         "\n"
                         "1 indexes, 1 columns, 1 views.\n");
    // The plain form prints the columns and their index types, without the indexes, the usage or
    // the closing line.
    auto plain = kelt({"tables", "optimizations", "t1", "--plain"});
    EXPECT_EQ(plain.out, "c1\tName\ttext\tbtree,trigram\n");
    auto as_json = kelt({"tables", "optimizations", "t1", "--json"});
    EXPECT_EQ(json::parse(as_json.out)["columnUsage"][0]["filters"], (json{{"eq", 2}, {"in", 1}}));
    EXPECT_EQ(inputs("kelt_get_table_optimization_context").at(0), (json{{"tableId", "t1"}}));
}

// -- views -----------------------------------------------------------------------

json view_detail(const std::string& name) {
    // A brace list becomes a JSON object only if each element is a pair that starts with a string.
    // The extra braces around the column therefore make an array holding one object.
    return {{"id", "v1"},
            {"name", name},
            {"title", "V"},
            {"physicalName", "v_abc"},
            {"status", "active"},
            {"generation", 7},
            {"updatedAt", "u"},
            {"physicalSql", "SELECT 1\nFROM t"},
            {"columns", {{{"name", "a"}, {"pgType", "int4"}, {"keltType", "number"}}}}};
}

TEST_F(KeltE2E, ViewsPlanReadsSqlAndPrintsThePlan) {
    tool("kelt_plan_sql_view", json{{"action", "create"},
                                    {"name", "x"},
                                    {"title", "x"},
                                    {"columns", json::array()},
                                    {"hasVlxId", false},
                                    {"breaking", false},
                                    {"warnings", {"w1", "w2"}}});
    // The second argument of kelt() is what the program reads from standard input, chosen with
    // `--file -`.
    auto from_stdin = kelt({"views", "plan", "x", "--file", "-", "--title", "T"}, std::string("  select 1\n"));
    ASSERT_EQ(from_stdin.exit_code, 0) << from_stdin.describe();
    EXPECT_EQ(from_stdin.out, "create\tx\tfalse\tfalse\n");
    // The SQL is sent as it was read, with its leading spaces and final line break. Trimming
    // serves only to decide whether it is empty.
    EXPECT_EQ(inputs("kelt_plan_sql_view").at(0), (json{{"name", "x"}, {"sql", "  select 1\n"}, {"title", "T"}}));

    // Each warning gets a line of its own under the same label. The plain form above does not show
    // them.
    auto human = kelt_on_terminal({"views", "plan", "x", "--sql", "select 1"});
    EXPECT_EQ(human.out, "Action       create\nName         x\nHas _vlx_id  false\nBreaking     false\n"
                         "Warning      w1\nWarning      w2\n");

    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> input;
        int status;
        std::string err;
    };
    std::string missing = (home.root() / "none.sql").string();
    // Blank text counts as empty, whether it comes from the option or from standard input. A
    // missing file gives status 2 here, while a missing table declaration gives 1. The byte 0xFF
    // cannot occur in UTF-8, so the last case fails while reading, with status 1.
    std::vector<Case> cases = {
        {{"views", "plan", "x", "--sql", " \n "}, std::nullopt, 2, "error: View SQL must not be empty\n"},
        {{"views", "plan", "x"}, std::nullopt, 2, "error: Provide view SQL via --sql or --file\n"},
        {{"views", "plan", "x", "--file", "-"}, std::string(""), 2, "error: View SQL must not be empty\n"},
        {{"views", "plan", "x", "--file", missing},
         std::nullopt,
         2,
         "error: Failed to read SQL file " + missing + ": No such file or directory (os error 2)\n"},
        {{"views", "plan", "x", "--file", "-"},
         std::string("select '\xff'"),
         1,
         "error: Failed to read SQL from standard input\n"},
    };
    // Valid plans were sent above, so the check is that the number does not grow.
    std::size_t sent = inputs("kelt_plan_sql_view").size();
    for (const Case& c : cases) {
        auto r = kelt(c.args, c.input);
        EXPECT_EQ(r.exit_code, c.status) << r.describe();
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(inputs("kelt_plan_sql_view").size(), sent);
}

TEST_F(KeltE2E, ViewsApplyRefusesBreakingChangesWithoutYes) {
    tool("kelt_plan_sql_view", json{{"action", "replace"},
                                    {"name", "x"},
                                    {"title", "x"},
                                    {"columns", json::array()},
                                    {"hasVlxId", true},
                                    {"breaking", true},
                                    {"warnings", json::array()}});
    tool("kelt_apply_sql_view", view_detail("x"));
    // The plan answer says the change is breaking, and without --yes the command stops before
    // applying. The status is 2 here, while a refused `tables apply` ends with 1.
    auto refused = kelt({"views", "apply", "x", "--sql", "select 2"});
    EXPECT_EQ(refused.exit_code, 2) << refused.describe();
    EXPECT_EQ(refused.err,
              "Breaking SQL view change for 'x' (removes or retypes existing columns). Re-run with --yes to drop "
              "and recreate the view.\nerror: Breaking SQL view update requires --yes confirmation\n");
    EXPECT_EQ(inputs("kelt_apply_sql_view").size(), 0u);

    auto applied = kelt({"views", "apply", "x", "--sql", "select 2", "--yes", "--description", "D"});
    ASSERT_EQ(applied.exit_code, 0) << applied.describe();
    // --yes not only skips the refusal, it is passed on to the service as allowBreaking.
    EXPECT_EQ(inputs("kelt_apply_sql_view").at(0),
              (json{{"allowBreaking", true}, {"description", "D"}, {"name", "x"}, {"sql", "select 2"}}));
    // The view comes first, then one line for each of its columns, marked with the word column.
    EXPECT_EQ(applied.out, "v1\tx\tv_abc\tactive\t7\ncolumn\ta\tint4\tnumber\n");

    tool("kelt_get_sql_view", view_detail("x"));
    auto human = kelt_on_terminal({"views", "get", "x"});
    // On a terminal the SQL is printed as a block with its own line breaks. The plain form above
    // leaves it out.
    EXPECT_EQ(human.out,
              "ID           v1\nName         x\nTitle        V\nPhysical     v_abc\nStatus       active\n"
              "Generation   7\n\nSQL:\nSELECT 1\nFROM t\n\nCOLUMN  PG TYPE  KELT TYPE\na       int4     number   \n");
    EXPECT_EQ(inputs("kelt_get_sql_view").at(0), (json{{"idOrName", "x"}}));
}

TEST_F(KeltE2E, ViewsDeleteAsksOrNeedsYes) {
    // The name in this answer holds a tab, to check that it comes out as a space and the plain
    // line keeps its three fields.
    tool("kelt_delete_sql_view", json{{"id", "v1"},
                                      {"name", "we\tird"},
                                      {"title", "t"},
                                      {"physicalName", "v_abc"},
                                      {"status", "archived"},
                                      {"generation", 2},
                                      {"updatedAt", "u"}});
    auto refused = kelt({"views", "delete", "x"});
    EXPECT_EQ(refused.exit_code, 2) << refused.describe();
    EXPECT_EQ(refused.err, "error: Cannot confirm dropping a SQL view in a non-interactive environment.\n"
                           "  hint: Pass --yes to confirm.\n");
    EXPECT_EQ(inputs("kelt_delete_sql_view").size(), 0u);

    auto plain = kelt({"views", "delete", "x", "--yes"});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    EXPECT_EQ(plain.out, "v1\twe ird\tarchived\n");
    EXPECT_EQ(inputs("kelt_delete_sql_view").at(0), (json{{"idOrName", "x"}}));

    // The answer is a whole line ended by Enter. Spaces around it and its case do not matter, so "
    // YES " deletes, while an empty line takes the default shown in the prompt, no.
    for (auto [answer, deleted] : {std::pair<std::string, bool>{"n\r", false}, {"\r", false}, {" YES \r", true}}) {
        SCOPED_TRACE(answer);
        std::size_t before = inputs("kelt_delete_sql_view").size();
        RunOptions o;
        o.args = {"kelt", "views", "delete", "x"};
        o.env = kenv();
        o.pty_stdin = o.pty_stderr = true;
        o.script = {test::type_when("Drop SQL view x? [y/N] ", answer)};
        auto r = test::run(o);
        record(r);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(inputs("kelt_delete_sql_view").size(), before + (deleted ? 1 : 0));
        // The warning must appear exactly when nothing was deleted. The status is 0 in both cases,
        // so it cannot tell them apart.
        EXPECT_EQ(contains(r.terminal, "warning: Aborted."), !deleted) << r.terminal;
        EXPECT_EQ(r.out, deleted ? "v1\twe ird\tarchived\n" : "");
    }
}

// -- catalog and its cache ---------------------------------------------------------

TEST_F(KeltE2E, CatalogPagesAndKeepsTheCompletionCache) {
    // With a filter, one page holds the views b and c, where b now has a new name. Without one,
    // the table a comes first and the view b follows on a second page.
    tool("kelt_list_catalog", [](const test::RecordedRequest& r) {
        json in = json::parse(r.body);
        bool views_only = in.contains("kinds");
        if (views_only) {
            return Reply::json(200, json{{"items", {catalog_item("b", "view", "b2"), catalog_item("c", "view", "c")}},
                                         {"hasMore", false}}
                                        .dump());
        }
        if (!in.contains("cursor")) {
            return Reply::json(
                200, json{{"items", {catalog_item("a", "table", "a")}}, {"hasMore", true}, {"nextCursor", ""}}.dump());
        }
        json item = catalog_item("b", "view", "b");
        item["rowCountEstimate"] = 12;
        return Reply::json(200, json{{"items", {item}}, {"hasMore", false}}.dump());
    });

    auto plain = kelt({"catalog", "list"});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    EXPECT_EQ(plain.out, "table\ta\tp_a\t-\tactive\ta\nview\tb\tp_b\t12\tactive\tb\n");
    // The catalog takes an empty cursor as a real one and sends it back. The table listing treats
    // the same value as an error.
    EXPECT_EQ(inputs("kelt_list_catalog"), (std::vector<json>{json::object(), {{"cursor", ""}}}));
    std::string cache_name = std::string("catalog-prod-") + kWorkspace + ".json";
    EXPECT_EQ(
        cache(cache_name),
        R"([{"id":"a","name":"a","title":"T a","kind":"table"},{"id":"b","name":"b","title":"T b","kind":"view"}])");

    // A filtered listing merges: b updated in place, c appended, a kept.
    auto views = kelt({"views", "list", "--include-archived"});
    ASSERT_EQ(views.exit_code, 0) << views.describe();
    EXPECT_EQ(views.out, "b2\tp_b2\tactive\t3\tb\nc\tp_c\tactive\t3\tc\n");
    // `views list` is the catalog listing with a fixed kind, so it shares the tool and its cache.
    EXPECT_EQ(inputs("kelt_list_catalog").back(), (json{{"includeArchived", true}, {"kinds", {"view"}}}));
    // Entries are matched by id, which is how b takes its new name without moving. Had the
    // filtered listing replaced the file, the table a would be lost to completion.
    EXPECT_EQ(
        cache(cache_name),
        R"([{"id":"a","name":"a","title":"T a","kind":"table"},{"id":"b","name":"b2","title":"T b2","kind":"view"},)"
        R"({"id":"c","name":"c","title":"T c","kind":"view"}])");

    // A kind given twice is sent twice: the program passes the list on without removing
    // duplicates.
    auto human = kelt_on_terminal({"catalog", "--kind", "view", "--kind", "view"});
    EXPECT_EQ(
        human.out,
        "KIND  NAME  PHYSICAL  ROWS  STATUS  ID\nview  b2    p_b2      -     active  b \nview  c     p_c       -     active  c \n");
    EXPECT_EQ(inputs("kelt_list_catalog").back(), (json{{"kinds", {"view", "view"}}}));

    auto as_json = kelt({"catalog", "list", "--json"});
    json items = json::parse(as_json.out);
    // A row count the service did not send is left out of the JSON, and the plain form above shows
    // a dash for it.
    EXPECT_FALSE(items[0].contains("rowCountEstimate"));
    EXPECT_EQ(items[1]["rowCountEstimate"], 12);
}

TEST_F(KeltE2E, CatalogEmptyAndBrokenPaging) {
    tool("kelt_list_catalog", json{{"items", json::array()}, {"hasMore", false}});
    auto human = kelt_on_terminal({"catalog"});
    EXPECT_EQ(human.exit_code, 0);
    EXPECT_EQ(human.out, "");
    EXPECT_EQ(human.err, "No catalog items found.\n");
    EXPECT_EQ(kelt({"catalog", "list", "--json"}).out, "[]\n");
    // This notice goes to standard output, while the one for an empty catalog goes to standard
    // error.
    auto views = kelt_on_terminal({"views", "list"});
    EXPECT_EQ(views.out, "No Kelt SQL views found.\n");

    // Here the nextCursor key is missing altogether, which is an error, unlike the empty cursor
    // accepted above. The item already received is not printed.
    tool("kelt_list_catalog", json{{"items", {catalog_item("a", "table", "a")}}, {"hasMore", true}});
    auto broken = kelt({"catalog", "list"});
    EXPECT_EQ(broken.exit_code, 5) << broken.describe();
    EXPECT_EQ(broken.err, "error: Kelt catalog response indicated more pages without a nextCursor\n");
    EXPECT_EQ(broken.out, "");

    // A body of the wrong shape gives status 1, while the broken paging above gives 5.
    tool("kelt_list_catalog", json{{"items", "nope"}, {"hasMore", false}});
    auto undecodable = kelt({"catalog", "list"});
    EXPECT_EQ(undecodable.exit_code, 1) << undecodable.describe();
    EXPECT_EQ(undecodable.err, "error: Failed to parse Kelt catalog list response\n");
}

TEST_F(KeltE2E, TheUntypedClientIsResolvedOncePerProcess) {
    // The version comes from the OpenAPI description, fetched once however many pages follow
    // (the description cannot be cached on disk here: the cache directory is a file).
    home.write("vellix/cache", "not a directory");
    svc.on("GET", "/openapi.json",
           Reply::json(200, R"({"components":{"parameters":{"vellixVersion":{"schema":{"enum":["2026-03-11"]}}}}})"));
    // Counts the pages served: requests 0 and 1 answer that more follow and request 2 ends the
    // listing, which makes three. The handler refers to this variable, so it must live as long as
    // requests can arrive.
    std::atomic<int> page{0};
    tool("kelt_list_catalog", [&page](const test::RecordedRequest&) {
        int n = page++;
        return Reply::json(
            200, json{{"items", json::array()}, {"hasMore", n < 2}, {"nextCursor", "c" + std::to_string(n)}}.dump());
    });
    auto e = kenv();
    // With no version in the environment the program has to look one up, and the next line sends
    // that lookup to the fake service.
    e.erase("VELLIX_API_VERSION");
    e["VELLIX_API_DOCS_BASE_URL"] = svc.base_url();
    auto r = test::run_vlx({"kelt", "catalog", "list"}, e);
    record(r);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // One lookup serves all three page requests, each of which must carry the version found there.
    EXPECT_EQ(svc.requests_to("GET", "/openapi.json").size(), 1u);
    auto pages = svc.requests_to("POST", "/v1/tools/kelt_list_catalog");
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& p : pages) EXPECT_EQ(p.header("Vellix-Version"), "2026-03-11");

    // So are the polls of a wait, each on its own deadline (the pauses between them cut short).
    svc.clear_requests();
    test::cut_sleeps(e);
    std::atomic<int> polls{0};
    tool("kelt_get_job", [&polls](const test::RecordedRequest&) {
        // The first poll answers running and the second succeeded, so the wait takes exactly two
        // requests.
        bool done = ++polls >= 2;
        return Reply::json(200, json{{"id", "j1"},
                                     {"kind", "table_index"},
                                     {"status", done ? "succeeded" : "running"},
                                     {"createdAt", "2026-01-01T00:00:00Z"}}
                                    .dump());
    });
    auto wait = test::run_vlx({"kelt", "jobs", "wait", "j1", "--timeout", "20"}, e);
    record(wait);
    ASSERT_EQ(wait.exit_code, 0) << wait.describe();
    // This is a new process with an empty record of requests, so it looks the version up again,
    // but once and not for each poll.
    EXPECT_EQ(svc.requests_to("GET", "/openapi.json").size(), 1u);
    auto job_polls = svc.requests_to("POST", "/v1/tools/kelt_get_job");
    ASSERT_EQ(job_polls.size(), 2u);
    for (const auto& p : job_polls) EXPECT_EQ(p.header("Vellix-Version"), "2026-03-11");
}

TEST_F(KeltE2E, ShellCompletionOffersWhatListingsCached) {
    tool("kelt_list_tables",
         json{{"tables", {table_summary("t-1", "orders", 1), table_summary("u-2", "x", 2)}}, {"hasMore", false}});
    tool("kelt_list_catalog",
         json{{"items", {catalog_item("v-1", "view", "daily"), catalog_item("t-1", "table", "orders")}},
              {"hasMore", false}});
    tool("kelt_get_table_schema", [](const test::RecordedRequest&) { return Reply::json(200, kSchema); });
    // These three runs fill the caches that completion reads: the tables, the catalog and the
    // related collections. They must succeed first, otherwise the empty results expected below
    // would prove nothing.
    ASSERT_EQ(kelt({"tables", "list"}).exit_code, 0);
    ASSERT_EQ(kelt({"catalog"}).exit_code, 0);
    ASSERT_EQ(kelt({"tables", "get", "t1"}).exit_code, 0);

    // Takes the whole environment, so that a case can leave out the workspace.
    auto complete = [&](std::vector<std::string> words, std::map<std::string, std::string> e) {
        RunOptions o;
        o.args = {"--", "vlx", "kelt"};
        o.args.insert(o.args.end(), words.begin(), words.end());
        o.env = std::move(e);
        o.env["COMPLETE"] = "fish";
        auto r = test::run(o);
        record(r);
        return r.out;
    };
    // The prefix is matched against ids: t-1 fits and u-2 does not. The title serves only as the
    // description.
    EXPECT_EQ(complete({"tables", "get", "t"}, kenv()), "t-1\tTitle orders\n");
    // A view is offered under its name and under its id, with the same description. The cached
    // table t-1 is left out, because this command takes views.
    EXPECT_EQ(complete({"views", "delete", ""}, kenv()),
              "daily\tview \xe2\x80\x94 T daily\nv-1\tview \xe2\x80\x94 T daily\n");
    // The id comes from the relation column that `tables get` saw earlier, matched by its first
    // two characters.
    EXPECT_EQ(complete({"columns", "create", "t-1", "--related-collection-id", "6f"}, kenv()),
              "6f9619ff-8b86-d011-b42d-00cf4fc964ff\n");
    // Another environment on the command line is another cache: nothing for the catalog there.
    EXPECT_EQ(complete({"--env", "dev", "views", "get", ""}, kenv()), "");
    // The cache file names contain the workspace id, so without one there is no file to look in
    // and nothing is offered, even though the tables were cached.
    auto no_workspace = kenv();
    no_workspace.erase("VELLIX_WORKSPACE_ID");
    EXPECT_EQ(complete({"tables", "get", ""}, no_workspace), "");
}

}  // namespace
}  // namespace vlx
