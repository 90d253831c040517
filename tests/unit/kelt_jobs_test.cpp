// The Kelt job records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/kelt/jobs.h"
#include "support/record_cases.h"

namespace vlx::records::kelt {
namespace {

using test::expect_value_cases;
using test::RecordCase;

// Checks the job record, its nested progress and the job list, first with tables of input and
// expected text, then with direct calls for indented output. The compact job text is reused as an
// expected result and as a list entry, so changing it affects several rows. The later part also
// builds a record in code, to check writing without any reading before it.
TEST(KeltJobs, OptionalFieldsProgressAndArrayForms) {
    // The kind and status are free text, so a status like this one passes through unchanged.
    const std::string job = R"({"id":"j","kind":"backfill","status":"queued_somehow","createdAt":"c"})";
    // A null progress is dropped, but an empty array is a progress record with nothing set and is
    // written as {}. Of the 20 array places, 0 to 2 and 16 are required: three elements therefore
    // report length 16, the place of createdAt, and seventeen elements succeed with the last three
    // fields absent.
    const RecordCase cases[] = {
        {R"({"createdAt":"c","status":"queued_somehow","label":null,"kind":"backfill","id":"j","progress":null})", job},
        {R"({"id":"j","kind":"k","status":"s","createdAt":"c","attempts":-1,"maxAttempts":3,"progress":[],"error":"boom","pgSqlstate":"23505"})",
         R"({"id":"j","kind":"k","status":"s","attempts":-1,"maxAttempts":3,"progress":{},"error":"boom","pgSqlstate":"23505","createdAt":"c"})"},
        {R"({"id":"j","kind":"k","status":"s","createdAt":"c","progress":{"rowsWritten":5,"stage":"copy"}})",
         R"({"id":"j","kind":"k","status":"s","progress":{"rowsWritten":5,"stage":"copy"},"createdAt":"c"})"},
        {R"({"kind":"k","status":"s"})", "error: missing field `id`"},
        {R"({"id":null})", "error: invalid type: null, expected a string"},
        {R"({"attempts":3.0})", "error: invalid type: floating point `3.0`, expected i64"},
        {R"({"durationMs":9223372036854775808})", "error: invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"progress":5})", "error: invalid type: integer `5`, expected struct JobProgress"},
        {R"({"progress":[1,2,"s",4]})", "error: invalid length 4, expected fewer elements in array"},
        {R"(["j","k","s"])", "error: invalid length 16, expected struct JobRecord with 20 elements"},
        {"[]", "error: invalid length 0, expected struct JobRecord with 20 elements"},
        {R"(["j","k","s",null,null,null,null,null,null,null,null,null,null,null,null,null,"c"])",
         R"({"id":"j","kind":"k","status":"s","createdAt":"c"})"},
        {R"({"ID":"j","kind":"k","status":"s","createdAt":"c"})", "error: missing field `id`"},
    };
    expect_value_cases<JobRecord>(cases);

    // One bad job fails the list: the second entry has an id but no kind.
    const RecordCase lists[] = {
        {R"({"jobs":[]})", R"({"jobs":[]})"},
        {"{}", "error: missing field `jobs`"},
        {R"({"jobs":null})", "error: invalid type: null, expected a sequence"},
        {R"({"jobs":[)" + job + R"(,{"id":"x"}]})", "error: missing field `kind`"},
        {"[]", "error: invalid length 0, expected struct JobListResponse with 1 element"},
        {"[[],[]]", "error: invalid length 2, expected fewer elements in array"},
    };
    expect_value_cases<JobListResponse>(lists);

    auto read = json::from_json_value<JobListResponse>(*json::parse_value(R"({"jobs":[)" + job + "]}"));
    ASSERT_TRUE(read.ok());
    // Serialises the bare vector rather than the response, so the output starts with the array.
    // Absent optional fields leave no blank lines or nulls.
    EXPECT_EQ(*json::serialize(read->jobs, json::Layout::Pretty),
              "[\n  {\n    \"id\": \"j\",\n    \"kind\": \"backfill\",\n    \"status\": \"queued_somehow\",\n"
              "    \"createdAt\": \"c\"\n  }\n]");
    // Value initialisation leaves the optional fields unset, so only what is assigned below can
    // appear in the output.
    JobRecord with_progress{};
    with_progress.id = "j";
    with_progress.kind = "k";
    with_progress.status = "s";
    // Sets the optional to an empty record, which differs from leaving it unset: the member is
    // still written, and stays as {} on one line even when indented.
    with_progress.progress = JobProgress{};
    with_progress.created_at = "c";
    EXPECT_EQ(
        *json::serialize(with_progress, json::Layout::Pretty),
        "{\n  \"id\": \"j\",\n  \"kind\": \"k\",\n  \"status\": \"s\",\n  \"progress\": {},\n  \"createdAt\": \"c\"\n}");
}

}  // namespace
}  // namespace vlx::records::kelt
