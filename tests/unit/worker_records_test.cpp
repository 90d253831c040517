// Special rules of the worker, upload, run, usage, secret and database records;
// the generic record rules are the JSON module's own tests.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "records/databases.h"
#include "records/secrets.h"
#include "records/runs.h"
#include "records/uploads.h"
#include "records/usage.h"
#include "records/workers.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::body;
using test::expect_cases;
using test::expect_round_trip;

// The five required keys of a worker, compact.
const std::string kWorker = R"({"workerId":"w","name":"n","spaceId":"s","createdAt":"c","updatedAt":"u"})";

Worker full_worker() {
    // The values go in by position, the three optional ones last: the updater's name, the app ID
    // and the installation ID. Every field is filled, so tests clear what they want absent.
    return Worker{"w-1", "Name", "space", "2024-01-01T00:00:00Z", "2024-01-02T00:00:00Z", "Ann", "app", "inst"};
}

TEST(WorkerRecords, WorkerOptionalKeysAndForms) {
    // Error columns are part of the expected text. A missing field is reported at the closing
    // brace of its object, here column 57, the length of the whole input. A value of the wrong
    // type is reported at its own last character: the 1 after "createdAt" stands at column 54.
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
    // The worker itself is required, so null is refused here, unlike the optional keys inside it.
    // An unknown key ahead of it is skipped.
    expect_cases<GetWorkerResponse>({
        {R"({"worker":null})", "error: invalid type: null, expected struct Worker at line 1 column 14"},
        {R"({"x":1,"worker":)" + kWorker + "}", R"({"worker":)" + kWorker + "}"},
    });
    // Columns count over the whole text, not within one element. The prefix takes 12 characters,
    // the first worker 73 and the comma 1; the 16 characters of the second worker then end at
    // column 102, where its missing name is reported.
    expect_cases<ListWorkersResponse>({
        {R"({"workers":[]})", R"({"workers":[]})"},
        {"{}", "error: missing field `workers` at line 1 column 2"},
        {R"({"workers":null})", "error: invalid type: null, expected a sequence at line 1 column 15"},
        {R"({"workers":[)" + kWorker + R"(,{"workerId":"x"}]})",
         "error: missing field `name` at line 1 column 102"},
    });
}

TEST(WorkerRecords, WorkerJsonOutput) {
    Worker worker = full_worker();
    // Clearing a field in the middle shows that its key vanishes without leaving a null or a stray
    // comma between "updatedAt" and "appId".
    worker.updated_by_name.reset();
    EXPECT_EQ(json::serialize(worker, json::Layout::Pretty).value(),
              "{\n"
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

TEST(UploadRecords, UploadTargetsAndFieldMaps) {
    // An open prefix of 20 characters: each case adds the value of "fields" and the closing brace,
    // so that value starts at column 21 in the errors below.
    const std::string head = R"({"url":"u","fields":)";
    // "fields" is a free map of strings, in which a repeated key takes the last value, so "k" ends
    // as "y". A repeated key of the record itself is an error, reported at the end of the second
    // key. An absent manifestUpload is written as null, and a present one must have its own
    // "fields". The array form needs all three elements, with null standing for no manifest
    // upload.
    expect_cases<UpdateWorkerResponse>({
        {head + "{}}", R"({"url":"u","fields":{},"manifestUpload":null})"},
        {head + R"({"k":"x","k":"y"},"manifestUpload":null})", R"({"url":"u","fields":{"k":"y"},"manifestUpload":null})"},
        {head + "null}", "error: invalid type: null, expected a map at line 1 column 24"},
        {head + "[]}", "error: invalid type: sequence, expected a map at line 1 column 21"},
        {head + R"({"k":1}})", "error: invalid type: integer `1`, expected a string at line 1 column 26"},
        {head + R"({},"fields":{}})", "error: duplicate field `fields` at line 1 column 31"},
        {head + R"({},"manifestUpload":{"url":"m"}})", "error: missing field `fields` at line 1 column 51"},
        {head + R"({},"manifestUpload":{"url":"m","fields":{"a":"b"}}})",
         R"({"url":"u","fields":{},"manifestUpload":{"url":"m","fields":{"a":"b"}}})"},
        {R"(["u",{},null])", R"({"url":"u","fields":{},"manifestUpload":null})"},
        {R"(["u",{}])", "error: invalid length 2, expected struct UpdateWorkerResponse with 3 elements at line 1 column 8"},
    });
    // The nested worker is held to its own required keys, and the error points at the end of that
    // inner object, not of the reply.
    expect_cases<CreateWorkerResponse>({
        {R"({"worker":{"workerId":"w","name":"n","createdAt":"c","updatedAt":"u"},"url":"u","fields":{}})",
         "error: missing field `spaceId` at line 1 column 69"},
    });
    // The string "true" is not accepted for the boolean, and a false "ok" still reads as a normal
    // reply. The missing key is reported at the inner closing brace.
    expect_cases<TemplateWorkerResponse>({
        {R"({"result":{"ok":false,"workerId":"w"}})", R"({"result":{"ok":false,"workerId":"w"}})"},
        {R"({"result":{"ok":"true","workerId":"w"}})",
         "error: invalid type: string \"true\", expected a boolean at line 1 column 22"},
        {R"({"result":{"workerId":"w"}})", "error: missing field `ok` at line 1 column 26"},
    });
}

TEST(UploadRecords, RequestBodies) {
    EXPECT_EQ(body(WorkerIdRequest{"abc"}), R"({"workerId":"abc"})");
    EXPECT_EQ(body(RenameWorkerRequest{"abc", "New name"}), R"({"workerId":"abc","name":"New name"})");
    // The upload type constants are compared by the text they put on the wire, so a changed
    // constant shows up here and in the next line.
    EXPECT_EQ(body(CreateWorkerRequest{"my-worker", UPLOAD_TYPE_SOURCE}), R"({"name":"my-worker","uploadType":"source"})");
    EXPECT_EQ(body(UpdateWorkerRequest{"w", UPLOAD_TYPE_BUNDLE}), R"({"workerId":"w","uploadType":"bundle"})");
    EXPECT_EQ(body(BuildWorkerRequest{"w", true}), R"({"workerId":"w","stream":true})");
    // Without a run ID its key is left out, not sent as null. The flag is sent in both states, as
    // the next case shows with false.
    EXPECT_EQ(body(FetchAndSaveCapabilitiesRequest{"w", std::nullopt, true}),
              R"({"workerId":"w","markDeploymentComplete":true})");
    EXPECT_EQ(body(FetchAndSaveCapabilitiesRequest{"w", "run-1", false}),
              R"({"workerId":"w","deployRunId":"run-1","markDeploymentComplete":false})");
}

// The closing brace is missing on purpose: the cases append further keys and then close the
// object. The text is 68 characters long, which the error columns build on.
const std::string kRun = R"({"workerId":"w","spaceId":"s","runId":"r","name":"n","startedAt":"t")";

TEST(RunRecords, RunPresenceOnReadingAndWriting) {
    // The expected output for a run with nothing optional set. Two different inputs and the
    // shortest array form must all lead to it.
    const std::string bare = R"({"workerId":"w","spaceId":"s","runId":"r","name":"n","exitCode":null,"startedAt":"t","endedAt":null})";
    // The type is written vlx::Run because inside a test body a plain Run would find the member
    // function of testing::Test. The exit code is a signed 64-bit integer, so -1 passes, while
    // 18446744073709551615 is out of range and 1.5 has the wrong type. The result is free JSON:
    // its keys are sorted on writing and a repeated key takes the last value, so "b" ends as 2.
    expect_cases<vlx::Run>({
        // Absent exitCode and endedAt come out as null; absent actorName and result stay out.
        {kRun + R"(,"exitCode":null})", bare},
        {kRun + R"(,"result":null})", bare},
        {kRun + R"(,"exitCode":-1,"actorName":"a","endedAt":"e","result":{"b":1,"a":[true],"b":2}})",
         R"({"workerId":"w","spaceId":"s","runId":"r","name":"n","actorName":"a","exitCode":-1,"startedAt":"t",)"
         R"("endedAt":"e","result":{"a":[true],"b":2}})"},
        {kRun + R"(,"exitCode":18446744073709551615})",
         "error: invalid value: integer `18446744073709551615`, expected i64 at line 1 column 100"},
        {kRun + R"(,"exitCode":1.5})", "error: invalid type: floating point `1.5`, expected i64 at line 1 column 83"},
        {R"({"workerId":"w","spaceId":"s","runId":"r","name":"n"})", "error: missing field `startedAt` at line 1 column 53"},
        // Array form: the ninth element (result) may be left out, the eighth may not.
        {R"(["w","s","r","n",null,null,"t",null])", bare},
        {R"(["w","s","r","n",null,null,"t"])",
         "error: invalid length 7, expected struct Run with 9 elements at line 1 column 31"},
    });
    // The cursor is left out when absent or null. In the array form it may be missing at the end,
    // so [[]] is a full reply; an empty array lacks the required list, and its error still names 2
    // elements.
    expect_cases<ListRunsResponse>({
        {R"({"runs":[],"nextCursor":null})", R"({"runs":[]})"},
        {R"([[],"c"])", R"({"runs":[],"nextCursor":"c"})"},
        {"[[]]", R"({"runs":[]})"},
        {"[]", "error: invalid length 0, expected struct ListRunsResponse with 2 elements at line 1 column 2"},
        {R"({"runs":null})", "error: invalid type: null, expected a sequence at line 1 column 12"},
    });
    // Empty logs are a valid answer, but the key has to be there.
    expect_cases<GetRunLogsResponse>({
        {"{}", "error: missing field `logs` at line 1 column 2"},
        {R"({"logs":""})", R"({"logs":""})"},
    });
}

TEST(RunRecords, LimitErrorMessage) {
    struct Case {
        const char* result;  // nullptr: no result
        std::optional<std::string> message;
    };
    // A message comes back only if the result is an object, its type is one of the five limit
    // errors and its message is a string. The type is compared with case, so "Timeout_error" does
    // not count. A number as message, a missing key, an array or a bare string gives no message
    // and no failure.
    const Case cases[] = {
        {nullptr, std::nullopt},
        {R"({"type":"timeout_error","message":"Ran too long"})", "Ran too long"},
        {R"({"type":"rate_limit_error","message":"slow down"})", "slow down"},
        {R"({"type":"credit_limit_error","message":"m"})", "m"},
        {R"({"type":"output_limit_error","message":"m"})", "m"},
        {R"({"type":"workspace_brake_enabled_error","message":"m"})", "m"},
        {R"({"type":"Timeout_error","message":"m"})", std::nullopt},
        {R"({"type":"other_error","message":"m"})", std::nullopt},
        {R"({"type":"timeout_error","message":5})", std::nullopt},
        {R"({"type":"timeout_error"})", std::nullopt},
        {R"({"message":"m"})", std::nullopt},
        {R"(["timeout_error"])", std::nullopt},
        {R"("timeout_error")", std::nullopt},
    };
    for (const Case& c : cases) {
        // A null pointer cannot be used as trace text, so the case without a result gets a label
        // of its own.
        SCOPED_TRACE(c.result ? c.result : "no result");
        vlx::Run run;
        // With a null pointer the result stays unset, which is the state of a run that has none.
        if (c.result) run.result = json::parse_value(c.result).value();
        EXPECT_EQ(run.limit_error_message(), c.message);
    }
}

TEST(RunRecords, RequestBodies) {
    // A request without a cursor leaves the key out; the page size is sent in both cases.
    EXPECT_EQ(body(ListRunsRequest{"w", 100, std::nullopt}), R"({"workerId":"w","pageSize":100})");
    EXPECT_EQ(body(ListRunsRequest{"w", 5, "cur"}), R"({"workerId":"w","pageSize":5,"cursor":"cur"})");
    EXPECT_EQ(body(GetRunLogsRequest{"w", "r"}), R"({"workerId":"w","runId":"r"})");
}

TEST(UsageRecords, DailyUsageDefaultAndNumbers) {
    // The credits are given as the integer 3 but held as a floating point number, so the expected
    // output below has 3.0. The other numbers are integers and keep their form.
    const std::string summary =
        R"({"sandboxCount":1,"credits":3,"activeCpuDurationMs":2,"durationMs":3,"networkIngressBytes":4,"networkEgressBytes":5})";
    const std::string summary_out =
        R"({"sandboxCount":1,"credits":3.0,"activeCpuDurationMs":2,"durationMs":3,"networkIngressBytes":4,"networkEgressBytes":5})";
    // Another open prefix: it ends after the usage summary, so the cases can add "dailyUsage" or
    // close the object at once.
    const std::string head = R"({"worker":)" + kWorker + R"(,"days":0,"usage":)" + summary;
    // The largest unsigned 64-bit value must come back digit for digit, which it would not if it
    // passed through a double.
    const std::string bucket = R"({"day":"d","sandboxCount":0,"creditsMicro":18446744073709551615,)"
                               R"("activeCpuDurationMs":0,"durationMs":0,"networkIngressBytes":0,"networkEgressBytes":0})";
    // A missing dailyUsage reads as an empty list and is written as [], but an explicit null is an
    // error. The buckets in the error cases lack most of their keys, yet the wrong value is
    // reported, because it is met before the end of the object where missing keys are noticed.
    // Days may be 0.
    expect_cases<GetWorkerUsageResponse>({
        {head + "}", R"({"worker":)" + kWorker + R"(,"days":0,"usage":)" + summary_out + R"(,"dailyUsage":[]})"},
        {head + R"(,"dailyUsage":[)" + bucket + "]}",
         R"({"worker":)" + kWorker + R"(,"days":0,"usage":)" + summary_out + R"(,"dailyUsage":[)" + bucket + "]}"},
        {head + R"(,"dailyUsage":null})", "error: invalid type: null, expected a sequence at line 1 column 235"},
        {head + R"(,"dailyUsage":[{"day":"d","creditsMicro":1.5}]})",
         "error: invalid type: floating point `1.5`, expected u64 at line 1 column 261"},
        {head + R"(,"dailyUsage":[{"day":"d","creditsMicro":-1}]})",
         "error: invalid value: integer `-1`, expected u64 at line 1 column 260"},
        {head + R"(,"dailyUsage":[{"day":1}]})", "error: invalid type: integer `1`, expected a string at line 1 column 240"},
    });
    // A fraction of a credit is kept as written. The array form needs all six elements.
    expect_cases<WorkerUsageSummary>({
        {R"({"sandboxCount":1,"credits":0.25,"activeCpuDurationMs":2,"durationMs":3,"networkIngressBytes":4,"networkEgressBytes":5})",
         R"({"sandboxCount":1,"credits":0.25,"activeCpuDurationMs":2,"durationMs":3,"networkIngressBytes":4,"networkEgressBytes":5})"},
        {"[1,2.5,3,4,5]", "error: invalid length 5, expected struct WorkerUsageSummary with 6 elements at line 1 column 13"},
    });
}

TEST(SecretRecords, RequiredKeysAndForms) {
    // Only the key and the creation time are kept; updatedAt is dropped like an unknown key.
    // Objects and two-element arrays may stand side by side in one list. The missing createdAt is
    // reported at column 23, the closing brace of the secret itself.
    expect_cases<ListSecretsResponse>({
        {"{}", "error: missing field `secrets` at line 1 column 2"},
        {R"({"secrets":null})", "error: invalid type: null, expected a sequence at line 1 column 15"},
        {R"({"secrets":[]})", R"({"secrets":[]})"},
        {R"({"secrets":[{"key":"A"}]})", "error: missing field `createdAt` at line 1 column 23"},
        {R"({"secrets":[{"key":"A","updatedAt":"x","createdAt":"c"},["B","d"]]})",
         R"({"secrets":[{"key":"A","createdAt":"c"},{"key":"B","createdAt":"d"}]})"},
        {R"({"secrets":[["B"]]})", "error: invalid length 1, expected struct Secret with 2 elements at line 1 column 17"},
    });
    // An empty value is a valid setting and survives, while a missing value is an error, so the
    // two cannot be confused.
    expect_cases<PullEnvResponse>({
        {R"({"env":[{"key":"A","value":""}]})", R"({"env":[{"key":"A","value":""}]})"},
        {R"({"env":[{"key":"A"}]})", "error: missing field `value` at line 1 column 19"},
    });
    // An empty list stays on one line in the pretty layout too.
    EXPECT_EQ(json::serialize(ListSecretsResponse{}.secrets, json::Layout::Pretty).value(), "[]");
}

TEST(SecretRecords, RequestBodies) {
    // The values hold a line break, quotes and a backslash, the characters that JSON must escape.
    UpsertSecretsRequest upsert{"w", {{"A", "line1\nsaid \"hi\""}, {"B", "b\\c"}}};
    EXPECT_EQ(body(upsert), R"({"workerId":"w","secrets":[{"key":"A","value":"line1\nsaid \"hi\""},{"key":"B","value":"b\\c"}]})");
    // Values travel escaped and come back unchanged.
    PullEnvResponse pulled = json::deserialize<PullEnvResponse>(
        R"({"env":)" + body(upsert.secrets) + "}").value();
    // The secrets written for a request are wrapped as an "env" reply and read back, so writing
    // and reading have to agree on both the keys and the escapes.
    EXPECT_EQ(pulled.env, upsert.secrets);
    // With nothing to set, the list is still sent as an empty array.
    EXPECT_EQ(body(UpsertSecretsRequest{"w", {}}), R"({"workerId":"w","secrets":[]})");
    EXPECT_EQ(body(DeleteSecretRequest{"w", "A"}), R"({"workerId":"w","key":"A"})");
}

TEST(DatabaseRecords, DeclarationsAndReplies) {
    // The type is a string or a one-key object with null, and its case matters. Of the two
    // optional keys an absent primaryKeyProperty is left out, while an absent collectionId is
    // written as null. In the array form both may be missing at the end, but not the type: ["k"]
    // fails with length 1. The null type is reported at its first character, column 19, not at its
    // last.
    expect_cases<DatabaseDeclaration>({
        {R"({"key":"k","type":"managed"})", R"({"key":"k","type":"managed","collectionId":null})"},
        {R"({"key":"k","type":{"attached":null},"collectionId":null,"primaryKeyProperty":"p"})",
         R"({"key":"k","type":"attached","primaryKeyProperty":"p","collectionId":null})"},
        {R"({"key":"k","type":"Managed"})", "error: unknown variant `Managed`, expected `managed` or `attached` at line 1 column 27"},
        {R"({"key":"k","type":null})", "error: expected value at line 1 column 19"},
        {R"(["k","attached"])", R"({"key":"k","type":"attached","collectionId":null})"},
        {R"(["k"])", "error: invalid length 1, expected struct DatabaseDeclaration with 4 elements at line 1 column 5"},
    });
    // The repeated list is refused at the end of its second key, column 27, before its value is
    // read. Errors in a declaration come through the list unchanged.
    expect_cases<ListDatabasesResponse>({
        {R"({"databases":[],"databases":[]})", "error: duplicate field `databases` at line 1 column 27"},
        {R"({"databases":[{"key":"k","type":"other"}]})",
         "error: unknown variant `other`, expected `managed` or `attached` at line 1 column 39"},
    });
    expect_cases<AttachDatabaseResponse>({
        {"{}", "error: missing field `collectionId` at line 1 column 2"},
    });
    // An absent databaseKey is written as null at the front, and the other two keys are required.
    // "released" must be a real boolean, so the string "yes" is refused.
    expect_cases<DetachDatabaseResponse>({
        {R"({"collectionId":"c","released":true})", R"({"databaseKey":null,"collectionId":"c","released":true})"},
        {R"({"collectionId":"c"})", "error: missing field `released` at line 1 column 20"},
        {R"({"collectionId":"c","released":"yes"})", "error: invalid type: string \"yes\", expected a boolean at line 1 column 36"},
        // The defaulted first field is passed over: the count names `collectionId`.
        {"[]", "error: invalid length 1, expected struct DetachDatabaseResponse with 3 elements at line 1 column 2"},
        {R"(["k","c"])", "error: invalid length 2, expected struct DetachDatabaseResponse with 3 elements at line 1 column 9"},
    });
    // The pretty form follows the same rule for absent values: no line for the primary key, and a
    // null for the collection ID.
    DatabaseDeclaration bare{"k", DatabaseDeclarationType::Managed, std::nullopt, std::nullopt};
    EXPECT_EQ(json::serialize(std::vector<DatabaseDeclaration>{bare}, json::Layout::Pretty).value(),
              "[\n  {\n    \"key\": \"k\",\n    \"type\": \"managed\",\n    \"collectionId\": null\n  }\n]");
}

TEST(DatabaseRecords, RequestBodies) {
    EXPECT_EQ(body(AttachDatabaseRequest{"w", "db", "c"}), R"({"workerId":"w","databaseKey":"db","collectionId":"c"})");
    // A detach request can name the database by its key or, as in the next line, by its
    // collection. The side not given is left out, unlike the reply above, where an absent
    // databaseKey is written as null.
    EXPECT_EQ(body(DetachDatabaseRequest{"w", "db", std::nullopt}), R"({"workerId":"w","databaseKey":"db"})");
    EXPECT_EQ(body(DetachDatabaseRequest{"w", std::nullopt, "c"}), R"({"workerId":"w","collectionId":"c"})");
}

TEST(WorkerRecords, RoundTrips) {
    // The shared worker has all its optional fields set; the list below adds one with none, so
    // both forms are covered.
    const Worker w = full_worker();
    expect_round_trip(GetWorkerResponse{w});
    expect_round_trip(RenameWorkerResponse{w});
    expect_round_trip(ListWorkersResponse{{w, Worker{"a", "b", "c", "d", "e", {}, {}, {}}}});
    // Covers an empty field value and a manifest upload that is present; the update reply below
    // has an empty map and no manifest upload.
    expect_round_trip(CreateWorkerResponse{w, "https://up", {{"k", "v"}, {"a", ""}}, WorkerArtifactUpload{"m", {{"x", "y"}}}});
    expect_round_trip(UpdateWorkerResponse{"https://up", {}, std::nullopt});
    expect_round_trip(DownloadWorkerSourceResponse{"w", "s", "https://down"});
    expect_round_trip(TemplateWorkerResponse{{true, "w"}});
    expect_round_trip(PresignedUpload{"u", {{"policy", "p"}}});

    // The exit code is the smallest signed 64-bit value, the far end of the range from the
    // overflow case above. The result mixes a negative number, a fraction, a null and a letter
    // outside ASCII at different depths.
    vlx::Run run{"w", "s", "r", "n", "Ann", std::numeric_limits<std::int64_t>::min(), "t", "e",
            json::parse_value(R"({"type":"timeout_error","nested":[1,-2,2.5,null,{"z":"é"}]})").value()};
    // The second run leaves its optional fields empty, so one list holds both a full and a bare
    // run.
    expect_round_trip(ListRunsResponse{{run, vlx::Run{"w", "s", "r2", "n", {}, {}, "t", {}, {}}}, "next"});
    expect_round_trip(GetRunLogsResponse{"line 1\nline 2\t\x01"});

    // The last field holds the largest unsigned 64-bit value; the small numbers before it are all
    // different, so two swapped fields would show.
    WorkerUsageBucket day{"2024-01-01", 1, 2, 3, 4, 5, std::numeric_limits<std::uint64_t>::max()};
    // 0.1 has no exact binary form, so the writer must print enough digits for the same double to
    // be read back.
    expect_round_trip(GetWorkerUsageResponse{w, 7, {1, 0.1, 2, 3, 4, 5}, {day, day}});

    expect_round_trip(ListSecretsResponse{{{"A", "c1"}, {"B", "c2"}}});
    expect_round_trip(PullEnvResponse{{{"A", "v\n\"q\""}, {"B", ""}}});

    // One declaration has both optional values and the other has neither, which exercises the
    // left-out key and the written null together.
    expect_round_trip(ListDatabasesResponse{{{"k", DatabaseDeclarationType::Attached, "pk", "c"},
                                             {"m", DatabaseDeclarationType::Managed, {}, {}}}});
    expect_round_trip(AttachDatabaseResponse{"c"});
    expect_round_trip(DetachDatabaseResponse{"k", "c", true});
    // The null written for the missing databaseKey must read back as absent, not as an empty
    // string.
    expect_round_trip(DetachDatabaseResponse{std::nullopt, "c", false});
}

}  // namespace
}  // namespace vlx
