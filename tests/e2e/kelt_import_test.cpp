// `vlx kelt rows import` against the fake service: batches, mapping and value errors with their
// exit codes, the dry run, retries, and no copy of the CSV left behind in the temporary
// directory on any way out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/signin_fixture.h"

namespace vlx {
namespace {

using nlohmann::json;
using test::Reply;
using test::RunResult;

constexpr const char* kWorkspace = "0f8fad5b-d9cb-469f-a165-70867728950e";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One unique constraint over c1 makes order_id the key of each upsert, while amount and placed
// travel in `values`. All three columns are active and read_write.
json schema() {
    auto col = [](std::string id, std::string name, std::string title, std::string type) {
        return json{{"id", id},
                    {"name", name},
                    {"title", title},
                    {"physicalName", name},
                    {"type", type},
                    {"config", json::object()},
                    {"mutability", "read_write"},
                    {"status", "active"},
                    {"selectOptions", json::array()}};
    };
    // The extra brace level around the constraint makes `uniqueConstraints` an array holding one
    // object. With one level fewer it would be the object itself.
    return {{"table",
             {{"id", "T1"}, {"name", "orders"}, {"title", "Orders"}, {"physicalName", "orders"}, {"status", "active"}}},
            {"columns",
             {col("c1", "order_id", "Order ID", "text"), col("c2", "amount", "Amount", "number"),
              col("c3", "placed", "Placed", "date")}},
            {"uniqueConstraints", {{{"id", "u1"}, {"columnIds", {"c1"}}, {"status", "active"}}}}};
}

class KeltImportE2E : public test::SignInE2E {
protected:
    // Runs after the base fixture is constructed, so `home` is ready to be asked for its root.
    // This only computes the path; SetUp creates the directory.
    std::filesystem::path tmp = home.root() / "tmp";

    void SetUp() override {
        std::filesystem::create_directories(tmp);
        svc.on("POST", "/v1/tools/kelt_get_table_schema", Reply::json(200, schema().dump()));
    }
    // Starts from the base environment and overrides it. TMPDIR points at this test's own
    // directory, so whatever the command leaves there is visible to tmp_empty(), and NO_COLOR
    // keeps the messages plain enough for substring checks.
    std::map<std::string, std::string> kenv() const {
        auto e = env();
        e["VELLIX_CLI_EXPERIMENTS"] = "kelt";
        e["VELLIX_API_TOKEN"] = test::kToken;
        e["VELLIX_WORKSPACE_ID"] = kWorkspace;
        e["NO_COLOR"] = "1";
        e["TMPDIR"] = tmp.string();
        // The second value is the batch size the tests count on: five rows go out as 2 + 2 + 1,
        // six as 2 + 2 + 2.
        e["VLX_TEST_KELT_IMPORT_LIMITS"] = "5226496,2,0,0";  // two rows a batch, no waits
        return e;
    }
    std::string file(const std::string& name, const std::string& content) {
        home.write(name, content);
        return (home.root() / name).string();
    }
    // Prepends the fixed command words, so callers pass only the file and options. Entries in
    // `extra` are applied last and replace those of kenv() whole, not merged with them.
    RunResult import(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
        args.insert(args.begin(), {"kelt", "rows", "import", "T1"});
        auto e = kenv();
        for (auto& [k, v] : extra) e[k] = v;
        auto r = test::run_vlx(std::move(args), e);
        record(r);
        return r;
    }
    // The accepted answer for whatever batch was sent.
    static Reply accept(const test::RecordedRequest& r) {
        // The counts are taken from the request, so a batch of two gets accepted 2, upserted 2,
        // deleted 0 and a last batch of one gets 1, 1, 0. A fixed answer would fail the command's
        // check that the counts account for every operation.
        auto n = json::parse(r.body)["operations"].size();
        return Reply::json(200, json{{"accepted", n}, {"upserted", n}, {"deleted", 0}}.dump());
    }
    // Holds one entry per request, not per distinct batch: a batch that is retried appears once
    // for each attempt. Requests pile up over a test until clear_requests() is called.
    std::vector<json> batches() const {
        std::vector<json> out;
        for (const auto& r : svc.requests_to("POST", "/v1/tools/kelt_apply_rows")) out.push_back(json::parse(r.body));
        return out;
    }
    bool tmp_empty() const { return std::filesystem::is_empty(tmp); }
};

TEST_F(KeltImportE2E, ImportsInBatchesInCsvOrderWithMappingsAndFormats) {
    svc.on("POST", "/v1/tools/kelt_apply_rows", accept);
    auto mapping = file("map.json", R"({"placed":{"source":"When"}})");
    // The byte order mark has to be dropped, or the first header would not equal Ref. The hex
    // escape ends at BF because R is no hex digit. The rows cover a quoted comma, a quoted line
    // break, empty cells, an exponent and CRLF endings.
    auto csv = file("orders.csv", "\xEF\xBB\xBFRef,amount,When\r\n"
                                  "A-1,42,08/13/2026\r\n"
                                  "\"A,2\",-3.5,\r\n"
                                  "A-3,,01/02/2026\r\n"
                                  "\"A\n4\",1e3,12/31/2025\r\n"
                                  "A-5,0,02/28/2026\r\n");
    // The three columns are matched in three ways: placed through the mapping file, order_id
    // through --map, and amount by its own header. The two mapping sources add up as long as they
    // name different destinations.
    auto r = import({csv, "--mapping", mapping, "--map", "order_id=Ref", "--date-format", "placed=%m/%d/%Y"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The summary goes to stderr, which leaves stdout empty even on success.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "Imported 5 row(s) into Kelt")) << r.describe();

    auto sent = batches();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["tableId"], "T1");
    // The key column is not repeated in `values`, and 08/13/2026, read with the given format, is
    // sent as 2026-08-13.
    EXPECT_EQ(sent[0]["operations"][0], (json{{"type", "upsert"},
                                              {"key", {{"order_id", "A-1"}}},
                                              {"values", {{"amount", 42}, {"placed", "2026-08-13"}}}}));
    // An empty cell under a mapped header is sent as an explicit null, not left out.
    EXPECT_EQ(sent[0]["operations"][1]["values"], (json{{"amount", -3.5}, {"placed", nullptr}}));
    EXPECT_EQ(sent[1]["operations"][0]["values"]["amount"], nullptr);
    // The quoted line break stays inside the value, so A and 4 are one record and the file still
    // counts five rows.
    EXPECT_EQ(sent[1]["operations"][1]["key"]["order_id"], "A\n4");
    EXPECT_EQ(sent[2]["operations"].size(), 1u);
    EXPECT_EQ(sent[2]["operations"][0]["key"]["order_id"], "A-5");
    // The body is compact JSON with the keys of every object in ascending order, whatever the
    // order of the table's columns (order_id, amount, placed).
    auto raw = svc.requests_to("POST", "/v1/tools/kelt_apply_rows");
    // Compared as text because parsed JSON would hide differences: key order and spacing are lost,
    // and 42 equals 42.0.
    EXPECT_EQ(
        raw[0].body,
        R"({"operations":[{"key":{"order_id":"A-1"},"type":"upsert","values":{"amount":42,"placed":"2026-08-13"}},)"
        R"({"key":{"order_id":"A,2"},"type":"upsert","values":{"amount":-3.5,"placed":null}}],"tableId":"T1"})");
    EXPECT_EQ(
        raw[2].body,
        R"({"operations":[{"key":{"order_id":"A-5"},"type":"upsert","values":{"amount":0,"placed":"2026-02-28"}}],"tableId":"T1"})");
    EXPECT_TRUE(tmp_empty());

    // The dry run validates everything and sends nothing.
    svc.clear_requests();
    // The requests were cleared just before, so the counts below belong to this run alone.
    auto dry =
        import({csv, "--mapping", mapping, "--map", "order_id=Ref", "--date-format", "placed=%m/%d/%Y", "--dry-run"});
    ASSERT_EQ(dry.exit_code, 0) << dry.describe();
    EXPECT_TRUE(contains(dry.err, "Validated 5 CSV row(s) for import")) << dry.describe();
    EXPECT_TRUE(batches().empty());
    // A dry run still fetches the schema, since the rows are validated against its columns.
    EXPECT_EQ(svc.requests_to("POST", "/v1/tools/kelt_get_table_schema").size(), 1u);
}

TEST_F(KeltImportE2E, RefusesBadInputBeforeWritingAnything) {
    // Batches would be accepted here, so a row sent by mistake is recorded and shows up in the
    // batches() check further down.
    svc.on("POST", "/v1/tools/kelt_apply_rows", accept);
    const std::string good = "order_id,amount,placed\nA-1,1,2026-01-01\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    // Every file() call runs while this list is built, so each case needs its own file name or a
    // later one would overwrite its input. Exit code 2 covers option mistakes, 1 input that cannot
    // be opened or parsed, and 5 well-formed input that breaks an import rule. Row numbers count
    // the header as row 1. The late duplicate sits in what would be the second batch, so the whole
    // file must be checked before the first is sent.
    const std::vector<Case> cases = {
        {"format not inferred", {file("data.txt", good)}, 2, "Cannot infer the input format. Pass --input-format csv."},
        {"mapping names a destination twice",
         {file("a.csv", good), "--mapping", file("dup.json", R"({"amount":"x","amount":"y"})")},
         1,
         "Failed to parse mapping file"},
        {"map repeats the file's destination",
         {file("b.csv", good), "--mapping", file("m.json", R"({"amount":"amount"})"), "--map", "amount=amount"},
         2,
         "Destination column amount is mapped more than once."},
        {"unmapped header", {file("c.csv", "order_id,amount,extra\nA-1,1,x\n")}, 5, "Unmapped CSV headers: extra."},
        {"number beyond binary64",
         {file("d.csv", "order_id,amount\nA-1,1\nA-2,1e400\n")},
         1,
         "CSV row 3, column amount: expected a JSON number"},
        {"invalid date",
         {file("e.csv", "order_id,placed\nA-1,2026-02-30\n")},
         1,
         "CSV row 2, column placed: invalid date: input is out of range"},
        {"duplicate key late in the file",
         {file("f.csv", "order_id,amount\nA-1,1\nA-2,2\nA-3,3\nA-1,4\n")},
         5,
         "CSV row 5 duplicates an earlier unique key."},
        {"ragged record", {file("g.csv", "order_id,amount\nA-1,1\nA-2\n")}, 1, "Failed to parse CSV row 3"},
        {"empty key",
         {file("h.csv", "order_id,amount\n,1\n")},
         5,
         "CSV row 2 has an empty unique-key value for order_id."},
        {"header only", {file("i.csv", "order_id,amount\n")}, 5, "CSV contains no data rows."},
        {"missing file", {(home.root() / "absent.csv").string()}, 1, "Failed to open CSV"},
    };
    for (const auto& c : cases) {
        auto r = import(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.describe();
        EXPECT_TRUE(contains(r.err, c.message)) << c.name << "\n" << r.describe();
        EXPECT_EQ(r.out, "") << c.name;
    }

    // With room for two key hashes in memory (the rest in sorted runs of a temporary file
    // without a name): a repeated key is still found, before a bad cell further on.
    const std::map<std::string, std::string> small = {{"VLX_TEST_KELT_IMPORT_LIMITS", "5226496,2,0,0,32"}};
    std::string rows = "order_id,amount\n";
    for (int i = 0; i < 60; ++i) rows += "A-" + std::to_string(i) + "," + std::to_string(i) + "\n";
    // Key A-i stands on row i + 2, so the sixty rows end at row 61 and the second A-7 is row 62.
    // The bad amount on row 63 would give exit code 1; getting 5 shows that the duplicate is
    // reported first.
    auto repeated = import({file("j.csv", rows + "A-7,1\nA-99,x\n")}, small);
    EXPECT_EQ(repeated.exit_code, 5) << repeated.describe();
    EXPECT_TRUE(contains(repeated.err, "CSV row 62 duplicates an earlier unique key.")) << repeated.describe();
    // Nothing has been cleared in this test, so this covers every refused case above as well.
    EXPECT_TRUE(batches().empty());
    EXPECT_TRUE(tmp_empty());

    // The same sixty keys without the repeat must pass, which shows that the small limit does not
    // produce false duplicates.
    auto unique = import({file("k.csv", rows), "--dry-run"}, small);
    EXPECT_EQ(unique.exit_code, 0) << unique.describe();
    EXPECT_TRUE(contains(unique.err, "Validated 60 CSV row(s) for import")) << unique.describe();
    EXPECT_TRUE(tmp_empty());
}

// Headers meet columns by their alphabetic and numeric characters: a vowel sign or a circled
// letter counts, so a header without it names another column.
TEST_F(KeltImportE2E, HeadersMatchColumnsByTheirAlphabeticAndNumericCharacters) {
    json table = schema();
    for (std::string name : {"काम", "nm"}) {
        json column = table["columns"][0];
        column["id"] = "c-" + name;
        // Name, title and physical name are all set to the same text, so a header cannot match
        // through one of the others.
        column["name"] = column["title"] = column["physicalName"] = name;
        table["columns"].push_back(column);
    }
    // Takes the place of the answer registered in SetUp for the rest of this test.
    svc.on("POST", "/v1/tools/kelt_get_table_schema", Reply::json(200, table.dump()));
    svc.on("POST", "/v1/tools/kelt_apply_rows", accept);

    auto matched = import({file("match.csv", "order_id,काम!,N-M\nA-1,x,y\n")});
    ASSERT_EQ(matched.exit_code, 0) << matched.describe();
    ASSERT_EQ(batches().size(), 1u);
    // Punctuation and case are ignored, so N-M meets nm. Columns with no header in the file, here
    // amount and placed, are absent from `values` rather than null.
    EXPECT_EQ(batches()[0]["operations"][0]["values"], (json{{"काम", "x"}, {"nm", "y"}}));

    // The first header lacks the vowel sign of the column's name. The second keeps its circled
    // letter when the hyphens are dropped, so it does not shrink to nm.
    const std::pair<std::string, std::string> unmatched[] = {{"कम", "Unmapped CSV headers: कम."},
                                                             {"n-ⓐ-m", "Unmapped CSV headers: n-ⓐ-m."}};
    for (const auto& [header, message] : unmatched) {
        auto r = import({file("other.csv", "order_id," + header + "\nA-1,x\n")});
        EXPECT_EQ(r.exit_code, 5) << header << "\n" << r.describe();
        EXPECT_TRUE(contains(r.err, message)) << header << "\n" << r.describe();
    }
    // Still the one batch of the matching import: neither unmatched header led to a write.
    EXPECT_EQ(batches().size(), 1u);
    EXPECT_TRUE(tmp_empty());
}

TEST_F(KeltImportE2E, RetriesBusyAnswersAndStopsAtTheFirstFailingBatch) {
    const std::string csv = file("rows.csv", "order_id\nA\nB\nC\nD\nE\nF\n");
    int calls = 0;
    std::mutex m;
    // Batch 1: 503 then accepted. Batch 2: accepted. Batch 3: 400, not retried.
    svc.on("POST", "/v1/tools/kelt_apply_rows", [&](const test::RecordedRequest& r) {
        // Keeps the count right should the service answer requests on more than one thread.
        std::lock_guard<std::mutex> lock(m);
        ++calls;
        // Requests are counted, not batches: 1 and 2 are batch one, 3 is batch two and 4 is batch
        // three.
        if (calls == 1) return Reply::json(503, R"({"message":"busy"})");
        if (calls == 4) return Reply::json(400, R"({"message":"bad batch"})");
        return accept(r);
    });
    auto r = import({csv});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    // Four rows were accepted by then, yet no success summary may appear once a later batch fails.
    EXPECT_FALSE(contains(r.err, "Imported")) << r.describe();
    auto sent = batches();
    ASSERT_EQ(sent.size(), 4u);
    // A retry has to repeat the batch unchanged, not move on to the next rows.
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_EQ(sent[3]["operations"][0]["key"]["order_id"], "E");

    // Three busy answers end the command with the last one.
    svc.clear_requests();
    svc.on("POST", "/v1/tools/kelt_apply_rows", Reply::json(502, R"({"message":"down"})"));
    auto down = import({csv});
    EXPECT_EQ(down.exit_code, 5) << down.describe();
    // All three requests are attempts at the first batch; the other two batches are never tried.
    EXPECT_EQ(batches().size(), 3u);

    // An answer that does not account for every operation.
    svc.clear_requests();
    svc.on("POST", "/v1/tools/kelt_apply_rows", Reply::json(200, R"({"accepted":1,"upserted":2,"deleted":0})"));
    // Each batch holds two rows, so accepted 1 beside upserted 2 cannot be right.
    auto odd = import({csv});
    EXPECT_EQ(odd.exit_code, 5);
    EXPECT_TRUE(contains(odd.err, "Kelt returned an inconsistent import result.")) << odd.describe();
    // Here the counts do fit the batch, but `deleted` is missing, so the answer fails as
    // unreadable before its numbers can be judged.
    svc.on("POST", "/v1/tools/kelt_apply_rows", Reply::json(200, R"({"accepted":2,"upserted":2})"));
    auto partial = import({csv});
    EXPECT_EQ(partial.exit_code, 5);
    EXPECT_TRUE(contains(partial.err, "Failed to parse Kelt row import result")) << partial.describe();
    EXPECT_TRUE(tmp_empty());
}

TEST_F(KeltImportE2E, NoCopyOfTheCsvIsLeftWhenInterrupted) {
    // The interrupt comes while the first batch waits for its answer: the snapshot has been taken
    // and read by then, and nothing of it is in the temporary directory, before or after.
    std::atomic<bool> batch_seen{false};
    std::atomic<bool> tmp_was_empty{false};
    svc.on("POST", "/v1/tools/kelt_apply_rows", [&](const test::RecordedRequest&) {
        // Must be stored before batch_seen: that flag releases the interrupt, and the reading has
        // to be taken while the command is still waiting.
        tmp_was_empty = std::filesystem::is_empty(tmp);
        batch_seen = true;
        // Held until the service stops: the command never sees an answer.
        return Reply::json(200, R"({"accepted":1,"upserted":1,"deleted":0})").after(std::chrono::minutes(5));
    });
    // Built by hand because import() has no way to pass a terminal or a script.
    test::RunOptions o;
    o.args = {"kelt", "rows", "import", "T1", file("slow.csv", "order_id\nA\n")};
    o.env = kenv();
    o.pty_stderr = true;
    // The signal is tied to the batch's arrival instead of a delay, so it cannot land before the
    // file has been read.
    o.script = {test::signal_once([&] { return batch_seen.load(); }, SIGINT)};
    auto r = test::run(o);
    record(r);
    // Without this, a command that ended early would make the checks below say nothing about
    // interruption.
    ASSERT_EQ(r.steps_done, 1) << "the command ended before the service saw a batch\n" << r.describe();
    // Either way of ending on an interrupt is accepted: killed by the signal itself, or exiting
    // with 128 + 2 = 130.
    EXPECT_TRUE(r.signal == SIGINT || r.exit_code == 128 + SIGINT) << r.describe();
    // The interrupt must not be taken for a failed answer and set off a retry.
    EXPECT_EQ(svc.requests_to("POST", "/v1/tools/kelt_apply_rows").size(), 1u);
    EXPECT_TRUE(tmp_was_empty);
    EXPECT_TRUE(tmp_empty());
}

}  // namespace
}  // namespace vlx
