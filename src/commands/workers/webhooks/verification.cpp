/*
 * Sends a webhook's new synchronous verification flag through the RPC client, then reports it in
 * the output mode asked for. The worker ID is resolved before the client is obtained, and the
 * first of these steps to fail ends the command, so success is never printed for a failed change.
 */
#include "commands/workers/webhooks/verification.h"

#include <nlohmann/json.hpp>

#include "commands/shared/completion/completion_cache.h"
#include "output.h"
#include "rpc/client.h"
#include "status.h"
#include "util/display_text.h"

namespace vlx::workers::webhooks {

Status run_verification(const VerificationCommand& command, const CommandContext& ctx) {
    bool enabled = command.enable();
    const VerificationArgs& args = command.args();
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY(client.update_webhook_sync_verification_enabled(worker_id, args.key, enabled));
    // Reached only once the update has succeeded, so a key whose update failed is not added for
    // completion.
    shared::completion::add_webhook_key(ctx.environment, worker_id, args.key);

    switch (args.output.mode()) {
        case OutputMode::Json:
            return print_json_value({{"key", args.key}, {"sync_verification_enabled", enabled}},
                                    "Failed to serialize response");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, args.key + "\n");
        case OutputMode::Human: break;
    }
    // Only Human leaves the switch; it alone passes the key through safe_display_text, while Json
    // and Plain take it as given.
    ColorStream out = ColorStream::open(StdStream::Out);
    print_success_to(out, std::string(enabled ? "Enabled" : "Disabled") + " synchronous verification for webhook '" +
                              safe_display_text(args.key) + "'");
    return {};
}

}  // namespace vlx::workers::webhooks
