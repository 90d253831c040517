// `env set`: upserts the given KEY=VALUE pairs as the worker's variables.
#include "commands/workers/env/env_common.h"

#include <string>
#include <vector>

#include "records/secrets.h"
#include "status.h"
#include "util/display_text.h"

namespace vlx::workers::env {

// Each item is parsed before the client is created, so one malformed assignment stops the command
// with nothing sent. The pairs then go up in a single upsert call, in the order given.
Status run_env_set(const SetArgs& args, const CommandContext& ctx, const Target& target) {
    VLX_TRY_ASSIGN(std::string worker_id,
                   shared::workers::resolve_worker_id(args.worker_id, ctx.project_config, *target.hints));
    std::vector<PullEnvEntry> secrets;
    secrets.reserve(args.vars.size());
    for (const std::string& item : args.vars) {
        VLX_TRY_ASSIGN(auto pair, parse_assignment(item));
        secrets.push_back(PullEnvEntry{std::move(pair.first), std::move(pair.second)});
    }
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY(client.upsert_secrets(worker_id, secrets));
    // Only a lone pair is named in the message: FOO=1 reports 'FOO', while three pairs report "Set
    // 3 environment variables". Values are left out in both cases.
    if (secrets.size() == 1) {
        print_success("Set environment variable '" + safe_display_text(secrets[0].key) + "'");
    } else {
        print_success("Set " + std::to_string(secrets.size()) + " environment variables");
    }
    return {};
}

}  // namespace vlx::workers::env
