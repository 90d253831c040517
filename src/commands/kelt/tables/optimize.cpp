/*
 * Fetches what the service reports about a table's columns, indexes and their use by views, and
 * prints it as JSON or as text tables. One writer produces both text forms and passes its pieces
 * to a callback, which either writes to standard output or collects a string.
 */
#include "commands/kelt/tables/optimize.h"

#include <functional>
#include <string_view>

#include "commands/shared/kelt/table_rows.h"
#include "commands/shared/kelt/tools.h"

namespace vlx::kelt::tables {

Status run_optimizations(const TableArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(TableOptimizationContextResponse context,
                   shared::kelt::get_table_optimization_context(client, {args.table_id}));
    // Taken only after the request has succeeded, so standard output is not held while waiting for
    // the service.
    StdoutLock out;
    return print_optimization_context(out, context, args.output.mode());
}

namespace {

// The report in pieces: each table's rows decoded from the answer's text, measured, then made
// again as they are written.
Status write_optimization_context(const TableOptimizationContextResponse& context, OutputMode mode,
                                  const std::function<Status(std::string_view)>& put) {
    namespace sk = shared::kelt;
    // The only table that both text forms share, hence the only one given the caller's mode.
    VLX_TRY(sk::write_table_rows({"COLUMN ID", "TITLE", "TYPE", "COMPATIBLE INDEX TYPES"}, context.columns.size(),
                                 sk::rows_of(context.columns, &sk::optimization_column_row), mode, put));
    // Everything below is for Human output, which is why the later tables name that mode outright.
    if (mode == OutputMode::Plain) return {};

    VLX_TRY(put("\n"));
    VLX_TRY(sk::write_table_rows({"ID", "COLUMNS", "TYPE", "STATUS", "PHYSICAL", "ERROR", "UPDATED"},
                                 context.indexes.size(), sk::rows_of(context.indexes, &sk::table_index_row),
                                 OutputMode::Human, put));
    // Heading and table are left out together when no usage was reported; the index table above
    // has no such test.
    if (!context.column_usage.empty()) {
        VLX_TRY(put("\nView usage:\n"));
        VLX_TRY(sk::write_table_rows({"COLUMN ID", "FILTERS", "SORTS", "VIEWS"}, context.column_usage.size(),
                                     sk::rows_of(context.column_usage, &sk::optimization_usage_row), OutputMode::Human,
                                     put));
    }
    // The counts come from the list sizes, without decoding: 3 indexes, 8 columns and 2 views end
    // the report with "3 indexes, 8 columns, 2 views." The views appear in the text only as this
    // number.
    return put("\n" + std::to_string(context.indexes.size()) + " indexes, " + std::to_string(context.columns.size()) +
               " columns, " + std::to_string(context.views.size()) + " views.\n");
}

}  // namespace

std::string render_optimization_context(const TableOptimizationContextResponse& context, OutputMode mode) {
    // Json passed here would yield the Human report, since the writer tests only for Plain.
    return shared::kelt::collected(
        [&](const shared::kelt::TextSink& put) { return write_optimization_context(context, mode, put); });
}

Status print_optimization_context(StdoutLock& out, const TableOptimizationContextResponse& context, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, context, "Failed to serialize Kelt optimization context");
    // The callback borrows the caller's lock by reference and is used only during this call.
    return write_optimization_context(context, mode, [&out, mode](std::string_view piece) {
        if (mode == OutputMode::Plain) return out.write_exact(Exact::PlainLines, piece);
        return out.write_all(piece);
    });
}

}  // namespace vlx::kelt::tables
