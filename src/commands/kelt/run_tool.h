// Calls Kelt tools: one POST of the tool's input object to /v1/tools/<tool> of the public API,
// the whole answer body being the tool's result.
//
//   auto client = context.public_api(version);                            // one per command
//   auto plan = run_tool::call_tool<TablePlanResponse>(client->client, "kelt_plan_table", input,
//                                                      "Failed to parse Kelt table plan");
//   auto value = run_tool::call_tool(version, context, "kelt_list_catalog", input);  // untyped
//
// Every request keeps the request policy (http/request_policy.h); an answer larger than
// the request policy's cap is refused. The untyped call shares one client per
// process, so the token and the Vellix-Version are resolved once however many pages or polls
// follow.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"
#include "http/http_client.h"
#include "json/json.h"
#include "public_api/client.h"
#include "records/kelt/plans.h"
#include "records/kelt/queries.h"
#include "records/kelt/tables.h"

namespace vlx::kelt {

namespace run_tool {


// One call: the answer body of a 2xx answer, whole. A body that cannot be read (or is larger
// than `max_answer_bytes`, by default the request policy's cap) is CliError::RequestWithHint
// READ_BODY_FAILED with the transfer's failure as its headline cause. With --verbose the
// line "* kelt tool <tool> (<ms> ms)" follows the response trace, with --unsafe-verbose too
// the body.
Result<std::string> call_tool_body(const PublicApiClient& client, std::string_view tool, nlohmann::json input,
                                   std::optional<std::size_t> max_answer_bytes = std::nullopt);

// The same call with an input already written as compact JSON text, sent as it is.
Result<std::string> call_tool_text_body(const PublicApiClient& client, std::string_view tool, std::string input_text);

// The typed call: the body decoded as T (any record of the JSON module, or nlohmann::json).
// A body that is not one JSON document fitting T is CliError::ResponseParse `parse_message`
// with the reader's error as cause.
template <class T>
Result<T> call_tool(const PublicApiClient& client, std::string_view tool, nlohmann::json input,
                    std::string_view parse_message) {
    VLX_TRY_ASSIGN(std::string body, call_tool_body(client, tool, std::move(input)));
    Result<T> decoded = json::deserialize<T>(body);
    if (!decoded) return CliError::response_parse(std::string(parse_message), make_cause(decoded.error().message()));
    return decoded;
}

// The untyped call: the result as a JSON value, through the process's shared client for this
// version and context (built on first use; a failure to build it is returned and nothing is
// sent). The parse message is "Failed to parse the tool result".
Result<nlohmann::json> call_tool(const std::optional<std::string>& vellix_version, const CommandContext& context,
                                 std::string_view tool, nlohmann::json input);

// The deadline of a wait of `seconds` from now; a time beyond the clock's range is the clock's
// end (never an overflow).
std::chrono::steady_clock::time_point deadline_after(std::uint64_t seconds);

// One poll of a wait: the untyped call with the shared client's token and Vellix-Version, on
// an HTTP client of its own whose every request is cut off at `deadline`. None when the
// deadline passed first: a request cut off that way is the wait's time-out, not a request
// error.
Result<std::optional<nlohmann::json>> call_tool_until(const std::optional<std::string>& vellix_version,
                                                      const CommandContext& context, std::string_view tool,
                                                      nlohmann::json input,
                                                      std::chrono::steady_clock::time_point deadline);

// Sleeps `interval` or until `deadline`, whichever comes first; false when the deadline came.
bool sleep_until_next_poll(std::chrono::milliseconds interval, std::chrono::steady_clock::time_point deadline);

// kelt_plan_table with {"table": the declared table}.
Result<TablePlanResponse> plan_table(const PublicApiClient& client, const DesiredTable& table);
// kelt_get_table_schema with {"tableId": table_id}.
Result<TableSchemaResponse> get_table_schema(std::string_view table_id, const PublicApiClient& client);

// kelt_query_rows with {"request": the query, "tableId": table_id}.
Result<QueryResult> query_rows(const PublicApiClient& client, std::string_view table_id, const QueryRowsInput& query);
// kelt_query_view_rows with {"request": the query, "viewId": view_id}.
Result<QueryResult> query_view_rows(const PublicApiClient& client, std::string_view view_id, const QueryRowsInput& query);

// Decodes a value that the untyped call returned; a failure is CliError::Json `message` with
// the reader's error as cause.
template <class T>
Result<T> decode_result(const nlohmann::json& value, std::string_view message) {
    Result<T> decoded = json::from_json_value<T>(value);
    if (!decoded) return CliError::json(std::string(message), make_cause(decoded.error().message()));
    return decoded;
}

}  // namespace run_tool
}  // namespace vlx::kelt
