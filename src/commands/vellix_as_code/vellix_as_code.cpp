#include "commands/vellix_as_code/vellix_as_code.h"

#include "commands/vellix_as_code/apply.h"
#include "commands/vellix_as_code/new_project.h"
#include "commands/vellix_as_code/state/state.h"

namespace vlx::vellix_as_code {

Status run(const Args& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    const ProjectConfig& workers_config = ctx.project_config;
    const bool verbose = ctx.verbose;
    const bool unsafe_verbose = ctx.unsafe_verbose;
    if (const auto* create = std::get_if<NewArgs>(&args.command)) return create_project(*create);
    if (const auto* apply = std::get_if<ApplyArgs>(&args.command)) {
        return run_apply(*apply, environment, verbose, unsafe_verbose, workers_config);
    }
    if (const auto* list = std::get_if<state::ListArgs>(&args.command)) {
        return state::run_list(environment, workers_config, *list);
    }
    return state::run(std::get<state::Args>(args.command), ctx);
}

}  // namespace vlx::vellix_as_code
