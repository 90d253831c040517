// `env list`: the keys of the worker's variables and when each was made; never a value.
#include "commands/workers/env/env_common.h"

#include <string>
#include <vector>

#include "output.h"
#include "records/secrets.h"
#include "util/text_table.h"

namespace vlx::workers::env {

Status run_env_list(const ListArgs& args, const CommandContext& ctx, const Target& target) {
    VLX_TRY_ASSIGN(std::string worker_id,
                   shared::workers::resolve_worker_id(args.worker_id, ctx.project_config, *target.hints));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(ListSecretsResponse response, client.list_secrets(worker_id));
    const std::vector<Secret>& secrets = response.secrets;
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) return print_json(secrets, "Failed to serialize environment variables");
    if (secrets.empty()) {
        if (mode == OutputMode::Human) {
            write_stderr("No environment variables found for this " + std::string(target.noun) + ".\n");
        }
        return {};
    }
    if (mode == OutputMode::Plain) {
        std::string out;
        for (const Secret& secret : secrets) append_plain_line(out, {secret.key, secret.created_at});
        return write_stdout_exact(ExactBytes::plain_lines(out));
    }
    TextTable table({"KEY", "CREATED AT"});
    for (const Secret& secret : secrets) table.add_row({secret.key, secret.created_at});
    StdoutLock out;
    return table.write_to([&](std::string_view piece) { return out.write_all(piece); });
}

}  // namespace vlx::workers::env
