/*
 * Hands a parsed kelt command to the run function of its group and returns that function's status
 * unchanged.
 */
#include "commands/kelt/kelt.h"

#include "commands/kelt/catalog/catalog.h"
#include "commands/kelt/cluster/cluster.h"
#include "commands/kelt/columns/columns.h"
#include "commands/kelt/jobs/jobs.h"
#include "commands/kelt/rows/rows.h"
#include "commands/kelt/sql.h"
#include "commands/kelt/tables/tables.h"
#include "commands/kelt/views/views.h"
#include "util/overloaded.h"

namespace vlx::kelt {

Status run(const Args& command, const CommandContext& context) {
    // The type of the chosen arguments selects the lambda. The sql command goes straight to
    // run_sql, while the others go to the run function of their own namespace; a new subcommand
    // needs its own lambda here.
    return command.command.visit(Overloaded{
        [&](const tables::Args& sub) { return tables::run(sub, context); },
        [&](const views::Args& sub) { return views::run(sub, context); },
        [&](const catalog::Args& sub) { return catalog::run(sub, context); },
        [&](const SqlArgs& sub) { return run_sql(sub, context); },
        [&](const jobs::Args& sub) { return jobs::run(sub, context); },
        [&](const cluster::Args& sub) { return cluster::run(sub, context); },
        [&](const columns::Args& sub) { return columns::run(sub, context); },
        [&](const rows::Args& sub) { return rows::run(sub, context); },
    });
}

}  // namespace vlx::kelt
