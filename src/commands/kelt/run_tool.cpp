/*
 * Sends tool calls to the public API and turns the answers into records or JSON values. The table
 * and view wrappers build an input object and go through the typed `call_tool` template to
 * `call_tool_body`, which posts it through `send_tool_request`. The untyped calls first get a
 * client from `shared_api`, which keeps one in a process-wide slot and replaces it when the
 * version or context settings differ. That slot has no lock, so untyped calls must not overlap.
 * For a wait, `deadline_after` fixes the end, and `call_tool_until` and `sleep_until_next_poll`
 * both measure against it.
 */
#include "commands/kelt/run_tool.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "commands/context.h"
#include "http/trace.h"
#include "output.h"
#include "public_api/openapi_cache.h"

namespace vlx::kelt::run_tool {

namespace {

// Used by the single untyped call and by the poll, so both report an undecodable body in the same
// words.
constexpr std::string_view kUntypedParseMessage = "Failed to parse the tool result";

// The untyped calls' client, built on first use and kept for the rest of the process.
struct SharedClient {
    std::optional<std::string> vellix_version;
    Environment environment;
    ExplicitConfigPath workers_config_file;
    std::string base_url;
    bool verbose;
    bool unsafe_verbose;
    PublicApiSession client;

    // Compares the settings the client was built under. A new context setting that affects
    // `public_api` needs a field and a comparison here, or a client built under the old setting
    // would be reused. An absent version matches only an absent version, not an empty string.
    bool serves(const std::optional<std::string>& version, const CommandContext& context,
                const std::string& base) const {
        return vellix_version == version && environment == context.environment &&
               workers_config_file == context.project_config.path() && base_url == base && verbose == context.verbose &&
               unsafe_verbose == context.unsafe_verbose;
    }
};

// Returns the slot by reference so that `shared_api` can fill or replace it; it is null until the
// first untyped call.
std::unique_ptr<SharedClient>& shared_client() {
    static std::unique_ptr<SharedClient> client;
    return client;
}

// The cast drops the fraction of a millisecond: 1.9 ms is shown as 1 ms.
HumanText verbose_line(std::string_view tool, std::chrono::steady_clock::duration elapsed) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return styled(Style::Dim, "* kelt tool " + std::string(tool) + " (" + std::to_string(ms) + " ms)") + "\n";
}

}  // namespace

namespace {

// The common end of both body calls. Failures return before the timing line, so that line appears
// only for an answer that is handed back.
Result<std::string> send_tool_request(const PublicApiClient& client, std::string_view tool,
                                      PublicApiRequest request,
                                      std::optional<std::size_t> answer_cap) {
    const std::size_t max_answer_bytes =
        answer_cap.value_or(http::request_limits(http::RequestKind::Whole).answer_cap);
    TraceWriter writer = stderr_trace_writer();
    auto started = std::chrono::steady_clock::now();

    // Read whole, under the whole-exchange limit and the policy's cap; a smaller cap of the
    // caller's is checked on what arrived.
    VLX_TRY_ASSIGN(PublicApiResponse response,
                   execute_sensitive_public_request(*client.http, std::move(request), writer));
    // The exchange itself succeeded here, but reading the body did not. This is tested before the
    // body is taken, so a partial body never passes as a tool result.
    if (response.body_error) {
        return CliError::request_with_hint(std::string(READ_BODY_FAILED), std::nullopt,
                                           http::client_error_cause(*response.body_error));
    }
    std::string body = std::move(response.body);
    // The cap itself is allowed: with a cap of 10 bytes, 10 pass and 11 are refused.
    if (body.size() > max_answer_bytes) {
        return CliError::request_with_hint(
            std::string(READ_BODY_FAILED), std::nullopt,
            make_cause("The tool answer is too large",
                       make_headline_cause("the answer is larger than " + http::describe_size(max_answer_bytes))));
    }
    if (client.verbose) {
        // The timing line has a style of its own: written for people, beside the trace.
        write_stderr(verbose_line(tool, std::chrono::steady_clock::now() - started));
        // Nested under `verbose`, so `unsafe_verbose` alone prints no body here.
        if (client.unsafe_verbose) write_body_trace(writer, body, trace_content_type(response.headers));
    }
    return body;
}

}  // namespace

// The tool name is appended to the path unchanged, so it must already be fit for a URL path.
Result<std::string> call_tool_body(const PublicApiClient& client, std::string_view tool, nlohmann::json input,
                                   std::optional<std::size_t> max_answer_bytes) {
    PublicApiRequest request = client.request("POST", "/v1/tools/" + std::string(tool));
    request.body = std::move(input);
    return send_tool_request(client, tool, std::move(request), max_answer_bytes);
}

Result<std::string> call_tool_text_body(const PublicApiClient& client, std::string_view tool, std::string input_text) {
    PublicApiRequest request = client.request("POST", "/v1/tools/" + std::string(tool));
    // Set in place of `body`: the text is not parsed into a JSON value here, so the caller answers
    // for its being valid JSON.
    request.json_text = std::move(input_text);
    return send_tool_request(client, tool, std::move(request), std::nullopt);
}

namespace {

// The process's shared client for this version and context, built on first use.
Result<const PublicApiClient*> shared_api(const std::optional<std::string>& vellix_version,
                                          const CommandContext& context) {
    std::string base_url = public_api_base_url(context.environment);
    std::unique_ptr<SharedClient>& shared = shared_client();
    if (shared == nullptr || !shared->serves(vellix_version, context, base_url)) {
        // The new session is obtained before the slot is touched; if that fails, the previous
        // client stays in place.
        VLX_TRY_ASSIGN(PublicApiSession client, context.public_api(vellix_version));
        // Nothing of the previous client is in use between two calls.
        shared = std::make_unique<SharedClient>(
            SharedClient{vellix_version, context.environment, context.project_config.path(), std::move(base_url),
                         context.verbose, context.unsafe_verbose, std::move(client)});
    }
    // Points into the slot, so it holds only until an untyped call with other settings replaces
    // the client. Use it within the call and do not store it.
    return &shared->client.client;
}

}  // namespace

Result<nlohmann::json> call_tool(const std::optional<std::string>& vellix_version, const CommandContext& context,
                                 std::string_view tool, nlohmann::json input) {
    VLX_TRY_ASSIGN(const PublicApiClient* api, shared_api(vellix_version, context));
    // The explicit template argument selects the typed overload from the header, which sends and
    // decodes.
    return call_tool<nlohmann::json>(*api, tool, std::move(input), kUntypedParseMessage);
}

std::chrono::steady_clock::time_point deadline_after(std::uint64_t seconds) {
    using clock = std::chrono::steady_clock;
    clock::time_point now = clock::now();
    // Whole seconds left before the clock's end, rounded down. With 100.7 s left this is 100: a
    // wait of 99 is added, a wait of 100 gives the clock's end. Comparing unsigned values first
    // also keeps a huge `seconds` from turning negative in the cast below.
    auto room = std::chrono::duration_cast<std::chrono::seconds>(clock::time_point::max() - now).count();
    if (seconds >= static_cast<std::uint64_t>(room)) return clock::time_point::max();
    return now + std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

Result<std::optional<nlohmann::json>> call_tool_until(const std::optional<std::string>& vellix_version,
                                                      const CommandContext& context, std::string_view tool,
                                                      nlohmann::json input,
                                                      std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    // The cast above rounds toward zero, so with 0.9 ms left nothing is sent and the poll counts
    // as timed out.
    if (left.count() <= 0) return std::optional<nlohmann::json>();
    // A client's total time-out is at least 1 ms; a deadline at the clock's end is no time-out.
    std::optional<milliseconds> limit;
    if (deadline != steady_clock::time_point::max()) limit = std::max(left, milliseconds(1));
    // A failure in the last 20 ms counts as the time-out, since a request may be cut off slightly
    // before the deadline. With the deadline at 1000 ms, a failure at 985 gives none and one at
    // 970 is returned as an error. With the deadline at the clock's end, failures stay errors.
    auto past_deadline = [&] { return steady_clock::now() + milliseconds(20) >= deadline; };
    Result<const PublicApiClient*> shared = shared_api(vellix_version, context);
    if (!shared) {
        if (past_deadline()) return std::optional<nlohmann::json>();
        return std::move(shared).error();
    }
    // The shared client's token and version, on an HTTP client of this poll's own whose every
    // request ends at the deadline.
    http::HttpClient http = limit ? CommandContext::http(*limit) : CommandContext::http();
    // A copy, so pointing it at the local HTTP client leaves the shared one unchanged. `http` is
    // declared first and so outlives `api`, which only holds its address.
    PublicApiClient api = **shared;
    api.http = &http;
    Result<nlohmann::json> value = call_tool<nlohmann::json>(api, tool, std::move(input), kUntypedParseMessage);
    // Only a failure is weighed against the deadline; an answer that arrived is returned even if
    // the deadline has passed meanwhile.
    if (!value) {
        if (past_deadline()) return std::optional<nlohmann::json>();
        return std::move(value).error();
    }
    return std::optional<nlohmann::json>(std::move(value).value());
}

bool sleep_until_next_poll(std::chrono::milliseconds interval, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    auto now = steady_clock::now();
    if (now >= deadline) return false;
    // With 3 s left and an interval of 5 s, it sleeps 3 s and returns false. Exactly 5 s left
    // gives false too, so a loop on this result does not start a poll at the deadline.
    if (deadline - now <= interval) {
        std::this_thread::sleep_until(deadline);
        return false;
    }
    std::this_thread::sleep_for(interval);
    return true;
}

Result<TablePlanResponse> plan_table(const PublicApiClient& client, const DesiredTable& table) {
    // Converted before the call, so a table that cannot be written as JSON returns its error and
    // nothing is sent.
    VLX_TRY_ASSIGN(nlohmann::json value, json::to_json_value(table));
    return call_tool<TablePlanResponse>(client, "kelt_plan_table", {{"table", std::move(value)}},
                                        "Failed to parse Kelt table plan");
}

Result<TableSchemaResponse> get_table_schema(std::string_view table_id, const PublicApiClient& client) {
    // The nested braces make a JSON object with one key, not an array: a list whose elements are
    // all pairs starting with a string becomes an object.
    return call_tool<TableSchemaResponse>(client, "kelt_get_table_schema", {{"tableId", std::string(table_id)}},
                                          "Failed to parse Kelt table schema");
}

Result<QueryResult> query_rows(const PublicApiClient& client, std::string_view table_id, const QueryRowsInput& query) {
    VLX_TRY_ASSIGN(nlohmann::json request, json::to_json_value(query));
    return call_tool<QueryResult>(client, "kelt_query_rows",
                                  {{"request", std::move(request)}, {"tableId", std::string(table_id)}},
                                  "Failed to parse Kelt rows");
}

// Takes the same query and returns the same result record as `query_rows`; the tool, the id's key
// and the parse message differ.
Result<QueryResult> query_view_rows(const PublicApiClient& client, std::string_view view_id,
                                    const QueryRowsInput& query) {
    VLX_TRY_ASSIGN(nlohmann::json request, json::to_json_value(query));
    return call_tool<QueryResult>(client, "kelt_query_view_rows",
                                  {{"request", std::move(request)}, {"viewId", std::string(view_id)}},
                                  "Failed to parse Kelt view rows");
}

}  // namespace vlx::kelt::run_tool
