/*
 * Fetches one SQL view by ID or name and prints it through print_detail, taking the output lock
 * after the fetch.
 */
#include "commands/kelt/views/get.h"

#include "commands/kelt/views/views.h"

namespace vlx::kelt::views {

Status run_get(const GetArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(SqlViewDetail detail, shared::kelt::get_sql_view({args.vellix_version, context}, {args.id_or_name}));
    StdoutLock out;
    return print_detail(out, detail, args.output.mode());
}

}  // namespace vlx::kelt::views
