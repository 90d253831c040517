#include "commands/workers/env/env.h"

#include <string>
#include <variant>
#include <vector>

#include "commands/workers/env/env_common.h"
#include "output.h"
#include "records/secrets.h"
#include "status.h"
#include "util/display_text.h"
#include "util/overloaded.h"
#include "util/text_table.h"

namespace vlx::workers::env {

namespace {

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
    if (secrets.size() == 1) {
        print_success("Set environment variable '" + safe_display_text(secrets[0].key) + "'");
    } else {
        print_success("Set " + std::to_string(secrets.size()) + " environment variables");
    }
    return {};
}

Status run_env_unset(const UnsetArgs& args, const CommandContext& ctx, const Target& target) {
    VLX_TRY_ASSIGN(std::string worker_id,
                   shared::workers::resolve_worker_id(args.worker_id, ctx.project_config, *target.hints));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY(client.delete_secret(worker_id, args.key));
    print_success("Unset environment variable '" + safe_display_text(args.key) + "'");
    return {};
}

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
        return write_stdout_exact(out);  // exact: --plain
    }
    TextTable table({"KEY", "CREATED AT"});
    for (const Secret& secret : secrets) table.add_row({secret.key, secret.created_at});
    StdoutLock out;
    return table.write_to([&](std::string_view piece) { return out.write_all(piece); });
}

}  // namespace

Result<std::pair<std::string, std::string>> parse_assignment(std::string_view item) {
    std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
        return CliError::api("Invalid format '" + std::string(item) + "': expected KEY=VALUE");
    }
    if (eq == 0) return CliError::api("Invalid format '" + std::string(item) + "': key must not be empty");
    return std::pair<std::string, std::string>(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
}

Status run(Args& command, const CommandContext& ctx, const Target& target) {
    return std::visit(Overloaded{
                          [&](const SetArgs& args) { return run_env_set(args, ctx, target); },
                          [&](const ListArgs& args) { return run_env_list(args, ctx, target); },
                          [&](const UnsetArgs& args) { return run_env_unset(args, ctx, target); },
                          [&](const PullArgs& args) { return run_pull(args, ctx, target); },
                          [&](const PushArgs& args) { return run_push(args, ctx, target); },
                      },
                      command.command);
}

}  // namespace vlx::workers::env
