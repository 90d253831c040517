/*
 * Gives the workflow commands one way to find their worker and client, a starting interval for
 * polling, and the text of a follow-up command. These helpers keep no state between calls.
 */
#include "commands/apps/workflows/common.h"

#include <cstdlib>

#include "build_config.h"
#include "commands/shared/ids/ids.h"
#include "util/display_text.h"
#include "util/env.h"

namespace vlx::apps::workflows {

Result<std::string> resolve_app_worker_id(const std::optional<std::string>& explicit_id, const CommandContext& ctx) {
    return shared::workers::resolve_worker_id(explicit_id, ctx.project_config, shared::workers::APPS_ID_HINTS);
}

Result<AppWorkerClient> app_worker_client(const std::optional<std::string>& explicit_id, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, resolve_app_worker_id(explicit_id, ctx));
    // The worker ID is resolved first, so a missing or invalid one is reported before a client is
    // requested.
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    return AppWorkerClient{std::move(worker_id), std::move(client)};
}

std::chrono::milliseconds workflow_poll_start() {
#if VLX_TEST_HOOKS
    if (auto text = env_setting("VLX_TEST_WORKFLOW_POLL_MS")) {
        auto ms = shared::ids::parse_unsigned(*text);
        // Only 1 to 500 is accepted: 20 gives 20 ms, while 0, 501 or text that is no number falls
        // through to the usual 500 ms.
        if (ms && ms.value() > 0 && ms.value() <= 500) return std::chrono::milliseconds(ms.value());
    }
#endif
    return std::chrono::milliseconds(500);
}

std::string workflow_runs_command_text(std::string_view sub, std::string_view run_id, std::string_view worker_id,
                                       Environment environment) {
    std::string text = "`vlx apps workflows runs ";
    text += sub;
    text += ' ';
    text += safe_display_text(run_id);
    text += " --worker-id ";
    text += worker_id;
    text += " --env ";
    text += environment.as_str();
    text += '`';
    return text;
}

}  // namespace vlx::apps::workflows
