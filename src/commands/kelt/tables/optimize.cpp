#include "commands/kelt/tables/optimize.h"

#include "commands/shared/kelt/table_rows.h"
#include "commands/shared/kelt/tools.h"

namespace vlx::kelt::tables {

Status run_optimizations(const TableArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(TableOptimizationContextResponse context,
                   shared::kelt::get_table_optimization_context(client, {args.table_id}));
    StdoutLock out;
    return print_optimization_context(out, context, args.output.mode());
}

std::string render_optimization_context(const TableOptimizationContextResponse& context, OutputMode mode) {
    shared::kelt::Rows columns;
    shared::kelt::optimization_column_rows(context.columns, columns);
    std::string out =
        shared::kelt::render_table({"COLUMN ID", "TITLE", "TYPE", "COMPATIBLE INDEX TYPES"}, columns, mode);
    if (mode == OutputMode::Plain) return out;

    shared::kelt::Rows indexes;
    shared::kelt::table_index_rows(context.indexes, indexes);
    out += '\n';
    out += shared::kelt::render_table({"ID", "COLUMNS", "TYPE", "STATUS", "PHYSICAL", "ERROR", "UPDATED"}, indexes,
                                      OutputMode::Human);
    if (!context.column_usage.empty()) {
        shared::kelt::Rows usage;
        shared::kelt::optimization_usage_rows(context.column_usage, usage);
        out += "\nView usage:\n";
        out += shared::kelt::render_table({"COLUMN ID", "FILTERS", "SORTS", "VIEWS"}, usage, OutputMode::Human);
    }
    out += "\n" + std::to_string(context.indexes.size()) + " indexes, " + std::to_string(context.columns.size()) +
           " columns, " + std::to_string(context.views.size()) + " views.\n";
    return out;
}

Status print_optimization_context(StdoutLock& out, const TableOptimizationContextResponse& context, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, context, "Failed to serialize Kelt optimization context");
    return shared::kelt::write_rendered(out, render_optimization_context(context, mode), mode);
}

}  // namespace vlx::kelt::tables
