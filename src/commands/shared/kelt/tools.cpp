/*
 * Calls the Kelt tools over the public API: the input is POSTed as JSON to /v1/tools/ plus the
 * tool's name, the answer is read whole as text, and the text is then decoded into a record.
 * Functions given a PublicApiClient send on the command's own client; functions given a Scope send
 * on one client kept for the process and rebuilt when the version or a compared setting changes.
 * Both routes end in send_tool_request, which applies the size cap and writes the verbose output.
 * Polls borrow the kept client's settings but use an HTTP client limited to the time left, and
 * return an empty optional when the deadline comes first. deadline_after and sleep_until_next_poll
 * supply the deadline and the pauses around such polls.
 */
#include "commands/shared/kelt/tools.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "commands/context.h"
#include "http/trace.h"
#include "output.h"
#include "public_api/openapi_cache.h"

namespace vlx::shared::kelt {

namespace {

constexpr std::string_view kUntypedParseMessage = "Failed to parse the tool result";

// The untyped calls' client, built on first use and kept for the rest of the process.
struct SharedClient {
    // The six fields before `client` record what it was built for. A new setting that affects how
    // the client is built belongs here and in `serves`, or a call would reuse a client made for
    // the old value.
    std::optional<std::string> vellix_version;
    Environment environment;
    ExplicitConfigPath workers_config_file;
    std::string base_url;
    bool verbose;
    bool unsafe_verbose;
    // Owned here; shared_api hands out a pointer into it, which holds until the next rebuild
    // replaces this object.
    PublicApiSession client;

    // True when each recorded field equals the one asked for. Two absent versions match, but an
    // absent version does not match a given one, so alternating between the two rebuilds the
    // client at every change.
    bool serves(const std::optional<std::string>& version, const CommandContext& context,
                const std::string& base) const {
        return vellix_version == version && environment == context.environment &&
               workers_config_file == context.project_config.path() && base_url == base && verbose == context.verbose &&
               unsafe_verbose == context.unsafe_verbose;
    }
};

// Null until the first shared call. The reference lets shared_api replace the client in place.
std::unique_ptr<SharedClient>& shared_client() {
    static std::unique_ptr<SharedClient> client;
    return client;
}

// The duration is cut to whole milliseconds, not rounded: 1.9 ms prints as "1 ms". The line feed
// stays outside the styled text.
HumanText verbose_line(std::string_view tool, std::chrono::steady_clock::duration elapsed) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return styled(Style::Dim, "* kelt tool " + std::string(tool) + " (" + std::to_string(ms) + " ms)") + "\n";
}

}  // namespace

namespace {

// The POST of a tool's input.
PublicApiRequest tool_request(const PublicApiClient& client, std::string_view tool) {
    // The name goes into the path exactly as given, without escaping, so it must already be a
    // valid path segment. The body is left to the caller: call_tool_body sets a JSON value,
    // apply_rows a finished text.
    return client.request("POST", "/v1/tools/" + std::string(tool));
}

// Sends the request and returns the answer's text undecoded; choosing a reader and an error
// message is the caller's part. An absent `answer_cap` means the cap of the policy for whole
// exchanges.
Result<std::string> send_tool_request(const PublicApiClient& client, std::string_view tool, PublicApiRequest request,
                                      std::optional<std::size_t> answer_cap) {
    const std::size_t max_answer_bytes = answer_cap.value_or(http::request_limits(http::RequestKind::Whole).answer_cap);
    TraceWriter writer = stderr_trace_writer();
    // Taken before the request goes out, so the time reported covers sending, waiting and reading
    // the whole body.
    auto started = std::chrono::steady_clock::now();

    // Read whole, under the whole-exchange limit and the policy's cap; a smaller cap of the
    // caller's is checked on what arrived.
    VLX_TRY_ASSIGN(PublicApiResponse response,
                   execute_sensitive_public_request(*client.http, std::move(request), writer));
    // A response can arrive with its headers intact and its body broken off. This must be tested
    // before the body is used, or a partial text would surface as a parse failure instead of a
    // read failure.
    if (response.body_error) {
        return CliError::request_with_hint(std::string(READ_BODY_FAILED), std::nullopt,
                                           http::client_error_cause(*response.body_error));
    }
    // Moves out the body alone; the headers are still needed below for the content type of the
    // trace.
    std::string body = std::move(response.body);
    // The cap is inclusive: with a cap of 1000, a body of 1000 bytes passes and one of 1001 fails.
    // The test comes before the verbose output, so a refused answer leaves neither a timing line
    // nor a body trace here.
    if (body.size() > max_answer_bytes) {
        return CliError::request_with_hint(
            std::string(READ_BODY_FAILED), std::nullopt,
            make_cause("The tool answer is too large",
                       make_headline_cause("the answer is larger than " + http::describe_size(max_answer_bytes))));
    }
    if (client.verbose) {
        // The timing line has a style of its own: written for people, beside the trace.
        write_stderr(verbose_line(tool, std::chrono::steady_clock::now() - started));
        // Nested on purpose under `verbose`: the body is written when both flags are set, and
        // `unsafe_verbose` alone writes nothing here.
        if (client.unsafe_verbose) write_body_trace(writer, body, trace_content_type(response.headers));
    }
    return body;
}

}  // namespace

// Takes the input by value so that a large one can be moved into the request instead of copied.
Result<std::string> call_tool_body(const PublicApiClient& client, std::string_view tool, nlohmann::json input,
                                   std::optional<std::size_t> max_answer_bytes) {
    PublicApiRequest request = tool_request(client, tool);
    request.body = std::move(input);
    return send_tool_request(client, tool, std::move(request), max_answer_bytes);
}

namespace {

// The process's shared client for this version and context, built on first use.
Result<const PublicApiClient*> shared_api(const std::optional<std::string>& vellix_version,
                                          const CommandContext& context) {
    // Worked out on every call, even when the client is reused, because it is one of the compared
    // values.
    std::string base_url = public_api_base_url(context.environment);
    std::unique_ptr<SharedClient>& shared = shared_client();
    // The null test has to come first, since `serves` reads the fields of an existing client.
    if (shared == nullptr || !shared->serves(vellix_version, context, base_url)) {
        // The new session is made before the old one is given up: if making it fails, the error
        // returns from here and the previous client stays in place for later calls.
        VLX_TRY_ASSIGN(PublicApiSession client, context.public_api(vellix_version));
        // Nothing of the previous client is in use between two calls.
        shared = std::make_unique<SharedClient>(
            SharedClient{vellix_version, context.environment, context.project_config.path(), std::move(base_url),
                         context.verbose, context.unsafe_verbose, std::move(client)});
    }
    // Points into the stored object, so a caller must finish with it, or copy it as poll_body
    // does, before asking for a client again.
    return &shared->client.client;
}

}  // namespace

// Adds the seconds to the present time, stopping at the end of the clock instead of overflowing.
// Zero gives the present moment, which poll_body treats as already past.
std::chrono::steady_clock::time_point deadline_after(std::uint64_t seconds) {
    using clock = std::chrono::steady_clock;
    clock::time_point now = clock::now();
    // Whole seconds left before the clock's last value, rounded down, so any smaller count can be
    // added without overflow.
    auto room = std::chrono::duration_cast<std::chrono::seconds>(clock::time_point::max() - now).count();
    // Compared as unsigned before the cast below: the largest 64-bit value would become -1 as a
    // signed number and give a deadline one second in the past. The value returned here is also
    // the one poll_body takes to mean no time limit.
    if (seconds >= static_cast<std::uint64_t>(room)) return clock::time_point::max();
    return now + std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

// Returns true when the full interval was slept and another poll is due, false when the deadline
// has come, after sleeping up to it if needed.
bool sleep_until_next_poll(std::chrono::milliseconds interval, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    auto now = steady_clock::now();
    if (now >= deadline) return false;
    // With an interval of 5 s and 3 s left, sleeps 3 s and returns false; with exactly 5 s left
    // the result is also false; with 8 s left, sleeps 5 s and returns true.
    if (deadline - now <= interval) {
        std::this_thread::sleep_until(deadline);
        return false;
    }
    // A sleep may last longer than asked, so true does not promise that time is left; poll_body
    // measures it again before sending.
    std::this_thread::sleep_for(interval);
    return true;
}

namespace {

// One Kelt tool: its name and the message of an answer that does not decode (`poll_parse`, when
// set, the message of a poll's answer).
struct Tool {
    // Serves both as the end of the request path and as the name in the verbose timing line.
    std::string_view name;
    std::string_view parse;
    // Empty means that a poll reports `parse` too.
    std::string_view poll_parse = {};
};

// The views in these constants refer to string literals, so they stay valid for the whole run.
// Changing a name changes the path that is called; changing a message changes what the user reads.
constexpr Tool kListTables{"kelt_list_tables", "Failed to parse Kelt tables"};
constexpr Tool kGetTableSchema{"kelt_get_table_schema", "Failed to parse Kelt table schema"};
constexpr Tool kPlanTable{"kelt_plan_table", "Failed to parse Kelt table plan"};
constexpr Tool kApplyTable{"kelt_apply_table", "Failed to parse Kelt table apply result"};
constexpr Tool kEnsureModelView{"kelt_ensure_model_view", "Failed to parse Kelt model view"};
constexpr Tool kGetTableOptimizationContext{"kelt_get_table_optimization_context",
                                            "Failed to parse Kelt table optimization context"};
constexpr Tool kGetView{"kelt_get_view", "Failed to parse Kelt view"};
constexpr Tool kQueryRows{"kelt_query_rows", "Failed to parse Kelt rows"};
constexpr Tool kQueryViewRows{"kelt_query_view_rows", "Failed to parse Kelt view rows"};
constexpr Tool kAddColumn{"kelt_add_column", "Failed to parse Kelt column creation result"};
constexpr Tool kUpdateColumnTitle{"kelt_update_column_title", "Failed to parse Kelt column update result"};
constexpr Tool kRemoveColumn{"kelt_remove_column", "Failed to parse Kelt column deletion result"};
constexpr Tool kGetColumnOptimization{"kelt_get_column_optimization", "Failed to parse Kelt column optimization"};
constexpr Tool kOptimizeColumn{"kelt_optimize_column", "Failed to parse Kelt column optimization"};
constexpr Tool kUnoptimizeColumn{"kelt_unoptimize_column", "Failed to parse Kelt column optimization"};
constexpr Tool kApplyRows{"kelt_apply_rows", "Failed to parse Kelt row import result"};
constexpr Tool kListCatalog{"kelt_list_catalog", "Failed to parse Kelt catalog list response"};
constexpr Tool kListJobs{"kelt_list_jobs", "Failed to parse Kelt jobs response"};
constexpr Tool kGetJob{"kelt_get_job", "Failed to parse Kelt job response"};
constexpr Tool kGetSqlView{"kelt_get_sql_view", "Failed to parse Kelt SQL view response"};
constexpr Tool kPlanSqlView{"kelt_plan_sql_view", "Failed to parse Kelt SQL view plan response"};
constexpr Tool kApplySqlView{"kelt_apply_sql_view", "Failed to parse Kelt SQL view apply response"};
constexpr Tool kDeleteSqlView{"kelt_delete_sql_view", "Failed to parse Kelt SQL view delete response"};
constexpr Tool kSqlQuery{"kelt_sql_query", "Failed to parse Kelt SQL query response"};
constexpr Tool kProvisionCluster{"kelt_provision_cluster", "Failed to parse Kelt cluster provision response"};
// The one tool with a separate poll message: a bad answer to get_cluster_status ends in "cluster
// status", the same answer to poll_cluster_status in "cluster status response".
constexpr Tool kGetClusterStatus{"kelt_get_cluster_status", "Failed to parse Kelt cluster status",
                                 "Failed to parse Kelt cluster status response"};
constexpr Tool kListClusterSizes{"kelt_list_cluster_sizes", "Failed to parse Kelt cluster sizes"};
// Used both to start a sync and to poll one; the input tells the two apart.
constexpr Tool kSyncDataSource{"kelt_sync_data_source", "Failed to parse Kelt data source sync status"};
constexpr Tool kDetachDataSource{"kelt_detach_data_source", "Failed to parse Kelt data source detach response"};
// This name and the next carry no kelt_ prefix. The path is built from the name as written, so
// adding the prefix for uniformity would call a different path.
constexpr Tool kGetDataSourceSubsets{"get_data_source_subsets", "Failed to parse the data source subsets"};
constexpr Tool kCreateDatabaseFromKeltTable{"create_database_from_kelt_table", "Failed to parse the created database"};

// The answer body of `tool` called with `input` on `client`.
template <class Input>
Result<std::string> call_with(const PublicApiClient& client, const Tool& tool, const Input& input) {
    // An input that cannot be turned into JSON fails here, before anything is sent.
    VLX_TRY_ASSIGN(nlohmann::json value, json::to_json_value(input));
    return call_tool_body(client, tool.name, std::move(value));
}

// A tool on a command's own client whose answer is a table record, read straight from its text.
template <class Answer, class Input>
Result<Answer> call_from_text(const PublicApiClient& client, const Tool& tool, const Input& input) {
    VLX_TRY_ASSIGN(std::string body, call_with(client, tool, input));
    return decode_text_body<Answer>(body, tool.parse);
}

// A tool on a command's own client whose answer is read as its parsed value.
template <class Answer, class Input>
Result<Answer> call_as_value(const PublicApiClient& client, const Tool& tool, const Input& input) {
    VLX_TRY_ASSIGN(std::string body, call_with(client, tool, input));
    return decode_value_body<Answer>(body, tool.parse);
}

// The shared client's answer read as `Answer` as its parsed value: a body that is not JSON is
// CliError::ResponseParse kUntypedParseMessage, a value that does not fit is CliError::Json
// `message`, both with the reader's error as cause.
template <class Answer>
Result<Answer> decode_shared_value(std::string_view body, std::string_view message) {
    // Filled in by the reader to tell the two failures apart. For list_jobs, an HTML page yields
    // "Failed to parse the tool result", while valid JSON of the wrong shape yields "Failed to
    // parse Kelt jobs response".
    bool not_json = false;
    Result<Answer> decoded = json::deserialize_as_tree<Answer>(body, not_json);
    if (decoded) return decoded;
    if (not_json)
        return CliError::response_parse(std::string(kUntypedParseMessage), make_cause(decoded.error().message()));
    return CliError::json(std::string(message), make_cause(decoded.error().message()));
}

// A tool on the shared client, its answer read as its parsed value.
template <class Answer, class Input>
Result<Answer> call_shared_as_value(const Scope& scope, const Tool& tool, const Input& input) {
    // The pointer is used within this one call, before another call could replace the client
    // behind it.
    VLX_TRY_ASSIGN(const PublicApiClient* api, shared_api(scope.vellix_version, scope.context));
    VLX_TRY_ASSIGN(std::string body, call_with(*api, tool, input));
    return decode_shared_value<Answer>(body, tool.parse);
}

// One poll of `tool`: its answer body, or none when the deadline came first.
template <class Input>
Result<std::optional<std::string>> poll_body(const Scope& scope, const Tool& tool, const Input& input,
                                             std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    // Rounded down to whole milliseconds, so 0.7 ms left counts as none and no request is sent.
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return std::optional<std::string>();
    // A client's total time-out is at least 1 ms; a deadline at the clock's end is no time-out.
    std::optional<milliseconds> limit;
    // Left empty for an endless deadline, which makes the HTTP client below take the context's
    // ordinary limits.
    if (deadline != steady_clock::time_point::max()) limit = std::max(left, milliseconds(1));
    // Decides whether a failure is really the deadline arriving. The time-out was rounded down and
    // may fire slightly early, hence the 20 ms margin: for a deadline at 10,000 ms, a failure at
    // 9,985 ms counts as the deadline, one at 9,970 ms is returned as an error. The cause of the
    // failure is not looked at, so any failure inside the margin gives an empty result.
    auto past_deadline = [&] { return steady_clock::now() + milliseconds(20) >= deadline; };
    // Getting the client may mean building it, so a failure here is weighed against the deadline
    // just like a failed request.
    Result<const PublicApiClient*> shared = shared_api(scope.vellix_version, scope.context);
    if (!shared) {
        if (past_deadline()) return std::optional<std::string>();
        return std::move(shared).error();
    }
    VLX_TRY_ASSIGN(nlohmann::json request, json::to_json_value(input));
    // The shared client's token and version, on an HTTP client of this poll's own whose every
    // request ends at the deadline.
    VLX_TRY_ASSIGN(http::HttpClient http, limit ? scope.context.http(*limit) : scope.context.http());
    // A copy, so that pointing it at this poll's HTTP client leaves the shared one unchanged for
    // later calls.
    PublicApiClient api = **shared;
    // `http` is a local that outlives the call below; `api` must not be kept beyond this function.
    api.http = &http;
    Result<std::string> body = call_tool_body(api, tool.name, std::move(request));
    if (!body) {
        if (past_deadline()) return std::optional<std::string>();
        return std::move(body).error();
    }
    // An answer that did arrive is returned without another look at the clock, even if the
    // deadline passed meanwhile.
    return std::optional<std::string>(std::move(body).value());
}

// One poll of `tool`, its answer read as its parsed value, as the shared client's answers are.
template <class Answer, class Input>
Result<std::optional<Answer>> poll(const Scope& scope, const Tool& tool, const Input& input,
                                   std::chrono::steady_clock::time_point deadline) {
    // Callers must tell three outcomes apart: an error, an empty optional for the deadline, and an
    // answer.
    VLX_TRY_ASSIGN(std::optional<std::string> body, poll_body(scope, tool, input, deadline));
    if (!body) return std::optional<Answer>();
    // A body that does not decode is an error even when the deadline has passed by then; the
    // margin in poll_body covers getting the client and the exchange, not the decoding.
    VLX_TRY_ASSIGN(Answer answer,
                   decode_shared_value<Answer>(*body, tool.poll_parse.empty() ? tool.parse : tool.poll_parse));
    return std::optional<Answer>(std::move(answer));
}

}  // namespace

Result<kelt::TableListResponse> list_tables(const PublicApiClient& client, const kelt::TablePageInput& input) {
    return call_from_text<kelt::TableListResponse>(client, kListTables, input);
}

Result<kelt::TableSchemaResponse> get_table_schema(const PublicApiClient& client, const kelt::TableRef& input) {
    return call_from_text<kelt::TableSchemaResponse>(client, kGetTableSchema, input);
}

Result<kelt::TablePlanResponse> plan_table(const PublicApiClient& client, const kelt::TablePlanInput& input) {
    return call_from_text<kelt::TablePlanResponse>(client, kPlanTable, input);
}

Result<kelt::TableApplyResponse> apply_table(const PublicApiClient& client, const kelt::TableApplyInput& input) {
    return call_from_text<kelt::TableApplyResponse>(client, kApplyTable, input);
}

Result<kelt::EnsureModelViewResponse> ensure_model_view(const PublicApiClient& client, const kelt::TableRef& input) {
    return call_from_text<kelt::EnsureModelViewResponse>(client, kEnsureModelView, input);
}

Result<kelt::TableOptimizationContextResponse> get_table_optimization_context(const PublicApiClient& client,
                                                                              const kelt::TableRef& input) {
    return call_from_text<kelt::TableOptimizationContextResponse>(client, kGetTableOptimizationContext, input);
}

Result<kelt::ViewGetResponse> get_view(const PublicApiClient& client, const kelt::ViewRef& input) {
    return call_from_text<kelt::ViewGetResponse>(client, kGetView, input);
}

// This and query_view_rows decode through a parsed value, unlike the other calls on the command's
// own client, which read the record from the text.
Result<kelt::QueryResult> query_rows(const PublicApiClient& client, const kelt::TableRowsInput& input) {
    return call_as_value<kelt::QueryResult>(client, kQueryRows, input);
}

Result<kelt::QueryResult> query_view_rows(const PublicApiClient& client, const kelt::ViewRowsInput& input) {
    return call_as_value<kelt::QueryResult>(client, kQueryViewRows, input);
}

Result<kelt::MutationColumn> add_column(const PublicApiClient& client, const kelt::NewColumnInput& input) {
    return call_from_text<kelt::MutationColumn>(client, kAddColumn, input);
}

Result<kelt::MutationColumn> update_column_title(const PublicApiClient& client, const kelt::ColumnTitleInput& input) {
    return call_from_text<kelt::MutationColumn>(client, kUpdateColumnTitle, input);
}

Result<kelt::MutationColumn> remove_column(const PublicApiClient& client, const kelt::ColumnRef& input) {
    return call_from_text<kelt::MutationColumn>(client, kRemoveColumn, input);
}

Result<kelt::ColumnOptimization> get_column_optimization(const PublicApiClient& client, const kelt::ColumnRef& input) {
    return call_from_text<kelt::ColumnOptimization>(client, kGetColumnOptimization, input);
}

Result<kelt::ColumnOptimization> optimize_column(const PublicApiClient& client, const kelt::ColumnRef& input) {
    return call_from_text<kelt::ColumnOptimization>(client, kOptimizeColumn, input);
}

Result<kelt::ColumnOptimization> unoptimize_column(const PublicApiClient& client, const kelt::ColumnRef& input) {
    return call_from_text<kelt::ColumnOptimization>(client, kUnoptimizeColumn, input);
}

// The input is JSON text already, so it goes out through `json_text` without being parsed and
// built again as a value. That bypasses call_with and call_tool_body; size check and verbose
// output still apply, as both routes share send_tool_request.
Result<kelt::ApplyRowsResponse> apply_rows(const PublicApiClient& client, std::string input_text) {
    PublicApiRequest request = tool_request(client, kApplyRows.name);
    request.json_text = std::move(input_text);
    VLX_TRY_ASSIGN(std::string body, send_tool_request(client, kApplyRows.name, std::move(request), std::nullopt));
    return decode_text_body<kelt::ApplyRowsResponse>(body, kApplyRows.parse);
}

Result<kelt::CatalogListResponse> list_catalog(const Scope& scope, const kelt::CatalogPageInput& input) {
    return call_shared_as_value<kelt::CatalogListResponse>(scope, kListCatalog, input);
}

Result<kelt::JobListResponse> list_jobs(const Scope& scope, const kelt::JobListInput& input) {
    return call_shared_as_value<kelt::JobListResponse>(scope, kListJobs, input);
}

Result<kelt::JobRecord> get_job(const Scope& scope, const kelt::JobRef& input) {
    return call_shared_as_value<kelt::JobRecord>(scope, kGetJob, input);
}

Result<kelt::SqlViewDetail> get_sql_view(const Scope& scope, const kelt::SqlViewRef& input) {
    return call_shared_as_value<kelt::SqlViewDetail>(scope, kGetSqlView, input);
}

// Takes the same input type as apply_sql_view, so what was planned can be applied unchanged.
Result<kelt::SqlViewPlan> plan_sql_view(const Scope& scope, const kelt::SqlViewInput& input) {
    return call_shared_as_value<kelt::SqlViewPlan>(scope, kPlanSqlView, input);
}

Result<kelt::SqlViewDetail> apply_sql_view(const Scope& scope, const kelt::SqlViewInput& input) {
    return call_shared_as_value<kelt::SqlViewDetail>(scope, kApplySqlView, input);
}

Result<kelt::SqlViewSummary> delete_sql_view(const Scope& scope, const kelt::SqlViewRef& input) {
    return call_shared_as_value<kelt::SqlViewSummary>(scope, kDeleteSqlView, input);
}

Result<kelt::SqlQueryResponse> sql_query(const Scope& scope, const kelt::SqlQueryInput& input) {
    return call_shared_as_value<kelt::SqlQueryResponse>(scope, kSqlQuery, input);
}

Result<kelt::ClusterStatus> provision_cluster(const Scope& scope, const kelt::ClusterProvisionInput& input) {
    return call_shared_as_value<kelt::ClusterStatus>(scope, kProvisionCluster, input);
}

// The tool takes no arguments; NoInput gives the shared templates a record to serialize.
Result<kelt::ClusterStatus> get_cluster_status(const Scope& scope) {
    return call_shared_as_value<kelt::ClusterStatus>(scope, kGetClusterStatus, kelt::NoInput{});
}

Result<kelt::ClusterSizesResponse> list_cluster_sizes(const Scope& scope) {
    return call_shared_as_value<kelt::ClusterSizesResponse>(scope, kListClusterSizes, kelt::NoInput{});
}

Result<kelt::SyncDataSourceStatus> sync_data_source(const Scope& scope, const kelt::DataSourceSyncInput& input) {
    return call_shared_as_value<kelt::SyncDataSourceStatus>(scope, kSyncDataSource, input);
}

Result<kelt::DetachDataSourceResponse> detach_data_source(const Scope& scope, const kelt::DataSourceRef& input) {
    return call_shared_as_value<kelt::DetachDataSourceResponse>(scope, kDetachDataSource, input);
}

Result<kelt::DataSourceSubsets> get_data_source_subsets(const Scope& scope, const kelt::DataSourceRef& input) {
    return call_shared_as_value<kelt::DataSourceSubsets>(scope, kGetDataSourceSubsets, input);
}

Result<kelt::CreatedDatabase> create_database_from_kelt_table(const Scope& scope,
                                                              const kelt::CreateDatabaseInput& input) {
    return call_shared_as_value<kelt::CreatedDatabase>(scope, kCreateDatabaseFromKeltTable, input);
}

Result<std::optional<kelt::JobRecord>> poll_job(const Scope& scope, const kelt::JobRef& input,
                                                std::chrono::steady_clock::time_point deadline) {
    return poll<kelt::JobRecord>(scope, kGetJob, input, deadline);
}

Result<std::optional<kelt::ClusterStatus>> poll_cluster_status(const Scope& scope,
                                                               std::chrono::steady_clock::time_point deadline) {
    return poll<kelt::ClusterStatus>(scope, kGetClusterStatus, kelt::NoInput{}, deadline);
}

Result<std::optional<kelt::SyncDataSourceStatus>> poll_data_source_sync(
    const Scope& scope, const kelt::DataSourceRef& input, std::chrono::steady_clock::time_point deadline) {
    // The second member is false on every poll, whereas sync_data_source passes on whatever its
    // caller set.
    return poll<kelt::SyncDataSourceStatus>(scope, kSyncDataSource,
                                            kelt::DataSourceSyncInput{input.data_source_id, false}, deadline);
}

Result<std::optional<kelt::ColumnOptimization>> poll_column_optimization(
    const Scope& scope, const kelt::ColumnRef& input, std::chrono::steady_clock::time_point deadline) {
    // Goes to poll_body directly because `poll` would decode through a parsed value. The request
    // runs with the shared client's settings, although get_column_optimization itself uses the
    // command's own client.
    VLX_TRY_ASSIGN(std::optional<std::string> body, poll_body(scope, kGetColumnOptimization, input, deadline));
    if (!body) return std::optional<kelt::ColumnOptimization>();
    // A table record: read from its text, as on the command's own client.
    VLX_TRY_ASSIGN(kelt::ColumnOptimization next,
                   decode_text_body<kelt::ColumnOptimization>(*body, kGetColumnOptimization.parse));
    return std::optional<kelt::ColumnOptimization>(std::move(next));
}

}  // namespace vlx::shared::kelt
