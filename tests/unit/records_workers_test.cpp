// The worker records, and every worker-side record written and read back.
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "records/databases.h"
#include "records/runs.h"
#include "records/secrets.h"
#include "records/uploads.h"
#include "records/usage.h"
#include "records/workers.h"
#include "support/record_cases.h"
#include "worker_text.h"

namespace vlx {
namespace {

using test::expect_cases;
using test::expect_round_trip;
using test::kWorker;

// Pins the worker records and then takes the wider set of worker-side records through a write and
// a read. The worker built here has its three optional members set; tests use it as it is or clear
// a member first. Its values are given by position, and since they are text, a change in the order
// of the record's members would move them without a compile error. Cases with fixed text cover
// optional keys, array input, error columns and pretty output; the round trips concentrate on
// extreme numbers, escapes and empty options.
Worker full_worker() {
    return Worker{"w-1", "Name", "space", "2024-01-01T00:00:00Z", "2024-01-02T00:00:00Z", "Ann", "app", "inst"};
}

TEST(WorkerRecords, WorkerOptionalKeysAndForms) {
    // The object form may omit the last three members, while the array form needs a null in each
    // of their places: seven elements fail with length 7.
    expect_cases<Worker>({
        // Optional keys: absent and null read alike and are left out on writing.
        {kWorker, kWorker},
        {R"({"workerId":"w","name":"n","spaceId":"s","createdAt":"c","updatedAt":"u","appId":null,)"
         R"("updatedByName":"a","appInstallationId":"i","other":{"x":[1,{"y":null}]}})",
         R"({"workerId":"w","name":"n","spaceId":"s","createdAt":"c","updatedAt":"u","updatedByName":"a",)"
         R"("appInstallationId":"i"})"},
        {R"({"workerId":"w","name":"n","spaceId":"s","updatedAt":"u"})",
         "error: missing field `createdAt` at line 1 column 57"},
        {R"({"workerId":"w","name":"n","spaceId":"s","createdAt":1,"updatedAt":"u"})",
         "error: invalid type: integer `1`, expected a string at line 1 column 54"},
        // Array form: name comes before the workspace ID; all eight elements are needed.
        {R"(["w","n","s","c","u",null,null,null])", kWorker},
        {R"(["w","n","s","c","u",null,null])",
         "error: invalid length 7, expected struct Worker with 8 elements at line 1 column 31"},
    });
    expect_cases<GetWorkerResponse>({
        {R"({"worker":null})", "error: invalid type: null, expected struct Worker at line 1 column 14"},
        {R"({"x":1,"worker":)" + kWorker + "}", R"({"worker":)" + kWorker + "}"},
    });
    // An error inside a list element fails the whole reply. The column is that of the element's
    // closing brace: 12 characters of opening text, 73 for the first worker and 17 for the comma
    // and second element make 102.
    expect_cases<ListWorkersResponse>({
        {R"({"workers":[]})", R"({"workers":[]})"},
        {"{}", "error: missing field `workers` at line 1 column 2"},
        {R"({"workers":null})", "error: invalid type: null, expected a sequence at line 1 column 15"},
        {R"({"workers":[)" + kWorker + R"(,{"workerId":"x"}]})", "error: missing field `name` at line 1 column 102"},
    });
}

// The cleared `updatedByName` leaves no line behind, and the keys on either side of it keep their
// order. An empty list stays `[]` even in the pretty layout, with no line break inside.
TEST(WorkerRecords, WorkerJsonOutput) {
    Worker worker = full_worker();
    worker.updated_by_name.reset();
    EXPECT_EQ(json::serialize(worker, json::Layout::Pretty).value(), "{\n"
                                                                     "  \"workerId\": \"w-1\",\n"
                                                                     "  \"name\": \"Name\",\n"
                                                                     "  \"spaceId\": \"space\",\n"
                                                                     "  \"createdAt\": \"2024-01-01T00:00:00Z\",\n"
                                                                     "  \"updatedAt\": \"2024-01-02T00:00:00Z\",\n"
                                                                     "  \"appId\": \"app\",\n"
                                                                     "  \"appInstallationId\": \"inst\"\n"
                                                                     "}");
    // `workers list --json` prints the list itself.
    EXPECT_EQ(json::serialize(std::vector<Worker>{}, json::Layout::Pretty).value(), "[]");
}

TEST(WorkerRecords, RoundTrips) {
    const Worker w = full_worker();
    expect_round_trip(GetWorkerResponse{w});
    expect_round_trip(RenameWorkerResponse{w});
    // The second worker has its three options unset, so a list mixing full and bare elements is
    // covered.
    expect_round_trip(ListWorkersResponse{test::raw_list<Worker>({w, Worker{"a", "b", "c", "d", "e", {}, {}, {}}})});
    expect_round_trip(CreateWorkerResponse{w, "https://up", test::raw_map<std::string>({{"k", "v"}, {"a", ""}}),
                                           WorkerArtifactUpload{"m", test::raw_map<std::string>({{"x", "y"}})}});
    // An empty map of fields and an absent artifact upload are both valid here.
    expect_round_trip(UpdateWorkerResponse{"https://up", {}, std::nullopt});
    expect_round_trip(DownloadWorkerSourceResponse{"w", "s", "https://down"});
    expect_round_trip(TemplateWorkerResponse{{true, "w"}});
    expect_round_trip(PresignedUpload{"u", test::raw_map<std::string>({{"policy", "p"}})});

    // The exit code is the smallest signed 64-bit integer, -9223372036854775808. The result mixes
    // nesting, a negative number, a fraction, null and a non-ASCII letter, since a run carries it
    // as free-form JSON.
    vlx::Run run{
        "w",
        "s",
        "r",
        "n",
        "Ann",
        std::numeric_limits<std::int64_t>::min(),
        "t",
        "e",
        json::RawValue(json::parse_value(R"({"type":"timeout_error","nested":[1,-2,2.5,null,{"z":"é"}]})").value())};
    // The bare run leaves the actor, exit code, end time and result unset, beside a run that has
    // them.
    expect_round_trip(
        ListRunsResponse{test::raw_list<vlx::Run>({run, vlx::Run{"w", "s", "r2", "n", {}, {}, "t", {}, {}}}), "next"});
    // JSON does not allow raw control characters in a string, so the line break, the tab and the
    // byte 0x01 must be escaped on writing and restored on reading.
    expect_round_trip(GetRunLogsResponse{"line 1\nline 2\t\x01"});

    // The last number is the largest unsigned 64-bit integer, which a signed type could not hold.
    WorkerUsageBucket day{"2024-01-01", 1, 2, 3, 4, 5, std::numeric_limits<std::uint64_t>::max()};
    // 0.1 has no exact binary form, so it comes back equal only if enough digits are written. The
    // same day is listed twice, as a list does not merge equal elements.
    expect_round_trip(
        GetWorkerUsageResponse{w, 7, {1, 0.1, 2, 3, 4, 5}, test::raw_list<WorkerUsageBucket>({day, day})});

    expect_round_trip(ListSecretsResponse{test::raw_list<Secret>({{"A", "c1"}, {"B", "c2"}})});
    // A line break and quotes inside a value need escaping; an empty value is kept as an entry of
    // its own.
    expect_round_trip(PullEnvResponse{test::raw_list<PullEnvEntry>({{"A", "v\n\"q\""}, {"B", ""}})});

    const std::vector<DatabaseDeclaration> declarations{{"k", DatabaseDeclarationType::Attached, "pk", "c"},
                                                        {"m", DatabaseDeclarationType::Managed, {}, {}}};
    // The declarations are written to text and read back as a `RawList`, the type the reply takes
    // in place of a vector.
    expect_round_trip(
        ListDatabasesResponse{*json::deserialize<json::RawList<DatabaseDeclaration>>(*json::serialize(declarations))});
    expect_round_trip(AttachDatabaseResponse{"c"});
    // The two detach replies cover `databaseKey` both present and absent, the latter being written
    // as null.
    expect_round_trip(DetachDatabaseResponse{"k", "c", true});
    expect_round_trip(DetachDatabaseResponse{std::nullopt, "c", false});
}

}  // namespace
}  // namespace vlx
