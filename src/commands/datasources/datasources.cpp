/*
 * Dispatches parsed `datasources` arguments to the handler for the struct they hold. Query and
 * resolve go straight to their handlers, while the other four pass through the experiment gate
 * first. A gate error is returned in place of the handler's status, so no handler code runs while
 * the experiment is off.
 */
#include "commands/datasources/datasources.h"

#include "commands/datasources/kelt.h"
#include "commands/datasources/query.h"
#include "commands/datasources/resolve.h"
#include "commands/datasources/subsets/subsets.h"
#include "commands/shared/experiments/gate.h"
#include "util/overloaded.h"

namespace vlx::datasources {

Status kelt_experiment_gate() {
    VLX_TRY_ASSIGN(shared::experiments::Enabled experiments, shared::experiments::load_enabled());
    if (experiments.contains("kelt")) return {};
    return CliError::other("This command is part of the Kelt alpha.",
                           "Run `vlx experiments enable kelt`, or set VELLIX_CLI_EXPERIMENTS=kelt.");
}

Status run(const Args& args, const CommandContext& ctx) {
    // The Kelt-backed subcommands: the tree offers them only with the experiment on, and they
    // check it again here.
    auto kelt_backed = [&ctx](auto body, const auto& sub) -> Status {
        VLX_TRY(kelt_experiment_gate());
        return body(sub, ctx);
    };
    // A struct added to `Command` needs its own lambda here, and has to go through `kelt_backed`
    // if it depends on the experiment.
    return args.command.visit(Overloaded{
        [&](const QueryArgs& query) { return run_query(query, ctx); },
        [&](const ResolveArgs& resolve) { return run_resolve(resolve, ctx); },
        [&](const CreateFromKeltArgs& create) { return kelt_backed(run_create_from_kelt, create); },
        [&](const subsets::Args& list) { return kelt_backed(subsets::run, list); },
        [&](const SyncArgs& sync) { return kelt_backed(run_sync, sync); },
        [&](const DetachArgs& detach) { return kelt_backed(run_detach, detach); },
    });
}

}  // namespace vlx::datasources
