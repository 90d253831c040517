/*
 * Finds one row by sending a query restricted to its ID, against the table or through a view, and
 * prints it. One client serves the view check and the query. The answer must hold exactly one row;
 * rejection, no match and several matches each become an error before stdout is locked.
 */
#include "commands/kelt/rows/get.h"

#include <utility>
#include <variant>

#include "commands/kelt/records.h"
#include "commands/kelt/rows/rows.h"
#include "records/kelt/views.h"

namespace vlx::kelt::rows {

Status run_get(const GetArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    QueryRowsInput request;
    // Row ID "r1" becomes {"rowIds":["r1"]}.
    request.query = nlohmann::json{{"rowIds", nlohmann::json::array({args.row_id})}};
    // Asking for two rows instead of one lets an unexpected second match show itself in the check
    // below.
    request.limit = 2;
    Result<QueryResult> answer = [&]() -> Result<QueryResult> {
        if (!args.view_id) return shared::kelt::query_rows(client, {request, args.table_id});
        VLX_TRY_ASSIGN(kelt::ViewGetResponse view, shared::kelt::get_view(client, {*args.view_id}));
        // The view query carries no table ID, so a view of another table has to be caught here.
        if (view.view.table_id != args.table_id) {
            return CliError::api("Kelt view " + *args.view_id + " does not belong to table " + args.table_id + ".");
        }
        return shared::kelt::query_view_rows(client, {request, *args.view_id});
    }();
    if (!answer) return add_query_invalid_hint(std::move(answer).error());
    // A rejection arrives as a successful result holding the other alternative; std::get below
    // would throw on it.
    if (const auto* rejected = std::get_if<QueryRejected>(&answer->value)) return query_rejected_error(*rejected);
    QueryResponse& page = std::get<QueryResponse>(answer->value);
    if (page.has_more || page.rows.size() > 1) return CliError::api("Kelt row lookup returned more than one row.");
    if (page.rows.empty()) return CliError::api("Kelt row was not found.");
    const OutputMode mode = args.output.mode();
    if (mode != OutputMode::Json) {
        // The row is read whole before anything is written, then printed from the page's text as a
        // query's one row: a cell as long as the answer is held once.
        VLX_TRY(page.rows.at(0));
        StdoutLock out;
        return print_query_response(out, page, mode);
    }
    // The row is read before the columns are moved out of the page.
    VLX_TRY_ASSIGN(QueryRow row, page.rows.at(0));
    kelt::GetRowOutput output{std::move(page.columns), std::move(row)};
    StdoutLock out;
    return write_json(out, output, "Failed to serialize Kelt row");
}

}  // namespace vlx::kelt::rows
