#include "commands/vellix_as_code/vellix_as_code.h"

#include "commands/vellix_as_code/apply.h"
#include "commands/vellix_as_code/new_project.h"
#include "commands/vellix_as_code/state/state.h"

namespace vlx {

Status run_vellix_as_code_command(const VacArgs& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    const ExplicitConfigPath& workers_config = ctx.project_config;
    const bool verbose = ctx.verbose;
    const bool unsafe_verbose = ctx.unsafe_verbose;
    if (const auto* create = std::get_if<VacNewArgs>(&args.command)) return create_vac_project(*create);
    if (const auto* apply = std::get_if<ApplyArgs>(&args.command)) {
        return run_vellix_as_code_apply(*apply, environment, verbose, unsafe_verbose, workers_config);
    }
    if (const auto* list = std::get_if<StateListArgs>(&args.command)) {
        return run_vellix_as_code_state_list(environment, workers_config, *list);
    }
    const auto& state = std::get<VacStateCommand>(args.command).command;
    if (const auto* list = std::get_if<StateListArgs>(&state)) {
        return run_vellix_as_code_state_list(environment, workers_config, *list);
    }
    if (const auto* show = std::get_if<StateShowArgs>(&state)) {
        return run_vellix_as_code_state_show(environment, workers_config, *show);
    }
    return run_vellix_as_code_state_rm(environment, workers_config, std::get<StateRmArgs>(state));
}

}  // namespace vlx
