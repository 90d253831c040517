// Lines of the build stream.
#include <gtest/gtest.h>

#include "records/build_stream.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_cases;
using test::RecordCase;

// Reads single lines of a build stream with two different result payloads and checks the JSON
// written back or the error message. The tag selects the kind of line, and the template argument
// decides what a result holds. Lines and payloads are accepted as objects or as arrays in field
// order, and are written back as objects with the tag first.
TEST(BuildStreamLine, WorkerBuildResult) {
    // A missing runId and a null one are both written as null. The array form is stricter: a
    // result of one element is refused although the object may omit runId, and three elements are
    // too many. Unknown fields, such as ts and x in the log line, are dropped rather than refused.
    const RecordCase cases[] = {
        {R"({"result":{"ok":true,"runId":"r1"},"_tag":"result"})",
         R"({"_tag":"result","result":{"ok":true,"runId":"r1"}})"},
        {R"({"_tag":"result","result":{"ok":true}})", R"({"_tag":"result","result":{"ok":true,"runId":null}})"},
        {R"({"_tag":"result","result":{"ok":true,"runId":null}})",
         R"({"_tag":"result","result":{"ok":true,"runId":null}})"},
        {R"(["result",[false,"r"]])", R"({"_tag":"result","result":{"ok":false,"runId":"r"}})"},
        {R"({"_tag":"result","result":{"runId":"r"}})", "error: missing field `ok`"},
        {R"({"_tag":"result","result":{"ok":"true"}})", "error: invalid type: string \"true\", expected a boolean"},
        {R"({"_tag":"result","result":{"ok":true,"runId":5}})", "error: invalid type: integer `5`, expected a string"},
        {R"(["result",[true]])", "error: invalid length 1, expected struct BuildResult with 2 elements"},
        {R"(["result",[true,null,1]])", "error: invalid length 3, expected 2 elements in sequence"},
        {R"(["error"])", "error: invalid length 0, expected struct variant BuildStreamLine::Error with 1 element"},
        {R"({"_tag":"log","ts":1,"event":{"stream":"stderr","data":"d","x":[]}})",
         R"({"_tag":"log","event":{"stream":"stderr","data":"d"}})"},
    };
    expect_cases<BuildStreamLine<BuildResult>>(cases);
}

TEST(BuildStreamLine, AppBuildResult) {
    // Versions cover the full unsigned 64-bit range: 18446744073709551615, which is 2^64 - 1,
    // comes back exact. A negative number is the right type with a wrong value, whereas 7.0 is
    // refused by type even though it is whole. Unlike runId, currentBuildVersion cannot be left
    // out.
    const RecordCase cases[] = {
        {R"({"_tag":"result","result":{"version":7,"currentBuildVersion":7}})",
         R"({"_tag":"result","result":{"version":7,"currentBuildVersion":7}})"},
        {R"({"_tag":"result","result":{"version":18446744073709551615,"currentBuildVersion":0}})",
         R"({"_tag":"result","result":{"version":18446744073709551615,"currentBuildVersion":0}})"},
        {R"({"_tag":"result","result":{"version":-1,"currentBuildVersion":0}})",
         "error: invalid value: integer `-1`, expected u64"},
        {R"({"_tag":"result","result":{"version":7.0,"currentBuildVersion":0}})",
         "error: invalid type: floating point `7.0`, expected u64"},
        {R"({"_tag":"result","result":{"version":"7","currentBuildVersion":0}})",
         "error: invalid type: string \"7\", expected u64"},
        {R"({"_tag":"result","result":{"version":7}})", "error: missing field `currentBuildVersion`"},
    };
    expect_cases<BuildStreamLine<AppBuildResult>>(cases);
}

}  // namespace
}  // namespace vlx
