// The Kelt tool runner over a fake service: the request it sends, the limits of its client, the
// size cap of an answer, and the tool and input object each typed tool function sends.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "commands/shared/kelt/tools.h"
#include "support/fake_service.h"
#include "support/temp_home.h"
#include "unit/scoped_env.h"

namespace vlx::shared::kelt {
namespace {

using test::Reply;

// Checks that the Kelt tool functions post the right JSON to the right tool path, and that a
// caller sees the right error when an answer is too large or does not decode. The fixture points
// the environment at a fake service and a temporary home, so each client a test builds talks to
// that service. A test registers a reply first, then calls a tool function, then reads the
// recorded requests or the returned error. The last test needs none of this and times the wait
// between polls against the real clock.
class KeltRunTool : public ::testing::Test {
protected:
    // The base URL is known only once the fake service exists, so the environment is filled here
    // and not by the test bodies, each of which must build its client afterwards.
    void SetUp() override {
        env_.set("VELLIX_HOME", home_.vellix_home().string())
            .set("VELLIX_API_TOKEN", "tok")
            .set("VELLIX_API_VERSION", "2025-09-03")
            .set("VELLIX_API_BASE_URL", svc_.base_url());
    }
    // Members are destroyed in reverse order: env_ goes first, while the service and the home its
    // values point to still exist. Keep it declared last.
    test::FakeService svc_;
    test::TempHome home_;
    test::ScopedEnv env_;
};

TEST_F(KeltRunTool, SendsTheSortedInput) {
    // The context is a temporary that ends with this statement, so the client has to remain usable
    // without it.
    auto client = CommandContext{}.public_api(std::string("2025-09-03"));
    ASSERT_TRUE(client) << client.error().message();

    // The leading space and the trailing newline are deliberate: the answer must still decode with
    // white space around the JSON value.
    svc_.on("POST", "/v1/tools/kelt_demo", Reply::json(200, " {\"ok\":true}\n"));
    // nlohmann::json keeps object members in a sorted map, so tableId, though inserted first, is
    // written after request.
    nlohmann::json input = nlohmann::json::object();
    input["tableId"] = "t";
    input["request"] = {{"limit", 5}};
    // Sending and decoding are two steps: this returns the raw body text, and decode_text_body
    // parses it, taking the message to use on failure.
    auto body = shared::kelt::call_tool_body(client->client, "kelt_demo", input);
    ASSERT_TRUE(body) << body.error().message();
    auto value = shared::kelt::decode_text_body<nlohmann::json>(*body, "Failed to parse demo");
    ASSERT_TRUE(value) << value.error().message();
    EXPECT_EQ(*value, (nlohmann::json{{"ok", true}}));
    auto sent = svc_.requests_to("POST", "/v1/tools/kelt_demo");
    // Exactly one request: a repeated send would fail here, and an empty list must not reach
    // sent[0].
    ASSERT_EQ(sent.size(), 1u);
    // Compared as text and not as parsed JSON, so member order and the absence of spaces are part
    // of the check.
    EXPECT_EQ(sent[0].body, R"({"request":{"limit":5},"tableId":"t"})");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
}

TEST_F(KeltRunTool, RefusesAnAnswerLargerThanTheCap) {
    auto client = CommandContext{}.public_api(std::string("2026-01-01"));
    ASSERT_TRUE(client);
    // One bracket, 4096 spaces and the two characters "1]" make 4099 bytes of valid JSON, so size
    // is the only reason to refuse it.
    svc_.on("POST", "/v1/tools/kelt_big", Reply::json(200, "[" + std::string(4096, ' ') + "1]"));
    // The last argument is the cap in bytes: 4099 is over 1024, and the error names the cap as 1
    // KiB, not the size of the answer.
    auto small = shared::kelt::call_tool_body(client->client, "kelt_big", nlohmann::json::object(), 1024);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().headline(), "Failed to read the public API response body: the answer is larger than 1 KiB");
    EXPECT_EQ(small.error().exit_code(), 5);
    // The same answer under a cap of 8192 comes back whole, with its padding untouched, hence the
    // size of 4099 below.
    auto fits = shared::kelt::call_tool_body(client->client, "kelt_big", nlohmann::json::object(), 8192);
    ASSERT_TRUE(fits) << fits.error().message();
    EXPECT_EQ(fits->size(), 4099u);
    // The fixture sets VELLIX_API_VERSION to 2025-09-03, yet the header carries 2026-01-01: the
    // version passed to public_api wins over the environment. Request 0 is the refused call, which
    // was sent all the same.
    EXPECT_EQ(svc_.requests().at(0).header("Vellix-Version"), "2026-01-01");
}

// Each typed tool sends its input object, members in key order, to its tool; optional members
// are left out when absent (and flags when false).
TEST_F(KeltRunTool, EachToolSendsItsInputToItsTool) {
    auto client = CommandContext{}.public_api(std::string("2025-09-03"));
    ASSERT_TRUE(client) << client.error().message();
    // Some functions take this client directly and others take the scope below; the table of cases
    // covers both kinds.
    const PublicApiClient& api = client->client;
    CommandContext context;
    std::optional<std::string> version("2025-09-03");
    // Version and context are named locals declared before the scope, so they outlive it and every
    // closure that uses it.
    shared::kelt::Scope scope{version, context};
    // A deadline the clock does not reach, so the poll functions are never cut short by time in
    // this test.
    auto far = std::chrono::steady_clock::time_point::max();
    QueryRowsInput query;
    // Only the limit is set, which is why the request object in the expected bodies is just
    // {"limit":2}.
    query.limit = 2;
    // No columns or constraints are given, yet the expected schema holds both as empty arrays. An
    // empty list is not always left out: the second kelt_add_column case drops selectOptions
    // altogether.
    DesiredTable table;
    table.name = "orders";
    table.title = "Orders";
    // The values are positional, so the order of the members matters: table id, name, title, type,
    // mutability, config, options. On the wire MultiSelect becomes multi_select, the config uses
    // entity_type beside the camel-case names around it, and the option's absent third member is
    // not written.
    NewColumnInput column{"t",
                          "n",
                          "N",
                          ColumnType::MultiSelect,
                          ColumnMutability::ReadWrite,
                          ColumnConfig{ConfigEntityType::Collection, std::string("c")},
                          {{"a", "A", std::nullopt}}};

    // One call and what it must send. Wrapping the call in a closure lets functions with different
    // parameters and results share one loop.
    struct Case {
        std::string tool;
        // The closures capture by reference and run only in the loop below, so the locals they use
        // must stay alive and unchanged until then.
        std::function<void()> call;
        // The exact body text, compared byte for byte.
        std::string body;
    };
    // A tool appears more than once where its optional members or a poll variant need their own
    // case. Polls share the tool of the plain call: poll_job posts to kelt_get_job. The trigger of
    // kelt_sync_data_source is an exception among the flags: it is sent even when false, and that
    // is what sets the poll apart from the call that starts a sync.
    const Case cases[] = {
        {"kelt_list_tables", [&] { (void)shared::kelt::list_tables(api, {}); }, "{}"},
        {"kelt_list_tables", [&] { (void)shared::kelt::list_tables(api, {"cur"}); }, R"({"cursor":"cur"})"},
        {"kelt_get_table_schema", [&] { (void)shared::kelt::get_table_schema(api, {"t"}); }, R"({"tableId":"t"})"},
        {"kelt_plan_table", [&] { (void)shared::kelt::plan_table(api, {table}); },
         R"({"table":{"name":"orders","schema":{"columns":[],"uniqueConstraints":[]},"title":"Orders"}})"},
        {"kelt_apply_table",
         [&] {
             (void)shared::kelt::apply_table(api, {"cur", "plan", table});
         },
         R"({"expectedCurrentFingerprint":"cur","planFingerprint":"plan",)"
         R"("table":{"name":"orders","schema":{"columns":[],"uniqueConstraints":[]},"title":"Orders"}})"},
        {"kelt_ensure_model_view", [&] { (void)shared::kelt::ensure_model_view(api, {"t"}); }, R"({"tableId":"t"})"},
        {"kelt_get_table_optimization_context", [&] { (void)shared::kelt::get_table_optimization_context(api, {"t"}); },
         R"({"tableId":"t"})"},
        {"kelt_get_view", [&] { (void)shared::kelt::get_view(api, {"v"}); }, R"({"viewId":"v"})"},
        {"kelt_query_rows",
         [&] {
             (void)shared::kelt::query_rows(api, {query, "t"});
         },
         R"({"request":{"limit":2},"tableId":"t"})"},
        {"kelt_query_view_rows",
         [&] {
             (void)shared::kelt::query_view_rows(api, {query, "v"});
         },
         R"({"request":{"limit":2},"viewId":"v"})"},
        {"kelt_add_column", [&] { (void)shared::kelt::add_column(api, column); },
         R"({"columnType":"multi_select","config":{"entity_type":"collection","id":"c"},"mutability":"read_write",)"
         R"("name":"n","selectOptions":[{"name":"a","title":"A"}],"tableId":"t","title":"N"})"},
        {"kelt_add_column",
         [&] {
             (void)shared::kelt::add_column(
                 api, {"t", "n", "N", ColumnType::Text, ColumnMutability::ReadOnly, std::nullopt, {}});
         },
         R"({"columnType":"text","mutability":"read_only","name":"n","tableId":"t","title":"N"})"},
        {"kelt_update_column_title",
         [&] {
             (void)shared::kelt::update_column_title(api, {"t", "c", "T"});
         },
         R"({"columnId":"c","tableId":"t","title":"T"})"},
        {"kelt_remove_column",
         [&] {
             (void)shared::kelt::remove_column(api, {"t", "c"});
         },
         R"({"columnId":"c","tableId":"t"})"},
        {"kelt_get_column_optimization",
         [&] {
             (void)shared::kelt::get_column_optimization(api, {"t", "c"});
         },
         R"({"columnId":"c","tableId":"t"})"},
        {"kelt_optimize_column",
         [&] {
             (void)shared::kelt::optimize_column(api, {"t", "c"});
         },
         R"({"columnId":"c","tableId":"t"})"},
        {"kelt_unoptimize_column",
         [&] {
             (void)shared::kelt::unoptimize_column(api, {"t", "c"});
         },
         R"({"columnId":"c","tableId":"t"})"},
        {"kelt_apply_rows", [&] { (void)shared::kelt::apply_rows(api, R"({"operations":[]})"); },
         R"({"operations":[]})"},
        {"kelt_list_catalog", [&] { (void)shared::kelt::list_catalog(scope, {}); }, "{}"},
        {"kelt_list_catalog",
         [&] {
             (void)shared::kelt::list_catalog(scope, {{"table", "view"}, true, "cur"});
         },
         R"({"cursor":"cur","includeArchived":true,"kinds":["table","view"]})"},
        {"kelt_list_jobs", [&] { (void)shared::kelt::list_jobs(scope, {}); }, "{}"},
        {"kelt_list_jobs",
         [&] {
             (void)shared::kelt::list_jobs(scope, {{"failed"}, {"sync"}, 7});
         },
         R"({"kinds":["sync"],"limit":7,"statuses":["failed"]})"},
        {"kelt_get_job", [&] { (void)shared::kelt::get_job(scope, {"j"}); }, R"({"jobId":"j"})"},
        {"kelt_get_job", [&] { (void)shared::kelt::poll_job(scope, {"j"}, far); }, R"({"jobId":"j"})"},
        {"kelt_get_sql_view", [&] { (void)shared::kelt::get_sql_view(scope, {"v"}); }, R"({"idOrName":"v"})"},
        {"kelt_plan_sql_view",
         [&] {
             (void)shared::kelt::plan_sql_view(scope, {"v", "select 1", std::nullopt, std::nullopt, false});
         },
         R"({"name":"v","sql":"select 1"})"},
        {"kelt_apply_sql_view",
         [&] {
             (void)shared::kelt::apply_sql_view(scope, {"v", "select 1", "T", "D", true});
         },
         R"({"allowBreaking":true,"description":"D","name":"v","sql":"select 1","title":"T"})"},
        {"kelt_delete_sql_view", [&] { (void)shared::kelt::delete_sql_view(scope, {"v"}); }, R"({"idOrName":"v"})"},
        {"kelt_sql_query",
         [&] {
             (void)shared::kelt::sql_query(scope, {"select 1", std::nullopt});
         },
         R"({"sql":"select 1"})"},
        {"kelt_sql_query",
         [&] {
             (void)shared::kelt::sql_query(scope, {"select 1", 5000});
         },
         R"({"sql":"select 1","timeoutMs":5000})"},
        {"kelt_provision_cluster", [&] { (void)shared::kelt::provision_cluster(scope, {}); }, "{}"},
        {"kelt_provision_cluster", [&] { (void)shared::kelt::provision_cluster(scope, {"VLX_20"}); },
         R"({"size":"VLX_20"})"},
        {"kelt_get_cluster_status", [&] { (void)shared::kelt::get_cluster_status(scope); }, "{}"},
        {"kelt_get_cluster_status", [&] { (void)shared::kelt::poll_cluster_status(scope, far); }, "{}"},
        {"kelt_list_cluster_sizes", [&] { (void)shared::kelt::list_cluster_sizes(scope); }, "{}"},
        {"kelt_get_column_optimization",
         [&] {
             (void)shared::kelt::poll_column_optimization(scope, {"t", "c"}, far);
         },
         R"({"columnId":"c","tableId":"t"})"},
        {"kelt_sync_data_source",
         [&] {
             (void)shared::kelt::sync_data_source(scope, {"d", true});
         },
         R"({"data_source_id":"d","trigger":true})"},
        {"kelt_sync_data_source", [&] { (void)shared::kelt::poll_data_source_sync(scope, {"d"}, far); },
         R"({"data_source_id":"d","trigger":false})"},
        {"kelt_detach_data_source", [&] { (void)shared::kelt::detach_data_source(scope, {"d"}); },
         R"({"data_source_id":"d"})"},
        {"get_data_source_subsets", [&] { (void)shared::kelt::get_data_source_subsets(scope, {"d"}); },
         R"({"data_source_id":"d"})"},
        {"create_database_from_kelt_table",
         [&] {
             (void)shared::kelt::create_database_from_kelt_table(scope, {"p", "t", std::nullopt});
         },
         R"({"parent_page_id":"p","table_id":"t"})"},
        {"create_database_from_kelt_table",
         [&] {
             (void)shared::kelt::create_database_from_kelt_table(scope, {"p", "t", "k"});
         },
         R"({"idempotency_key":"k","parent_page_id":"p","table_id":"t"})"},
    };
    // One pattern answers every tool. The closures discard their results, so it does not matter
    // whether {} fits the record a function expects.
    svc_.on_regex("POST", "/v1/tools/.*", Reply::json(200, "{}"));
    for (const Case& c : cases) {
        // The body is part of the trace because the tool name alone does not identify a case.
        SCOPED_TRACE(c.tool + " " + c.body);
        // Drops what the previous case sent, so the count and sent[0] below belong to this case
        // alone.
        svc_.clear_requests();
        c.call();
        auto sent = svc_.requests();
        // Also holds the poll functions to one request per call. A failure ends the whole test, so
        // later cases do not run.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].target, "/v1/tools/" + c.tool);
        EXPECT_EQ(sent[0].body, c.body);
    }
}

// An answer that does not fit its record: a ResponseParse error on a command's own client, a
// Json error (exit status 1) on the shared client; polls report as their tool's calls do.
TEST_F(KeltRunTool, AnUndecodableAnswerIsReportedAsItsClientReportsIt) {
    auto client = CommandContext{}.public_api(std::string("2025-09-03"));
    ASSERT_TRUE(client) << client.error().message();
    CommandContext context;
    std::optional<std::string> version("2025-09-03");
    shared::kelt::Scope scope{version, context};
    auto far = std::chrono::steady_clock::time_point::max();
    // Valid JSON whose shape is wrong for all four calls below, so the failures come from decoding
    // into a record and not from the syntax.
    svc_.on_regex("POST", "/v1/tools/.*", Reply::json(200, R"({"jobs":"no","status":7,"ready":"no"})"));

    auto schema = shared::kelt::get_table_schema(client->client, {"t"});
    ASSERT_FALSE(schema);
    EXPECT_EQ(schema.error().message(), "Failed to parse Kelt table schema");
    EXPECT_EQ(schema.error().exit_code(), 5);
    // Same answer as above but through the scope: the exit status is 1 here, against 5 for the
    // schema.
    auto job = shared::kelt::get_job(scope, {"j"});
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error().message(), "Failed to parse Kelt job response");
    EXPECT_EQ(job.error().exit_code(), 1);
    // The decoding error has to end the poll: with this deadline, polling again on a bad answer
    // would go on without limit.
    auto status = shared::kelt::poll_cluster_status(scope, far);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "Failed to parse Kelt cluster status response");
    EXPECT_EQ(status.error().exit_code(), 1);
    // Taking a scope does not by itself decide the status: this poll exits with 5, like the schema
    // call, while the job and the cluster status exit with 1.
    auto optimization = shared::kelt::poll_column_optimization(scope, {"t", "c"}, far);
    ASSERT_FALSE(optimization);
    EXPECT_EQ(optimization.error().message(), "Failed to parse Kelt column optimization");
    EXPECT_EQ(optimization.error().exit_code(), 5);

    // Registered for the same pattern, this reply has to take over from the one above for the next
    // call.
    svc_.on_regex("POST", "/v1/tools/.*", Reply::json(200, "not json"));
    auto sizes = shared::kelt::list_cluster_sizes(scope);
    ASSERT_FALSE(sizes);
    // Text that is not JSON fails before any record is involved, so the message is general, and
    // the status is 5 even though the call goes through the scope.
    EXPECT_EQ(sizes.error().message(), "Failed to parse the tool result");
    EXPECT_EQ(sizes.error().exit_code(), 5);
}

// The return value tells a polling loop whether to go on: true after a full interval, false once
// the deadline has cut in.
TEST(KeltPollSleep, TheDeadlineCutsTheSleep) {
    using namespace std::chrono;
    // A deadline before the interval ends: slept until the deadline, then no further poll.
    auto started = steady_clock::now();
    // The interval is 10 s and the deadline 100 ms away, so the call must return after about 100
    // ms.
    EXPECT_FALSE(shared::kelt::sleep_until_next_poll(seconds(10), started + milliseconds(100)));
    auto took = steady_clock::now() - started;
    // The deadline was computed from the same reading of the clock, so the lower bound is exact.
    EXPECT_GE(took, milliseconds(100));
    // A loose upper bound leaves room for a slow machine, yet stays well below the 10 s a full
    // interval would take.
    EXPECT_LT(took, seconds(5));
    // A deadline already passed: no sleep at all.
    EXPECT_FALSE(shared::kelt::sleep_until_next_poll(seconds(10), steady_clock::now() - milliseconds(1)));
    // A far deadline: the whole interval, then the next poll.
    started = steady_clock::now();
    EXPECT_TRUE(shared::kelt::sleep_until_next_poll(milliseconds(50), steady_clock::time_point::max()));
    // Only a lower bound, since a sleep may overrun by any amount on a busy machine.
    EXPECT_GE(steady_clock::now() - started, milliseconds(50));
    // The deadline of an enormous wait is the clock's end, never an overflow into the past.
    EXPECT_EQ(shared::kelt::deadline_after(std::numeric_limits<std::uint64_t>::max()), steady_clock::time_point::max());
}

}  // namespace
}  // namespace vlx::shared::kelt
