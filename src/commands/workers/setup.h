// What the `vlx workers` bodies share before they talk to the service: the
// project file's environment check, finding the worker to act on, choosing the
// workspace and name of a new worker and the yes/no confirmation. Their RPC
// client comes from the command context (`ctx.rpc()`).
//
// A body that acts on one worker resolves the worker ID first and the
// credentials second, so a missing or invalid ID is reported before any
// sign-in problem:
//
//     VLX_TRY_ASSIGN(std::string worker_id, resolve_worker_id(args.worker_id, ctx.project_config, WORKERS_ID_HINTS));
//     VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/context.h"
#include "commands/shared/workers/project_worker.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"
#include "rpc/client.h"

namespace vlx::workers {

// The name of a new worker asked at the terminal (the working directory's
// name proposed); without a terminal, the error that asks for --name.
Result<std::string> resolve_new_worker_name();

// A destructive step's confirmation: true with `yes`; otherwise the yes/no
// `question` on standard error (default no) when interactive, else the
// refusal that asks for --yes.
Result<bool> confirm_action(bool yes, std::string_view question);
Result<bool> confirm_action(bool yes, std::string_view question, bool interactive);

}  // namespace vlx::workers
