// Task statuses of a project-as-code apply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/vellix_as_code/task_status.h"
#include "json/json.h"
#include "json_text.h"

namespace vlx {
using namespace vellix_as_code;
namespace {

using test::parse;

// Feeds raw JSON answers to interpret_task_status and flattens each outcome, be it an error, a
// pending task or a finished run, into one string, so that a single table can hold them all. Each
// answer is read with the task id t1 and the space id ws, which turn up again in the expected
// messages and pointers. The wait is tested apart from the answers: a pending outcome carries the
// number as it was sent, and poll_wait_seconds is what brings it into range.
struct StatusCase {
    std::string answer;
    std::string expected;  // "pending", "pending <wait>", "ok <pointers> <counts>", or the error message
};

// Pointers come either ready made in resourceIdToResourcePointers or are built from the two
// mappings. R1 with table T, id B and space S becomes type T, id B, spaceId S; the property P1
// mapped to X has no space of its own and takes ws from the call, with the type
// collection_property. An id found in both mappings makes the result malformed, and once
// ready-made pointers are there, a pointer mapping of 5 is not looked at.
TEST(VacTaskStatus, InterpretsEveryAnswer) {
    // A failure is told by those of code and message that are non-empty strings, so a message of 7
    // leaves just "C". With neither usable, the whole error value is printed as JSON, which is
    // null when the field is absent. A poll_after_seconds that is a string is ignored and does not
    // fail the answer.
    const std::vector<StatusCase> cases = {
        {R"({"status":5})", "Vellix-as-Code task t1 returned a response without a status"},
        {R"({})", "Vellix-as-Code task t1 returned a response without a status"},
        {R"({"status":"paused"})", "Vellix-as-Code task t1 returned unknown status: paused"},
        {R"({"status":"retrying"})", "pending"},
        {R"({"status":"running","poll_after_seconds":3})", "pending 3"},
        {R"({"status":"queued","poll_after_seconds":"2"})", "pending"},
        {R"({"status":"failed","error":{"code":"C","message":"M"}})", "Vellix-as-Code task t1 failed: C: M"},
        {R"({"status":"failed","error":{"message":"M"}})", "Vellix-as-Code task t1 failed: M"},
        {R"({"status":"failed","error":{"code":"","x":1}})", R"(Vellix-as-Code task t1 failed: {"code":"","x":1})"},
        {R"({"status":"failed","error":"boom"})", R"(Vellix-as-Code task t1 failed: "boom")"},
        {R"({"status":"failed"})", "Vellix-as-Code task t1 failed: null"},
        {R"({"status":"succeeded"})", "Vellix-as-Code task t1 succeeded with a malformed result"},
        // A map that is there but null is malformed, as a map of another type is.
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":null,
             "resourceIdToPropertyIdMappings":{"P1":"X"},"createdRecordCounts":{}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToPointerMappings":null,
             "resourceIdToPropertyIdMappings":{"P1":"X"},"createdRecordCounts":{}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"failed","error":{"code":"C","message":7}})", "Vellix-as-Code task t1 failed: C"},
        {R"({"status":"succeeded","result":{"object":"other","resourceIdToResourcePointers":{},"createdRecordCounts":{}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":{}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":{},"createdRecordCounts":{"page":-1}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":{},"createdRecordCounts":{"page":1.5}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":{"r":{"id":"x"}},"createdRecordCounts":{}},"x":1})",
         R"(ok {"r":{"id":"x"}} {})"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":{},
             "resourceIdToPointerMappings":5,"createdRecordCounts":{"page":2,"database":1}}})",
         R"(ok {} {"database":1,"page":2})"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","createdRecordCounts":{},
             "resourceIdToPointerMappings":{"R1":{"table":"T","id":"B","spaceId":"S"}},
             "resourceIdToPropertyIdMappings":{"P1":"X"}}})",
         R"(ok {"P1":{"id":"X","spaceId":"ws","type":"collection_property"},"R1":{"id":"B","spaceId":"S","type":"T"}} {})"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","createdRecordCounts":{},
             "resourceIdToPointerMappings":{"R1":{"table":"","id":"B","spaceId":"S"}}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","createdRecordCounts":{},
             "resourceIdToPropertyIdMappings":{"P1":3}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","createdRecordCounts":{},
             "resourceIdToPointerMappings":{"R1":{"table":"T","id":"B","spaceId":"S"}},
             "resourceIdToPropertyIdMappings":{"R1":"X"}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
    };
    for (const StatusCase& c : cases) {
        // The second argument is the space id given to pointers built from property mappings.
        auto poll = interpret_task_status("t1", "ws", parse(c.answer));
        std::string got;
        if (!poll) {
            got = poll.error().message();
            // All error rows share one kind and exit code, whether the task failed or its answer
            // could not be read. None carries a status, so callers cannot tell the two apart by
            // it.
            EXPECT_EQ(poll.error().kind(), CliError::Kind::Api) << c.answer;
            EXPECT_FALSE(poll.error().status().has_value());
            EXPECT_EQ(poll.error().exit_code(), 5);
        } else if (auto* pending = std::get_if<vellix_as_code::TaskPending>(&*poll)) {
            // An absent wait must stay distinct from a wait of zero, since poll_wait_seconds turns
            // the first into 1 second and the second into 0.
            got = pending->wait_seconds ? "pending " + json::write_value(*pending->wait_seconds, json::Layout::Compact)
                                        : "pending";
            // The wait is a double, so 3 may be written as "3.0"; cutting the last two characters
            // gives the "pending 3" of the table.
            if (got.ends_with(".0")) got.resize(got.size() - 2);
        } else {
            // std::get throws if the variant holds something else, so an outcome of a new type
            // fails the test here and is not misread as a result.
            const auto& result = std::get<vellix_as_code::RunResult>(*poll);
            // The compact texts have their keys in sorted order, whatever the order in the answer:
            // page before database comes out as {"database":1,"page":2}.
            got = "ok " + std::string(result.resource_pointers.compact()) + " " +
                  std::string(result.created_record_counts.compact());
        }
        // The answer is printed with a mismatch because EXPECT_EQ lets the loop go on, and the
        // line number alone would not tell which row failed.
        EXPECT_EQ(got, c.expected) << c.answer;
    }
}

// The range is 0 to 300 seconds with both ends allowed, and 1 second stands in for a missing wait.
TEST(VacTaskStatus, ClampsTheWait) {
    EXPECT_EQ(poll_wait_seconds(std::nullopt), 1.0);
    EXPECT_EQ(poll_wait_seconds(0.0), 0.0);
    EXPECT_EQ(poll_wait_seconds(-3.0), 0.0);
    EXPECT_EQ(poll_wait_seconds(2.5), 2.5);
    // A double this large fits no integer count of milliseconds, so the bound has to be applied
    // before any such conversion.
    EXPECT_EQ(poll_wait_seconds(1e300), 300.0);
    EXPECT_EQ(poll_wait_seconds(std::numeric_limits<double>::infinity()), 300.0);
    // NaN compares false with everything, so a plain pair of less-than tests could let it through.
    // It has to end at the upper bound.
    EXPECT_EQ(poll_wait_seconds(std::numeric_limits<double>::quiet_NaN()), 300.0);
}

}  // namespace
}  // namespace vlx
