// Lines of the exec stream, its log events and the capability run.
#include <gtest/gtest.h>

#include "records/build_stream.h"
#include "records/exec_stream.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_cases;
using test::RecordCase;

// Whatever form a line arrives in, it is written back as an object with the tag first, the event's
// stream before its data, and the keys of a result sorted. Members that are not known, such as
// "at", are dropped. In the array form the first element is the tag and the rest are the variant's
// fields by position, and the event inside may be an array too.
TEST(ExecStreamLine, TagAnywhereObjectAndArrayForms) {
    const RecordCase cases[] = {
        {R"({"_tag":"log","event":{"stream":"stdout","data":"hi"}})",
         R"({"_tag":"log","event":{"stream":"stdout","data":"hi"}})"},
        {R"({"event":{"data":"hi","stream":"stderr"},"_tag":"log"})",
         R"({"_tag":"log","event":{"stream":"stderr","data":"hi"}})"},
        {R"({"error":"boom","_tag":"error","at":1})", R"({"_tag":"error","error":"boom"})"},
        {R"({"result":null,"_tag":"result"})", R"({"_tag":"result","result":null})"},
        {R"({"_tag":"result","result":{"b":1,"a":[]}})", R"({"_tag":"result","result":{"a":[],"b":1}})"},
        {R"(["error","boom"])", R"({"_tag":"error","error":"boom"})"},
        {R"(["log",{"stream":"stdout","data":"x"}])", R"({"_tag":"log","event":{"stream":"stdout","data":"x"}})"},
        {R"(["log",["stderr","x"]])", R"({"_tag":"log","event":{"stream":"stderr","data":"x"}})"},
        {" \t{\"_tag\":\"result\",\"result\":3}\r", R"({"_tag":"result","result":3})"},
    };
    expect_cases<ExecStreamLine>(cases);
}

TEST(ExecStreamLine, Errors) {
    // The tag may come last, so the line is read through once to find it before the variant is
    // read from what was kept. Errors of the first step carry a position: the second "_tag" of the
    // duplicate case ends at column 20. Lengths in the array form leave out the tag, so ["error"]
    // has length 0 and ["error","a","b"] has length 2.
    const RecordCase cases[] = {
        // Found while collecting the tag: positioned.
        {R"({"event":{"stream":"stdout","data":"x"}})", "error: missing field `_tag` at line 1 column 40"},
        {R"({"_tag":"log","_tag":"log"})", "error: duplicate field `_tag` at line 1 column 20"},
        {R"({"_tag":"Log"})",
         "error: unknown variant `Log`, expected one of `log`, `result`, `error` at line 1 column 13"},
        {R"({"_tag":1})", "error: invalid type: integer `1`, expected variant identifier at line 1 column 9"},
        {"[]", "error: missing field `_tag` at line 1 column 2"},
        {R"("log")",
         "error: invalid type: string \"log\", expected internally tagged enum ExecStreamLine at line 1 column 5"},
        {"", "error: EOF while parsing a value at line 1 column 0"},
        {R"({"_tag":"error","error":"a"} {"_tag":"error","error":"b"})",
         "error: trailing characters at line 1 column 30"},
        // Found in the buffered variant: no position.
        {R"({"_tag":"log"})", "error: missing field `event`"},
        {R"({"_tag":"result"})", "error: missing field `result`"},
        {R"({"_tag":"error","error":"a","error":"b"})", "error: duplicate field `error`"},
        {R"({"_tag":"error","error":null})", "error: invalid type: unit value, expected a string"},
        {R"({"_tag":"log","event":{"stream":"stdout"}})", "error: missing field `data`"},
        {R"({"_tag":"log","event":["stdout"]})",
         "error: invalid length 1, expected struct ExecLogEvent with 2 elements"},
        {R"({"_tag":"log","event":"x"})", "error: invalid type: string \"x\", expected struct ExecLogEvent"},
        {R"(["error"])", "error: invalid length 0, expected struct variant ExecStreamLine::Error with 1 element"},
        {R"(["log"])", "error: invalid length 0, expected struct variant ExecStreamLine::Log with 1 element"},
        {R"(["error","a","b"])", "error: invalid length 2, expected 1 element in sequence"},
    };
    expect_cases<ExecStreamLine>(cases);
}

TEST(ExecStreamLine, NestingBudgetCountsTheLineItself) {
    // Builds a result made of nested empty arrays: line(2) gives {"_tag":"result","result":[[]]}.
    auto line = [](int arrays) {
        return R"({"_tag":"result","result":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    // The object of the line is one level itself: with 126 arrays the depth is 127, which is
    // accepted, and with 127 arrays it is 128, which is refused.
    EXPECT_TRUE(json::deserialize<ExecStreamLine>(line(126)).ok());
    auto deep = json::deserialize<ExecStreamLine>(line(127));
    ASSERT_FALSE(deep.ok());
    // rfind with start 0 can match only at the beginning, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(deep.error().message().rfind("recursion limit exceeded", 0), 0u) << deep.error().message();
}

// The comparison is case-sensitive, so "STDERR" does not count as the error stream.
TEST(ExecLogEvent, OnlyExactStderrIsTheErrorStream) {
    EXPECT_TRUE((ExecLogEvent{"stderr", ""}.is_stderr()));
    EXPECT_FALSE((ExecLogEvent{"STDERR", ""}.is_stderr()));
    EXPECT_FALSE((ExecLogEvent{"stdout", ""}.is_stderr()));
}

TEST(RunCapability, RequestAndReply) {
    // The arguments are given with "b" before "a" and come out sorted, whereas the request's own
    // members keep a fixed order and are written in camel case.
    RunCapabilityRequest request{"w1", "sync1", json::parse_value(R"({"b":1,"a":true})").value(), true};
    EXPECT_EQ(json::serialize(request).value(),
              R"({"workerId":"w1","capabilityKey":"sync1","args":{"a":true,"b":1},"stream":true})");

    // The result member must be present, but null is a value like any other: {"result":null} is
    // read, while {} is an error. Here the positions are kept, since no tag has to be found first.
    // The error text says RunCapabilityResponse although the type read is RunCapabilityResult.
    const RecordCase cases[] = {
        {R"({"result":null})", R"({"result":null})"},
        {R"({"result":[]})", R"({"result":[]})"},
        {R"({"result":"s","more":1})", R"({"result":"s"})"},
        {"{}", "error: missing field `result` at line 1 column 2"},
        {"[]", "error: invalid length 0, expected struct RunCapabilityResponse with 1 element at line 1 column 2"},
    };
    expect_cases<RunCapabilityResult>(cases);
}

}  // namespace
}  // namespace vlx
