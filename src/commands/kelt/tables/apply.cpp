/*
 * Reads a declaration file, has the server plan it, and sends the declared table back together
 * with both fingerprints of that plan. A destructive plan needs consent before the write, and an
 * error or refusal at one step ends the run before the next.
 */
#include "commands/kelt/tables/apply.h"

#include "commands/kelt/declaration.h"
#include "commands/shared/confirm/confirm.h"
#include "status.h"
#include "util/text_table.h"

namespace vlx::kelt::tables {

Status run_apply(const ApplyArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(TableDeclaration declaration, read_table_declaration(args.file));
    VLX_TRY_ASSIGN(TablePlanResponse plan, shared::kelt::plan_table(client, {declaration.table}));
    if (plan.destructive) {
        VLX_TRY_ASSIGN(bool confirmed, confirm_destructive_changes(args));
        // Declining is not an error: the command ends with a success status, prints no result and
        // never reaches apply_table.
        if (!confirmed) return {};
    }
    // The table is moved only here, in its last use, because the plan request above needed it
    // intact.
    VLX_TRY_ASSIGN(TableApplyResponse applied,
                   shared::kelt::apply_table(
                       client, {plan.current_fingerprint, plan.plan_fingerprint, std::move(declaration.table)}));
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) {
        StdoutLock out;
        return write_json(out, applied, "Failed to serialize Kelt table result");
    }
    if (mode == OutputMode::Plain) {
        StdoutLock out;
        return out.write_exact(Exact::PlainLines, plain_field(applied.table_id) + "\n");
    }
    print_success("Table applied: " + HumanText::one_line(applied.table_id));
    return {};
}

Result<bool> confirm_destructive_changes(const ApplyArgs& args) {
    return shared::confirm::confirm_or_require_yes(
        args.yes, "Apply destructive Kelt table changes?",
        CliError::other("Cannot confirm destructive table changes in a non-interactive environment.",
                        "Review the plan, then use --yes to apply it."));
}

}  // namespace vlx::kelt::tables
