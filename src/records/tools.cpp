/*
 * Maps the records for listing, describing and calling agent tools to their JSON keys. Each
 * descriptor is a static built on first use, and nested records are handled through their own
 * descriptors, as DescribeFunctionResponse does with DescribedFunction.
 */
#include "records/tools.h"

namespace vlx {

VLX_JSON_RECORD(ListFunction) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<ListFunction>("ListFunction",
        json::field("functionName", &ListFunction::function_name),
        json::field("description", &ListFunction::description),
        json::field("mutating", &ListFunction::mutating));
    return d;
}

VLX_JSON_RECORD(ListFunctionsResponse) {
    static const auto d = json::record<ListFunctionsResponse>("ListFunctionsResponse",
        json::field("functions", &ListFunctionsResponse::functions));
    return d;
}

VLX_JSON_RECORD(DescribedFunction) {
    using R = DescribedFunction;
    // `signatureDocumentation` is optional but has no defaulted(), so the array form needs all six
    // elements, with the last one null when there is no text. The positions differ from
    // ListFunction, where `functionName` comes first.
    static const auto d = json::record<R>("DescribedFunction",
        json::field("description", &R::description),
        json::field("documentation", &R::documentation),
        json::field("functionName", &R::function_name),
        json::field("mutating", &R::mutating),
        json::field("signature", &R::signature),
        json::field("signatureDocumentation", &R::signature_documentation));
    return d;
}

VLX_JSON_RECORD(DescribeFunctionResponse) {
    static const auto d = json::record<DescribeFunctionResponse>("DescribeFunctionResponse",
        json::field("function", &DescribeFunctionResponse::function));
    return d;
}

VLX_JSON_RECORD(CallFunctionResponse) {
    static const auto d = json::record<CallFunctionResponse>("CallFunctionResponse",
        json::field("result", &CallFunctionResponse::result));
    return d;
}

VLX_JSON_RECORD(DescribeFunctionRequest) {
    static const auto d = json::record<DescribeFunctionRequest>("DescribeFunctionRequest",
        json::field("functionName", &DescribeFunctionRequest::function_name));
    return d;
}

VLX_JSON_RECORD(CallFunctionRequest) {
    // The arguments come from a std::map, so they are written sorted by key whatever order they
    // were inserted in, and a call without arguments sends an empty object.
    static const auto d = json::record<CallFunctionRequest>("CallFunctionRequest",
        json::field("functionName", &CallFunctionRequest::function_name),
        json::field("functionArgs", &CallFunctionRequest::function_args));
    return d;
    // clang-format on
}

}  // namespace vlx
