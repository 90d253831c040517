// Records of the workspace's agent tools: workersListFunctions,
// workersDescribeFunction and workersCallFunction.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// One function of the list; `mutating` true means write access.
struct ListFunction {
    std::string function_name;
    std::string description;
    bool mutating = false;
};

// Reply of workersListFunctions (posted with `{}`); the functions are kept as text and printed one
// at a time.
struct ListFunctionsResponse {
    json::RawList<ListFunction> functions;
};

// A function's full description. Its fields stand in key order, unlike those
// of ListFunction. `signatureDocumentation` may be missing from the object
// form but needs its element in the array form; it is written as null when
// absent.
struct DescribedFunction {
    std::string description;
    std::string documentation;
    std::string function_name;
    bool mutating = false;
    std::string signature;
    std::optional<std::string> signature_documentation;
};

// Reply of workersDescribeFunction.
struct DescribeFunctionResponse {
    DescribedFunction function;
};

// Reply of workersCallFunction; `result` is required, null is a value. It is only printed, so it
// stays text.
struct CallFunctionResponse {
    json::RawValue result;
};

// Body of workersDescribeFunction.
struct DescribeFunctionRequest {
    std::string function_name;
};

// Body of workersCallFunction; the arguments are always an object, sent with
// their keys in key order.
struct CallFunctionRequest {
    std::string function_name;
    std::map<std::string, nlohmann::json> function_args;
};

VLX_JSON_RECORD(ListFunction);
VLX_JSON_RECORD(ListFunctionsResponse);
VLX_JSON_RECORD(DescribedFunction);
VLX_JSON_RECORD(DescribeFunctionResponse);
VLX_JSON_RECORD(CallFunctionResponse);
VLX_JSON_RECORD(DescribeFunctionRequest);
VLX_JSON_RECORD(CallFunctionRequest);

}  // namespace vlx
