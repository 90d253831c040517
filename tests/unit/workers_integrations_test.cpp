// Pieces of the worker integration commands: usage figures and table, webhook
// URL selection and its JSON and debug forms, the databases table and the
// instance-bindings parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/databases/databases.h"
#include "commands/workers/instance_bindings.h"
#include "commands/workers/oauth/oauth.h"
#include "commands/workers/usage.h"
#include "commands/workers/webhooks/webhooks.h"
#include "rpc/client.h"

namespace vlx {
namespace {

using namespace workers;
using namespace workers::databases;
using namespace workers::webhooks;

namespace fs = std::filesystem;

// Space "ws-1" and the 30-day window are fixed here, so they turn up in each expected text below.
// Durations and byte counts are left alone; a test that wants them sets them afterwards.
GetWorkerUsageResponse usage_of(std::string id, std::string name, double credits, std::uint64_t runs) {
    GetWorkerUsageResponse u;
    u.worker.worker_id = std::move(id);
    u.worker.name = std::move(name);
    u.worker.space_id = "ws-1";
    u.days = 30;
    u.usage.credits = credits;
    u.usage.sandbox_count = runs;
    return u;
}

TEST(WorkersUsage, CreditsAndMegabytes) {
    struct Case {
        double credits;
        const char* text;
    };
    // A whole amount prints without decimals and a fractional one with exactly two: 2.0 gives "2",
    // 0.5 gives "0.50" and 3.14159 is cut to "3.14". Large amounts get no thousands separators.
    for (const Case& c : {Case{12.0, "12"}, Case{2.0, "2"}, Case{0.0, "0"}, Case{0.5, "0.50"}, Case{0.1, "0.10"},
                          Case{3.14159, "3.14"}, Case{1234567.891, "1234567.89"}}) {
        EXPECT_EQ(usage_credits_text(c.credits), c.text) << c.credits;
    }
    EXPECT_EQ(usage_megabytes(0), "0.00 MB");
    // 1572864 / (1024 * 1024) = 1.5, so a megabyte counts as 1048576 bytes here, and two decimals
    // are kept even for zero.
    EXPECT_EQ(usage_megabytes(1572864), "1.50 MB");
}

TEST(WorkersUsage, DetailBlockAndPlainLine) {
    // The name holds a raw escape byte because the two outputs treat it differently. The detail
    // block replaces that byte with U+FFFD (EF BF BD) and leaves "[31m" as ordinary text, while
    // the tab-separated line passes the byte through unchanged.
    GetWorkerUsageResponse u = usage_of("w-1", "Sync\x1b[31m", 2.0, 7);
    u.usage.active_cpu_duration_ms = 1500;
    u.usage.duration_ms = 9000;
    u.usage.network_ingress_bytes = 1048576;
    EXPECT_EQ(usage_details(u),
              "ID                           w-1\n"
              "Name                         Sync\xEF\xBF\xBD[31m\n"
              "Space ID                     ws-1\n"
              "Window                       Last 30 days\n"
              "Estimated preview credits    2\n"
              "Executions                   7\n"
              "Active CPU duration          1500 ms\n"
              "Wall duration                9000 ms\n"
              "Network transfer             1.00 MB in / 0.00 MB out\n");
    // The plain form has no header and no units: ID, name, space, credits, executions and days, so
    // the window is a bare 30 at the end.
    EXPECT_EQ(usage_plain_lines({u}), "w-1\tSync\x1b[31m\tws-1\t2\t7\t30\n");
}

TEST(WorkersUsage, TableRightAlignsTheCountsAndWidensForLongCells) {
    // Each column is as wide as its longest cell or header, with two spaces between columns. "A
    // much longer name" has 18 characters, so the credits column starts 20 characters after NAME
    // does, and the counts line up on their right edge.
    std::string table = usage_table({usage_of("w-1", "A much longer name", 2.0, 7), usage_of("w-2", "B", 0.5, 12345)});
    EXPECT_EQ(table,
              "ID   NAME                EST. CREDITS  EXECUTIONS  WINDOW\n"
              "w-1  A much longer name             2           7  30d\n"
              "w-2  B                           0.50       12345  30d\n");
    // A credits text wider than its header widens the column for every row.
    table = usage_table({usage_of("w-1", "A", 12345678901234.5, 1), usage_of("w-2", "B", 1.0, 2)});
    // "12345678901234.50" has 17 characters against 12 for "EST. CREDITS", so the header and the
    // "1" of the second row both move right to the new edge.
    EXPECT_EQ(table,
              "ID   NAME       EST. CREDITS  EXECUTIONS  WINDOW\n"
              "w-1  A     12345678901234.50           1  30d\n"
              "w-2  B                     1           2  30d\n");
}

// State stays unset unless unique IDs are passed, so a test can build a webhook with URLs only,
// with IDs only or with neither.
Capability capability(std::string tag, std::string key, std::vector<std::string> urls = {},
                      std::optional<std::vector<std::string>> unique_ids = std::nullopt) {
    Capability c;
    c.tag = std::move(tag);
    c.key = std::move(key);
    c.webhook_urls = std::move(urls);
    if (unique_ids) {
        c.state = CapabilityState{};
        c.state->unique_webhook_ids = std::move(unique_ids);
    }
    return c;
}

TEST(WorkersWebhooks, FilledUrlsPickTheFirstAndSkipOtherKinds) {
    // One capability for each path: a "sync" one whose URL must be ignored, a webhook with nothing
    // to offer, one that has only unique IDs, and one that already has URLs, which filling must
    // leave as they are.
    std::vector<Capability> caps = {capability("sync", "s1", {"https://x/s"}),
                                    capability("webhook", "empty"),
                                    capability("webhook", "hook", {}, std::vector<std::string>{"u1", "u2"}),
                                    capability("webhook", "given", {"https://given/1", "https://given/2"})};
    // Filling has to come before the lookup, which reads the URLs stored in the capabilities. Each
    // unique ID yields one URL of the form base/webhooks/worker/space/worker/ID/key, and both
    // trailing slashes of the base are dropped first.
    fill_webhook_urls(caps, std::string("https://hooks.example//"), "ws-1", "w-1");
    auto entries = webhook_capability_urls(caps);
    // "sync" falls out by its tag and "empty" for lack of a URL, which leaves "hook" and "given"
    // in their input order, each with its first URL.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].capability->key, "hook");
    EXPECT_EQ(entries[0].url, "https://hooks.example/webhooks/worker/ws-1/w-1/u1/hook");
    EXPECT_EQ(entries[1].url, "https://given/1");

    // Unlike the lookup, the debug text also lists a webhook without URLs, as "0 entries". Index 0
    // is marked as the picked one, and the unique ID line appears just for the capability that has
    // such IDs.
    EXPECT_EQ(webhook_debug_lines(caps).bytes(),
              "[debug] capability empty webhookUrls (0 entries):\n"
              "[debug] capability hook webhookUrls (2 entries):\n"
              "[debug]   [0] https://hooks.example/webhooks/worker/ws-1/w-1/u1/hook <- picked by webhook_url()\n"
              "[debug]   [1] https://hooks.example/webhooks/worker/ws-1/w-1/u2/hook\n"
              "[debug]   uniqueWebhookIds: [\"u1\", \"u2\"]\n"
              "[debug] capability given webhookUrls (2 entries):\n"
              "[debug]   [0] https://given/1 <- picked by webhook_url()\n"
              "[debug]   [1] https://given/2\n");

    // Without a base URL nothing is filled.
    std::vector<Capability> unfilled = {capability("webhook", "hook", {}, std::vector<std::string>{"u1"})};
    // Unique IDs alone can't make a URL, so without a base the webhook stays empty and the lookup
    // drops it.
    fill_webhook_urls(unfilled, std::nullopt, "ws-1", "w-1");
    EXPECT_TRUE(webhook_capability_urls(unfilled).empty());
}

TEST(WorkersWebhooks, ListJsonHasTheNameOnlyWhenKnown) {
    std::vector<Capability> caps = {capability("webhook", "hook", {"https://h/1"})};
    auto entries = webhook_capability_urls(caps);
    // Both sides are compared as parsed JSON, so the key order and line break in the expected text
    // don't matter.
    nlohmann::json named = webhook_list_json(entries, "w-1", std::string("Mail"), "ws-1");
    EXPECT_EQ(named, nlohmann::json::parse(R"([{"key":"hook","url":"https://h/1","worker_id":"w-1",
                                               "worker_name":"Mail","workspace_id":"ws-1"}])"));
    nlohmann::json unnamed = webhook_list_json(entries, "w-1", std::nullopt, "ws-1");
    // An unknown name leaves the key out altogether; a null value would still count as contained
    // and fail here.
    EXPECT_FALSE(unnamed.at(0).contains("worker_name"));
    // An empty list must come out as [] and not as null, which is what a default-constructed json
    // value would be.
    EXPECT_EQ(webhook_list_json({}, "w-1", std::nullopt, "ws-1"), nlohmann::json::array());
}

TEST(WorkersOauth, CallbackUrlDropsEveryTrailingSlash) {
    EXPECT_EQ(workers::oauth::callback_url("https://app.example"), "https://app.example/workers/oauth/callback");
    // Two slashes are used because stripping a single one would still pass with one slash but
    // leave a double slash in this path.
    EXPECT_EQ(workers::oauth::callback_url("https://app.example//"), "https://app.example/workers/oauth/callback");
}

TEST(WorkersDatabases, TableTypeWidthAndUnboundRows) {
    // The declaration without a data source ID is the unbound one: the table shows "(not
    // attached)" for it, while a bound one gets a link built from the base URL and its ID.
    DatabaseDeclaration managed{"k", DatabaseDeclarationType::Managed, std::nullopt, std::nullopt};
    DatabaseDeclaration attached{"orders", DatabaseDeclarationType::Attached, "id", "ds-1"};
    EXPECT_EQ(table({managed}, "https://app.example"),
              "KEY  TYPE     DATABASE\n"
              "k    managed  (not attached)\n");
    // Adding the second row widens both columns: "orders" takes KEY from 3 to 6 characters and
    // "attached" takes TYPE from 7 to 8.
    EXPECT_EQ(table({managed, attached}, "https://app.example"),
              "KEY     TYPE      DATABASE\n"
              "k       managed   (not attached)\n"
              "orders  attached  https://app.example/ds/ds-1\n");
    // The unbound row keeps its last tab with an empty field behind it, so both rows split into
    // three fields. This form gives the bare ID instead of the link.
    EXPECT_EQ(workers::databases::plain_lines({managed, attached}), "k\tmanaged\t\norders\tattached\tds-1\n");
    // This is a text comparison, so the order and spelling of the keys are part of what is
    // checked.
    EXPECT_EQ(json::serialize(DetachedDatabaseOutput{"k", "ds-1", false}).value(),
              R"({"databaseKey":"k","collectionId":"ds-1","released":false})");
    // The refusal arrives as an error with its own hint. It names the database key but not the
    // worker.
    auto refusal = workers::databases::confirm_detach("k", "w-1", false);
    ASSERT_FALSE(refusal);
    EXPECT_EQ(refusal.error().message(), "Detaching database 'k' requires confirmation.");
    EXPECT_EQ(refusal.error().hint().value_or(""),
              "Use --yes to detach without confirmation in a non-interactive environment.");
}

// ---------------------------------------------------------------------------
// Instance bindings

constexpr const char* kCompact = "0123456789ABCDEF0123456789ABCDEF";
// The same ID as kCompact in lowercase with hyphens at 8-4-4-4-12. Tests feed in the compact form
// and expect this one back, which shows that the parser normalizes case and hyphens.
constexpr const char* kCanonical = "01234567-89ab-cdef-0123-456789abcdef";

TEST(InstanceBindings, AcceptedInputs) {
    // An empty array is valid input: parsing succeeds and yields no bindings, so success alone
    // doesn't mean there is something to bind.
    auto empty = parse_instance_bindings("[]");
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_TRUE(empty->empty());

    // Spaces are treated differently in the two fields. " tasks " keeps its spaces and so doesn't
    // clash with "tasks", whereas the spaces around the ID are trimmed before it is checked.
    auto parsed = parse_instance_bindings(
        std::string(R"([{"key":"tasks","data_source_id":")") + kCompact +
        R"(","property_ids_by_key":{"title":"p1"}},{"key":" tasks ","data_source_id":" )" + kCanonical + R"( "}])");
    ASSERT_TRUE(parsed) << parsed.error().message();
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].data_source_id, kCanonical);
    EXPECT_EQ((*parsed)[0].property_ids_by_key->at("title"), "p1");
    EXPECT_EQ((*parsed)[1].key, " tasks ");
    EXPECT_EQ((*parsed)[1].data_source_id, kCanonical);
}

TEST(InstanceBindings, Refusals) {
    // A bare object rather than an array, so it is refused by itself and becomes valid once
    // wrapped in brackets.
    const std::string good = std::string(R"({"key":"a","data_source_id":")") + kCanonical + "\"}";
    struct Case {
        std::string text;
        CliError::Kind kind;
        std::string message;
    };
    // Broken syntax and a wrong shape, such as a missing field or text after the array, share this
    // message and the Json kind. Broken key or ID rules are of kind Other.
    const std::string invalid_json = "Invalid --bindings JSON. Expected an array of data-source bindings";
    const std::string unique = "Binding keys must be nonempty and unique.";
    // A key of spaces counts as empty although spaces in other keys are kept. The all-zero ID is
    // refused in both spellings, and so is a link that merely contains a good ID.
    std::vector<Case> cases = {
        {"", CliError::Kind::Json, invalid_json},
        {good, CliError::Kind::Json, invalid_json},
        {"[" + good + "] x", CliError::Kind::Json, invalid_json},
        {R"([{"key":"a"}])", CliError::Kind::Json, invalid_json},
        {"[" + good + "," + good + "]", CliError::Kind::Other, unique},
        {std::string(R"([{"key":"  ","data_source_id":")") + kCanonical + "\"}]", CliError::Kind::Other, unique},
        {R"([{"key":"k","data_source_id":"00000000000000000000000000000000"}])", CliError::Kind::Other,
         "Invalid data_source_id for binding `k`."},
        {R"([{"key":"k","data_source_id":"00000000-0000-0000-0000-000000000000"}])", CliError::Kind::Other,
         "Invalid data_source_id for binding `k`."},
        {std::string(R"([{"key":"k","data_source_id":"https://app.vellix.com/db-)") + kCompact + "\"}]",
         CliError::Kind::Other, "Invalid data_source_id for binding `k`."},
        // The checks run in array order: the repeated key comes before the bad ID.
        {"[" + good + "," + good + R"(,{"key":"z","data_source_id":"nope"}])", CliError::Kind::Other, unique},
        {"@", CliError::Kind::Other, "`--bindings @` is missing a file path."},
        {"@/nonexistent/bindings.json", CliError::Kind::Io, "Failed to read bindings from /nonexistent/bindings.json"},
    };
    for (const Case& c : cases) {
        // The error is read only after the assertion below has confirmed a refusal; the input is
        // printed so that a failing row can be found.
        auto r = parse_instance_bindings(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().kind(), c.kind) << c.text;
        EXPECT_EQ(r.error().message(), c.message) << c.text;
    }
    auto bad_id = parse_instance_bindings(R"([{"key":"k","data_source_id":"x"}])");
    EXPECT_EQ(bad_id.error().hint().value_or(""),
              "Use a data source UUID. Run `vlx datasources resolve <database-id>` if you have a database ID.");
    EXPECT_EQ(parse_instance_bindings("@").error().hint().value_or(""),
              "Use `--bindings @bindings.json` or pass a JSON array.");
}

TEST(InstanceBindings, ReadsAFileNamedAfterTheAt) {
    // The process ID keeps test processes running at the same time from using each other's file.
    fs::path file = fs::temp_directory_path() / ("vlx-bindings-" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary that is destroyed at the end of this statement, so the text is
    // flushed and the file closed before the parser opens it.
    std::ofstream(file) << R"([{"key":"k","data_source_id":")" << kCompact << "\"}]";
    auto parsed = parse_instance_bindings("@" + file.string());
    // Removal comes before the assertion, which would leave the test on failure and keep the file
    // behind.
    fs::remove(file);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(parsed->at(0).data_source_id, kCanonical);
}

}  // namespace
}  // namespace vlx
