#include "commands/apps/workflows/runs/runs.h"

#include <variant>

#include "commands/apps/workflows/common.h"
#include "commands/apps/workflows/runs/attempts.h"
#include "commands/apps/workflows/runs/cancel.h"
#include "commands/apps/workflows/runs/list.h"
#include "commands/apps/workflows/runs/logs.h"
#include "util/overloaded.h"

namespace vlx::apps::workflows::runs {

Status run(const Args& command, const CommandContext& ctx) {
    const std::optional<std::string>& worker_id =
        std::visit([](const auto& args) -> const std::optional<std::string>& { return args.worker_id; }, command.command);
    VLX_TRY_ASSIGN(AppWorkerClient app, app_worker_client(worker_id, ctx));
    return std::visit(
        Overloaded{
            [&](const ListArgs& args) { return run_list(args, app, ctx); },
            [&](const GetArgs& args) { return run_get(args, app, ctx); },
            [&](const LogsArgs& args) { return run_logs(args, app, ctx); },
            [&](const AttemptsArgs& args) { return run_attempts(args, app, ctx); },
            [&](const CancelArgs& args) { return run_cancel(args, app); },
        },
        command.command);
}

}  // namespace vlx::apps::workflows::runs
