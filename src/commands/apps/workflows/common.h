// What the `apps workflows` commands share: the app's worker and client, the
// poll schedule of the waits, and the command line that checks a run later.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/context.h"
#include "commands/shared/workers/project_worker.h"
#include "config/environment.h"
#include "error.h"
#include "json/raw_value.h"
#include "output.h"
#include "rpc/client.h"
#include "util/text_table.h"

namespace vlx::apps::workflows {

// The app's worker: `explicit_id` (checked) when given, else the app config's workerId.
Result<std::string> resolve_app_worker_id(const std::optional<std::string>& explicit_id, const CommandContext& ctx);

// The worker and the client of a workflows command, resolved in that order.
struct AppWorkerClient {
    std::string worker_id;
    InternalApiClient client;
};
Result<AppWorkerClient> app_worker_client(const std::optional<std::string>& explicit_id, const CommandContext& ctx);

// The first pause of the trigger wait and of following logs: half a second.
// A test build reads another one (milliseconds) from VLX_TEST_WORKFLOW_POLL_MS;
// the longest pauses scale with it.
std::chrono::milliseconds workflow_poll_start();

// "`vlx apps workflows runs <sub> <run ID> --worker-id <worker ID> --env <environment>`",
// backquotes included, the run ID made safe to show.
std::string workflow_runs_command_text(std::string_view sub, std::string_view run_id, std::string_view worker_id,
                                       Environment environment);

}  // namespace vlx::apps::workflows
