// `env list`: the keys of the worker's variables and when each was made; never a value.
#include "commands/workers/env/env_common.h"

#include <string>
#include <vector>

#include "commands/shared/printing/list_output.h"
#include "output.h"
#include "records/secrets.h"
#include "util/text_table.h"

namespace vlx::workers::env {

namespace {

// Key first, then creation time, the same order as the table's cells.
void append_secret_line(std::string& out, const Secret& secret) {
    append_plain_line(out, {secret.key, secret.created_at});
}

// The cells must stay in the order of the headings given to TextTable in run_env_list.
std::vector<std::string> secret_cells(const Secret& secret) { return {secret.key, secret.created_at}; }

}  // namespace

Status run_env_list(const ListArgs& args, const CommandContext& ctx, const Target& target) {
    // An ID that cannot be resolved fails here, before a client is made.
    VLX_TRY_ASSIGN(std::string worker_id,
                   shared::workers::resolve_worker_id(args.worker_id, ctx.project_config, *target.hints));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(ListSecretsResponse response, client.list_secrets(worker_id));
    const json::RawList<Secret>& secrets = response.secrets;
    OutputMode mode = args.output.mode();
    // JSON is handled before the empty test, so a script gets a JSON document even when there are
    // no variables.
    if (mode == OutputMode::Json) return print_json(secrets, "Failed to serialize environment variables");
    if (secrets.empty()) {
        if (mode == OutputMode::Human) {
            // The notice goes to standard error, which leaves standard output empty. Plain mode
            // prints nothing at all, and both count as success.
            write_stderr("No environment variables found for this " + std::string(target.noun) + ".\n");
        }
        return {};
    }
    if (mode == OutputMode::Plain) return shared::printing::write_plain_lines(secrets, &append_secret_line);
    return shared::printing::write_table_rows(TextTable({"KEY", "CREATED AT"}), secrets, &secret_cells);
}

}  // namespace vlx::workers::env
