/*
 * Deletes a column after confirmation and reports its ID, or returns the failure with a hint when
 * the outcome is in doubt.
 */
#include "commands/kelt/columns/delete.h"

#include "commands/kelt/columns/columns.h"
#include "commands/shared/confirm/confirm.h"
#include "util/display_text.h"

namespace vlx::kelt::columns {

Status run_delete(const DeleteArgs& args, const PublicApiClient& client) {
    // The IDs are shown in the prompt through safe_display_text, while the request below sends
    // them as they were given.
    VLX_TRY_ASSIGN(bool yes, shared::confirm::confirm_or_require_yes(
                                 args.yes,
                                 "Delete column " + safe_display_text(args.column_id) + " from table " +
                                     safe_display_text(args.table_id) + "?",
                                 CliError::other("Cannot confirm column deletion in a non-interactive environment.",
                                                 "Use --yes to skip the confirmation prompt.")));
    // Declining is not an error: the command ends successfully and the delete request is not made.
    if (!yes) return {};
    OutputMode mode = args.output.mode();
    Result<MutationColumn> column = shared::kelt::remove_column(client, {args.table_id, args.column_id});
    if (!column) return add_outcome_unknown_hint(std::move(column).error(), args.table_id);
    return finish_mutation(*column, mode, "Column deleted: ");
}

}  // namespace vlx::kelt::columns
