#include "commands/datasources/datasources.h"

#include <variant>

#include "commands/datasources/kelt.h"
#include "commands/datasources/query.h"
#include "commands/datasources/resolve.h"
#include "commands/experiments/experiments.h"

namespace vlx {

Status kelt_experiment_gate() {
    VLX_TRY_ASSIGN(experiments::Enabled experiments, experiments::load_enabled());
    if (experiments.contains("kelt")) return {};
    return CliError::other("This command is part of the Kelt alpha.",
                           "Run `vlx experiments enable kelt`, or set VELLIX_CLI_EXPERIMENTS=kelt.");
}

Status run_datasources_command(const DatasourcesCommand& command, const CommandContext& ctx) {
    if (const auto* query = std::get_if<QueryArgs>(&command)) return run_datasources_query(*query, ctx);
    if (const auto* resolve = std::get_if<ResolveArgs>(&command)) return run_datasources_resolve(*resolve, ctx);
    // The Kelt-backed subcommands: the tree offers them only with the experiment on, and they
    // check it again here.
    VLX_TRY(kelt_experiment_gate());
    if (const auto* create = std::get_if<CreateFromKeltArgs>(&command)) return run_create_from_kelt(*create, ctx);
    if (const auto* subsets = std::get_if<SubsetsArgs>(&command)) {
        return run_list_subsets(std::get<ListSubsetsArgs>(subsets->command), ctx);
    }
    if (const auto* sync = std::get_if<SyncDataSourceArgs>(&command)) return run_sync_data_source(*sync, ctx);
    return run_detach_data_source(std::get<DetachDataSourceArgs>(command), ctx);
}

}  // namespace vlx
