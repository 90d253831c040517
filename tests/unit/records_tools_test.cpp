// The tool records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/tools.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_messages;
using test::RecordCase;

// Pins the tool records: the function list, the description of one function, and a call with its
// arguments and result. Replies are read from text and written back in the record's own key order,
// whatever order came in. Free-form JSON, such as a call's result or arguments, has no such order
// and comes out with sorted keys. Error texts here carry no position.
TEST(ToolRecords, ListFunctions) {
    const RecordCase cases[] = {
        {R"({"functions":[{"mutating":true,"description":"d","functionName":"f","extra":[1]}]})",
         R"({"functions":[{"functionName":"f","description":"d","mutating":true}]})"},
        {R"({"functions":[]})", R"({"functions":[]})"},
        {R"({"functions":null})", "error: invalid type: null, expected a sequence"},
        {R"({"functions":[{"functionName":"f","description":"d"}]})", "error: missing field `mutating`"},
        {R"({"functions":[{"functionName":"f","description":"d","mutating":null}]})",
         "error: invalid type: null, expected a boolean"},
    };
    expect_messages<ListFunctionsResponse>(cases);
}

// An absent `signatureDocumentation` is written as null, but the array form must still give it:
// five elements fail against six. A repeated key is reported ahead of missing members, and a first
// value of null counts as seen, so the last case names the duplicate although the required members
// are absent too.
TEST(ToolRecords, DescribedFunctionIsInKeyOrder) {
    const RecordCase cases[] = {
        {R"({"function":{"functionName":"f","mutating":false,"signature":"","documentation":"","description":"d"}})",
         R"({"function":{"description":"d","documentation":"","functionName":"f","mutating":false,"signature":"",)"
         R"("signatureDocumentation":null}})"},
        {R"({"function":["d","doc","f",true,"sig","sd"]})",
         R"({"function":{"description":"d","documentation":"doc","functionName":"f","mutating":true,)"
         R"("signature":"sig","signatureDocumentation":"sd"}})"},
        {R"({"function":["d","doc","f",true,"sig"]})",
         "error: invalid length 5, expected struct DescribedFunction with 6 elements"},
        {R"({"functionName":"f","mutating":false,"signature":"","documentation":"","description":"d"})",
         "error: missing field `function`"},
        {R"({"function":{"signatureDocumentation":null,"signatureDocumentation":"x"}})",
         "error: duplicate field `signatureDocumentation`"},
    };
    expect_messages<DescribeFunctionResponse>(cases);
}

TEST(ToolRecords, CallFunction) {
    // `result` must be present, yet null is a valid value for it; only a missing key is an error.
    const RecordCase cases[] = {
        {R"({"result":null})", R"({"result":null})"},
        {R"({"result":{"b":[],"a":1}})", R"({"result":{"a":1,"b":[]}})"},
        {"{}", "error: missing field `result`"},
    };
    expect_messages<CallFunctionResponse>(cases);

    // A call without arguments still writes `functionArgs` as an empty object.
    CallFunctionRequest call{"search", {}};
    EXPECT_EQ(json::serialize(call).value(), R"({"functionName":"search","functionArgs":{}})");
    // The parsed arguments stay in a named variable because `items()` refers to them while the
    // loop runs.
    auto args = json::parse_value(R"({"b":1,"a":{"d":2,"c":3}})").value();
    for (auto& [k, v] : args.items()) call.function_args[k] = v;
    // Sorting reaches nested objects: `b` before `a` and `d` before `c` in the input both come out
    // reversed.
    EXPECT_EQ(json::serialize(call).value(), R"({"functionName":"search","functionArgs":{"a":{"c":3,"d":2},"b":1}})");
    EXPECT_EQ(json::serialize(DescribeFunctionRequest{"search"}).value(), R"({"functionName":"search"})");
}

}  // namespace
}  // namespace vlx
