// `env unset`: deletes one of the worker's variables.
#include "commands/workers/env/env_common.h"

#include <string>

#include "status.h"
#include "util/display_text.h"

namespace vlx::workers::env {

// The key is sent to the service as typed; only the copy echoed in the message goes through
// safe_display_text. A failed delete returns early, so the success line is printed only after the
// call succeeded.
Status run_env_unset(const UnsetArgs& args, const CommandContext& ctx, const Target& target) {
    VLX_TRY_ASSIGN(std::string worker_id,
                   shared::workers::resolve_worker_id(args.worker_id, ctx.project_config, *target.hints));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY(client.delete_secret(worker_id, args.key));
    print_success("Unset environment variable '" + safe_display_text(args.key) + "'");
    return {};
}

}  // namespace vlx::workers::env
