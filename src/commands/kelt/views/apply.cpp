/*
 * Plans a SQL view change, stops if it is breaking and unconfirmed, and otherwise applies it and
 * prints the resulting view.
 */
#include "commands/kelt/views/apply.h"

#include <string>

#include "commands/kelt/views/views.h"
#include "commands/shared/confirm/confirm.h"

namespace vlx::kelt::views {

Status run_apply(const ApplyArgs& args, const CommandContext& context) {
    // Read once and used for both calls, so the SQL applied is the SQL that was planned; standard
    // input couldn't be read a second time.
    VLX_TRY_ASSIGN(std::string sql, read_sql(args.sql, args.file));
    VLX_TRY_ASSIGN(SqlViewPlan plan,
                   plan_view(args.name, sql, args.title, args.description, args.vellix_version, context));
    if (plan.breaking) {
        if (!args.yes) {
            write_stderr("Breaking SQL view change for '" + HumanText::one_line(args.name) +
                         "' (removes or retypes existing columns). Re-run with --yes to drop and recreate the view.\n");
        }
        // Without --yes this returns the usage error, so nothing below runs.
        VLX_TRY(shared::confirm::require_yes(args.yes,
                                             CliError::usage("Breaking SQL view update requires --yes confirmation")));
    }
    // The SQL is moved only now, after the plan has used it.
    VLX_TRY_ASSIGN(SqlViewDetail detail,
                   shared::kelt::apply_sql_view({args.vellix_version, context},
                                                {args.name, std::move(sql), args.title, args.description, args.yes}));
    StdoutLock out;
    return print_detail(out, detail, args.output.mode());
}

}  // namespace vlx::kelt::views
