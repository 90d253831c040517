/*
 * Runs a parsed kelt command by visiting its variant and calling the run function that belongs to
 * the type held, with the same context. The choice among the branches is made at compile time for
 * each type.
 */
#include "commands/kelt/root.h"

#include <type_traits>
#include <variant>

#include "commands/kelt/catalog/catalog.h"
#include "commands/kelt/cluster/cluster.h"
#include "commands/kelt/columns/columns.h"
#include "commands/kelt/jobs/jobs.h"
#include "commands/kelt/rows/rows.h"
#include "commands/kelt/sql.h"
#include "commands/kelt/tables/tables.h"
#include "commands/kelt/views/views.h"

namespace vlx::kelt {

Status run(const Args& command, const CommandContext& context) {
    return std::visit(
        [&](const auto& sub) -> Status {
            using Sub = std::decay_t<decltype(sub)>;
            // The lambda is instantiated once per argument type, and if constexpr discards the
            // branches for other types, whose calls would not accept this one.
            if constexpr (std::is_same_v<Sub, tables::Args>) return tables::run(sub, context);
            else if constexpr (std::is_same_v<Sub, views::Args>) return views::run(sub, context);
            else if constexpr (std::is_same_v<Sub, catalog::Args>) return catalog::run(sub, context);
            else if constexpr (std::is_same_v<Sub, SqlArgs>) return run_sql(sub, context);
            else if constexpr (std::is_same_v<Sub, jobs::Args>) return jobs::run(sub, context);
            else if constexpr (std::is_same_v<Sub, cluster::Args>) return cluster::run(sub, context);
            else if constexpr (std::is_same_v<Sub, columns::Args>) return columns::run(sub, context);
            else {
                // Only rows::Args may reach the last branch; a variant type added without its own
                // branch stops the build here.
                static_assert(std::is_same_v<Sub, rows::Args>, "every kelt subcommand has a body");
                return rows::run(sub, context);
            }
        },
        command.command);
}

}  // namespace vlx::kelt
