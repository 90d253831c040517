#include "commands/datasources/datasources.h"

#include <variant>

#include "commands/datasources/kelt.h"
#include "commands/datasources/query.h"
#include "commands/datasources/resolve.h"
#include "commands/datasources/subsets/subsets.h"
#include "commands/shared/experiment_gate.h"

namespace vlx::datasources {

Status kelt_experiment_gate() {
    VLX_TRY_ASSIGN(experiments::Enabled experiments, experiments::load_enabled());
    if (experiments.contains("kelt")) return {};
    return CliError::other("This command is part of the Kelt alpha.",
                           "Run `vlx experiments enable kelt`, or set VELLIX_CLI_EXPERIMENTS=kelt.");
}

Status run(const Args& args, const CommandContext& ctx) {
    const Command& command = args.command;
    if (const auto* query = std::get_if<QueryArgs>(&command)) return run_query(*query, ctx);
    if (const auto* resolve = std::get_if<ResolveArgs>(&command)) return run_resolve(*resolve, ctx);
    // The Kelt-backed subcommands: the tree offers them only with the experiment on, and they
    // check it again here.
    VLX_TRY(kelt_experiment_gate());
    if (const auto* create = std::get_if<CreateFromKeltArgs>(&command)) return run_create_from_kelt(*create, ctx);
    if (const auto* subsets = std::get_if<subsets::Args>(&command)) return subsets::run(*subsets, ctx);
    if (const auto* sync = std::get_if<SyncArgs>(&command)) return run_sync(*sync, ctx);
    return run_detach(std::get<DetachArgs>(command), ctx);
}

}  // namespace vlx::datasources
