// The Kelt tools: one typed function per tool, and the runner that sends them. A tool is called
// with one POST of its input object to /v1/tools/<tool> of the public API, the whole answer body
// being the tool's result. The tool names live only in this module's table.
//
//   auto client = context.public_api(version);                      // one per command
//   auto plan = kelt_tools::plan_table(client->client, {table});      // on the command's client
//   auto job = kelt_tools::get_job({version, context}, {job_id});     // on the shared client
//
// A tool's answer is read in one of two ways, each call saying which. The table records (the table
// list, schema, plan and apply result, the model view, the optimisation context, a view, a mutated
// column, a column's optimisation, the rows applied) are read straight from the answer text
// (`decode_text_body`, json::deserialize): a key twice in one object is refused ("duplicate field
// `<key>`") and every error has its position. The other records (rows, jobs, SQL views, the
// cluster, the catalog, data-source subsets and syncs) are read as the JSON value parsed from the
// text would be (`decode_value_body`, json::deserialize_as_tree: no tree is built, members the
// record does not declare cost nothing): of repeated keys the last counts at every depth, and the
// errors have no position. On a command's own client a body that does not fit is
// CliError::ResponseParse with the tool's message. On the shared client a body that is not JSON is
// CliError::ResponseParse "Failed to parse the tool result" and a value that does not fit is
// CliError::Json (a column's optimisation, read from text, is CliError::ResponseParse as on the
// command's client). The shared client is built on first use and kept for the process, so the
// token and the Vellix-Version are resolved once however many pages or polls follow.
//
// Every request keeps the request policy (http/request_policy.h); an answer larger than the
// request policy's cap is refused.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "error.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "public_api/client.h"
#include "records/kelt/catalog.h"
#include "records/kelt/cluster.h"
#include "records/kelt/datasources.h"
#include "records/kelt/jobs.h"
#include "records/kelt/optimization.h"
#include "records/kelt/plans.h"
#include "records/kelt/queries.h"
#include "records/kelt/sql_views.h"
#include "records/kelt/tables.h"
#include "records/kelt/tool_inputs.h"
#include "records/kelt/views.h"

namespace vlx::shared::kelt {

// The records of the Kelt service, named here as in the Kelt group.
using namespace vlx::records::kelt;

// ---------------------------------------------------------------------------
// The runner.

// One call: the answer body of a 2xx answer, whole. A body that cannot be read (or is larger
// than `max_answer_bytes`, by default the request policy's cap) is CliError::RequestWithHint
// READ_BODY_FAILED with the transfer's failure as its headline cause. With --verbose the
// line "* kelt tool <tool> (<ms> ms)" follows the response trace, with --unsafe-verbose too
// the body.
Result<std::string> call_tool_body(const PublicApiClient& client, std::string_view tool, nlohmann::json input,
                                   std::optional<std::size_t> max_answer_bytes = std::nullopt);

// An answer body read as T (any record of the JSON module, or nlohmann::json) straight from its
// text, under the record rules: a key twice in one object is refused, and every error ends with
// " at line L column C". A body that is not one JSON document fitting T is CliError::ResponseParse
// `parse_message` with the reader's error as cause.
template <class T>
Result<T> decode_text_body(std::string_view body, std::string_view parse_message) {
    Result<T> decoded = json::deserialize<T>(body);
    if (!decoded) return CliError::response_parse(std::string(parse_message), make_cause(decoded.error().message()));
    return decoded;
}

// An answer body read as T as the JSON value parsed from it reads: of repeated keys the last counts,
// at every depth, and a value that does not fit has the parsed value's message, without position
// (text that is not JSON keeps its position). Failures as decode_text_body's.
template <class T>
Result<T> decode_value_body(std::string_view body, std::string_view parse_message) {
    bool not_json = false;
    Result<T> decoded = json::deserialize_as_tree<T>(body, not_json);
    if (!decoded) return CliError::response_parse(std::string(parse_message), make_cause(decoded.error().message()));
    return decoded;
}

// Joins one page of a listing to the elements of the pages before it, each kept as its text: a
// first page that is also the last is taken as it came; the last page ends the list.
template <class T>
void join_page(json::RawList<T>& elements, json::RawList<T>&& page, bool first, bool last) {
    if (first && last) {
        elements = std::move(page);
        return;
    }
    for (std::size_t i = 0; i < page.size(); ++i) elements.add(page.compact(i));
    if (last) elements.close();
}

// The deadline of a wait of `seconds` from now; a time beyond the clock's range is the clock's
// end (never an overflow).
std::chrono::steady_clock::time_point deadline_after(std::uint64_t seconds);

// Sleeps `interval` or until `deadline`, whichever comes first; false when the deadline came.
bool sleep_until_next_poll(std::chrono::milliseconds interval, std::chrono::steady_clock::time_point deadline);

// ---------------------------------------------------------------------------
// The tools on a command's own client.

Result<kelt::TableListResponse> list_tables(const PublicApiClient& client, const kelt::TablePageInput& input);
Result<kelt::TableSchemaResponse> get_table_schema(const PublicApiClient& client, const kelt::TableRef& input);
Result<kelt::TablePlanResponse> plan_table(const PublicApiClient& client, const kelt::TablePlanInput& input);
Result<kelt::TableApplyResponse> apply_table(const PublicApiClient& client, const kelt::TableApplyInput& input);
Result<kelt::EnsureModelViewResponse> ensure_model_view(const PublicApiClient& client, const kelt::TableRef& input);
Result<kelt::TableOptimizationContextResponse> get_table_optimization_context(const PublicApiClient& client,
                                                                              const kelt::TableRef& input);
Result<kelt::ViewGetResponse> get_view(const PublicApiClient& client, const kelt::ViewRef& input);
Result<kelt::QueryResult> query_rows(const PublicApiClient& client, const kelt::TableRowsInput& input);
Result<kelt::QueryResult> query_view_rows(const PublicApiClient& client, const kelt::ViewRowsInput& input);
Result<kelt::MutationColumn> add_column(const PublicApiClient& client, const kelt::NewColumnInput& input);
Result<kelt::MutationColumn> update_column_title(const PublicApiClient& client, const kelt::ColumnTitleInput& input);
Result<kelt::MutationColumn> remove_column(const PublicApiClient& client, const kelt::ColumnRef& input);
Result<kelt::ColumnOptimization> get_column_optimization(const PublicApiClient& client, const kelt::ColumnRef& input);
Result<kelt::ColumnOptimization> optimize_column(const PublicApiClient& client, const kelt::ColumnRef& input);
Result<kelt::ColumnOptimization> unoptimize_column(const PublicApiClient& client, const kelt::ColumnRef& input);
// One batch of row operations, already written as the compact JSON input and sent as it is.
Result<kelt::ApplyRowsResponse> apply_rows(const PublicApiClient& client, std::string input_text);

// ---------------------------------------------------------------------------
// The tools on the process's shared client for a version and context (built on first use; a
// failure to build it is returned and nothing is sent).

struct Scope {
    const std::optional<std::string>& vellix_version;
    const CommandContext& context;
};

Result<kelt::CatalogListResponse> list_catalog(const Scope& scope, const kelt::CatalogPageInput& input);
Result<kelt::JobListResponse> list_jobs(const Scope& scope, const kelt::JobListInput& input);
Result<kelt::JobRecord> get_job(const Scope& scope, const kelt::JobRef& input);
Result<kelt::SqlViewDetail> get_sql_view(const Scope& scope, const kelt::SqlViewRef& input);
Result<kelt::SqlViewPlan> plan_sql_view(const Scope& scope, const kelt::SqlViewInput& input);
Result<kelt::SqlViewDetail> apply_sql_view(const Scope& scope, const kelt::SqlViewInput& input);
Result<kelt::SqlViewSummary> delete_sql_view(const Scope& scope, const kelt::SqlViewRef& input);
Result<kelt::SqlQueryResponse> sql_query(const Scope& scope, const kelt::SqlQueryInput& input);
Result<kelt::ClusterStatus> provision_cluster(const Scope& scope, const kelt::ClusterProvisionInput& input);
Result<kelt::ClusterStatus> get_cluster_status(const Scope& scope);
Result<kelt::ClusterSizesResponse> list_cluster_sizes(const Scope& scope);
Result<kelt::SyncDataSourceStatus> sync_data_source(const Scope& scope, const kelt::DataSourceSyncInput& input);
Result<kelt::DetachDataSourceResponse> detach_data_source(const Scope& scope, const kelt::DataSourceRef& input);
Result<kelt::DataSourceSubsets> get_data_source_subsets(const Scope& scope, const kelt::DataSourceRef& input);
Result<kelt::CreatedDatabase> create_database_from_kelt_table(const Scope& scope,
                                                              const kelt::CreateDatabaseInput& input);

// ---------------------------------------------------------------------------
// One poll of a wait: the tool with the shared client's token and Vellix-Version, on an HTTP
// client of its own whose every request is cut off at `deadline`. None when the deadline passed
// first: a request cut off that way is the wait's time-out, not a request error.

Result<std::optional<kelt::JobRecord>> poll_job(const Scope& scope, const kelt::JobRef& input,
                                                std::chrono::steady_clock::time_point deadline);
Result<std::optional<kelt::ClusterStatus>> poll_cluster_status(const Scope& scope,
                                                               std::chrono::steady_clock::time_point deadline);
// The sync's status without asking for a run.
Result<std::optional<kelt::SyncDataSourceStatus>> poll_data_source_sync(const Scope& scope,
                                                                        const kelt::DataSourceRef& input,
                                                                        std::chrono::steady_clock::time_point deadline);
// A value that does not fit is CliError::ResponseParse, as on the command's own client.
Result<std::optional<kelt::ColumnOptimization>> poll_column_optimization(
    const Scope& scope, const kelt::ColumnRef& input, std::chrono::steady_clock::time_point deadline);

}  // namespace vlx::shared::kelt
