/*
 * Changes a column's display title and reports the column's ID, adding a hint to failures that
 * leave the outcome in doubt.
 */
#include "commands/kelt/columns/update.h"

#include <string>

#include "commands/kelt/columns/columns.h"
#include "util/whitespace.h"

namespace vlx::kelt::columns {

Status run_update(const UpdateArgs& args, const PublicApiClient& client) {
    // The trimmed text is both tested and sent: " Due date " goes out as "Due date".
    std::string title(trim_unicode_whitespace(args.title));
    if (title.empty()) return CliError::api("Column title cannot be empty.");
    OutputMode mode = args.output.mode();
    Result<MutationColumn> column =
        shared::kelt::update_column_title(client, {args.table_id, args.column_id, std::move(title)});
    if (!column) return add_outcome_unknown_hint(std::move(column).error(), args.table_id);
    return finish_mutation(*column, mode, "Column title updated: ");
}

}  // namespace vlx::kelt::columns
