/*
 * Routes a parsed tables subcommand to its body after the shared setup. run checks the
 * declaration, looks up the workspace, opens a session and passes its client to run_with_client,
 * which chooses the body by the type held in `command.command`. Both visits name each subcommand
 * type, so a new subcommand needs a case in each.
 */
#include "commands/kelt/tables/tables.h"

#include <filesystem>

#include "commands/kelt/declaration.h"
#include "commands/kelt/tables/apply.h"
#include "commands/kelt/tables/ensure_model_view.h"
#include "commands/kelt/tables/get.h"
#include "commands/kelt/tables/list.h"
#include "commands/kelt/tables/optimize.h"
#include "commands/kelt/tables/plan.h"
#include "config/resolution.h"
#include "util/overloaded.h"

namespace vlx::kelt::tables {

Status run_with_client(const Args& command, const PublicApiClient& client,
                       const std::optional<std::string>& workspace_id, Environment environment) {
    // Only list and get receive the workspace ID; the other bodies work from the client alone.
    return command.command.visit(Overloaded{
        [&](const ListArgs& args) { return run_list(args, client, workspace_id); },
        [&](const GetArgs& args) { return run_get(args.table, client, workspace_id, environment); },
        [&](const OptimizationsArgs& args) { return run_optimizations(args.table, client); },
        [&](const PlanArgs& args) { return run_plan(args, client); },
        [&](const ApplyArgs& args) { return run_apply(args, client); },
        [&](const EnsureModelViewArgs& args) { return run_ensure_model_view(args.table, client); },
    });
}

Status check_declaration_args(const Args& command) {
    // The pointer refers into `command`, so no path is copied. The null cases spell out their
    // return type because a bare nullptr would give the visitor differing result types.
    const std::filesystem::path* file = command.command.visit(Overloaded{
        [](const PlanArgs& args) { return &args.file; },
        [](const ApplyArgs& args) { return &args.file; },
        [](const ListArgs&) -> const std::filesystem::path* { return nullptr; },
        [](const GetArgs&) -> const std::filesystem::path* { return nullptr; },
        [](const OptimizationsArgs&) -> const std::filesystem::path* { return nullptr; },
        [](const EnsureModelViewArgs&) -> const std::filesystem::path* { return nullptr; },
    });
    // The parsed declaration is dropped: this pass only decides whether to go on, and run_plan
    // reads the file again.
    if (file != nullptr) VLX_TRY(read_table_declaration(*file));
    return {};
}

Status run(const Args& command, const CommandContext& context) {
    VLX_TRY(check_declaration_args(command));
    std::optional<std::string> workspace;
    // A workspace that can't be resolved is no error here; the optional stays empty and the
    // command continues.
    if (auto resolved = resolve_workspace_id(context.environment, context.project_config)) {
        workspace = std::move(resolved).value();
    }
    VLX_TRY_ASSIGN(PublicApiSession client, context.public_api(command.vellix_version));
    return run_with_client(command, client.client, workspace, context.environment);
}

}  // namespace vlx::kelt::tables
