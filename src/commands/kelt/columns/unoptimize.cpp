/*
 * Removes a column's optimization indexes after confirmation and prints the state that the removal
 * returns.
 */
#include "commands/kelt/columns/unoptimize.h"

#include "commands/kelt/columns/columns.h"
#include "commands/shared/confirm/confirm.h"
#include "status.h"
#include "util/display_text.h"

namespace vlx::kelt::columns {

Status run_unoptimize(const UnoptimizeArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(bool yes, shared::confirm::confirm_or_require_yes(
                                 args.yes,
                                 "Remove optimization indexes for column " + safe_display_text(args.column_id) +
                                     "? Column data is preserved.",
                                 CliError::other("Cannot confirm index removal in a non-interactive environment.",
                                                 "Use --yes to remove the optimization indexes without a prompt.")));
    // A refused prompt ends the command successfully, with the indexes left in place.
    if (!yes) return {};
    // A failure is returned as it came, without the outcome-unknown hint that delete adds.
    VLX_TRY_ASSIGN(ColumnOptimization state, shared::kelt::unoptimize_column(client, {args.table_id, args.column_id}));
    OutputMode mode = args.output.mode();
    // Human mode gets this line as well as the table below; the JSON and plain modes get only what
    // print_optimization writes.
    if (mode == OutputMode::Human) print_success("Column optimization indexes removed. Column data is unchanged.");
    StdoutLock out;
    return print_optimization(out, state, mode);
}

}  // namespace vlx::kelt::columns
