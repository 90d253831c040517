/*
 * Asks the service for a table's model view and prints the IDs of the view and the table as JSON,
 * a plain line or labelled lines.
 */
#include "commands/kelt/tables/ensure_model_view.h"

#include <string>

#include "commands/shared/kelt/table_rows.h"
#include "util/text_table.h"

namespace vlx::kelt::tables {

Status run_ensure_model_view(const TableArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(EnsureModelViewResponse view, shared::kelt::ensure_model_view(client, {args.table_id}));
    StdoutLock out;
    return print_model_view(out, view, args.output.mode());
}

std::string render_model_view(const EnsureModelViewResponse& view, OutputMode mode) {
    std::string out;
    if (mode == OutputMode::Plain) {
        // A one-element array, because append_plain_line takes the fields of a line as a sequence;
        // Plain carries the view ID alone.
        std::string line[] = {view.view_id};
        append_plain_line(out, line);
        return out;
    }
    append_label_line(out, "Model view", 12, view.view_id);
    append_label_line(out, "Table", 12, view.table_id);
    return out;
}

Status print_model_view(StdoutLock& out, const EnsureModelViewResponse& view, OutputMode mode) {
    // JSON has to branch off here, since render_model_view would give it the labelled form.
    if (mode == OutputMode::Json) return write_json(out, view, "Failed to serialize the model view");
    return shared::kelt::write_rendered(out, render_model_view(view, mode), mode);
}

}  // namespace vlx::kelt::tables
