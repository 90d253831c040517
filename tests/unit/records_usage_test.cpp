// The usage records.
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "records/usage.h"
#include "support/record_cases.h"
#include "worker_text.h"

namespace vlx {
namespace {

using test::expect_cases;
using test::kWorker;

// Pins how a worker's usage reply is read and written, with its totals and daily buckets. The
// inputs are assembled from shared pieces of text, so one summary and one bucket serve several
// cases. Numbers are the main concern: which types and ranges are accepted, and how they are
// written back.
TEST(UsageRecords, DailyUsageDefaultAndNumbers) {
    const std::string summary =
        R"({"sandboxCount":1,"credits":3,"activeCpuDurationMs":2,"durationMs":3,"networkIngressBytes":4,"networkEgressBytes":5})";
    // `credits` is a floating-point member, so the integer 3 in the input is written as `3.0`.
    const std::string summary_out =
        R"({"sandboxCount":1,"credits":3.0,"activeCpuDurationMs":2,"durationMs":3,"networkIngressBytes":4,"networkEgressBytes":5})";
    // The closing brace is left to each case. These 217 characters set the error columns:
    // `,"dailyUsage":` adds 14 and `null` 4, which gives column 235.
    const std::string head = R"({"worker":)" + kWorker + R"(,"days":0,"usage":)" + summary;
    // The `creditsMicro` value is the largest unsigned 64-bit integer and must survive without
    // passing through a floating-point number.
    const std::string bucket =
        R"({"day":"d","sandboxCount":0,"creditsMicro":18446744073709551615,)"
        R"("activeCpuDurationMs":0,"durationMs":0,"networkIngressBytes":0,"networkEgressBytes":0})";
    // An absent `dailyUsage` reads as an empty list and is written as one, but null is refused.
    expect_cases<GetWorkerUsageResponse>({
        {head + "}", R"({"worker":)" + kWorker + R"(,"days":0,"usage":)" + summary_out + R"(,"dailyUsage":[]})"},
        {head + R"(,"dailyUsage":[)" + bucket + "]}",
         R"({"worker":)" + kWorker + R"(,"days":0,"usage":)" + summary_out + R"(,"dailyUsage":[)" + bucket + "]}"},
        {head + R"(,"dailyUsage":null})", "error: invalid type: null, expected a sequence at line 1 column 235"},
        {head + R"(,"dailyUsage":[{"day":"d","creditsMicro":1.5}]})",
         "error: invalid type: floating point `1.5`, expected u64 at line 1 column 261"},
        {head + R"(,"dailyUsage":[{"day":"d","creditsMicro":-1}]})",
         "error: invalid value: integer `-1`, expected u64 at line 1 column 260"},
        {head + R"(,"dailyUsage":[{"day":1}]})",
         "error: invalid type: integer `1`, expected a string at line 1 column 240"},
    });
    expect_cases<WorkerUsageSummary>({
        {R"({"sandboxCount":1,"credits":0.25,"activeCpuDurationMs":2,"durationMs":3,"networkIngressBytes":4,"networkEgressBytes":5})",
         R"({"sandboxCount":1,"credits":0.25,"activeCpuDurationMs":2,"durationMs":3,"networkIngressBytes":4,"networkEgressBytes":5})"},
        {"[1,2.5,3,4,5]",
         "error: invalid length 5, expected struct WorkerUsageSummary with 6 elements at line 1 column 13"},
    });
}

}  // namespace
}  // namespace vlx
