/*
 * Creates a worker on the service and writes its ID into the project file. Checks and questions
 * come first: an existing worker, the target workspace, the credentials and the name are settled
 * before the request is sent. The file is saved before the result is printed, so reported success
 * means the directory is bound to the worker.
 */
#include "commands/workers/create.h"

#include "commands/shared/sign_in/sign_in.h"
#include "commands/shared/sign_in/workspace_picker.h"
#include "commands/workers/list.h"
#include "commands/workers/printing.h"
#include "config/workers_local_config.h"
#include "output.h"
#include "records/uploads.h"
#include "records/workers.h"
#include "status.h"

namespace vlx::workers {

namespace {

// The credentials for the new worker; at a terminal a missing sign-in is
// answered with the browser login, then resolved once more.
Result<ApiCredentials> credentials_for_new_worker(const CommandContext& ctx,
                                                  const std::optional<std::string>& workspace_id) {
    auto credentials = resolve_api_credentials(ctx.environment, ctx.project_config, workspace_id);
    // Success, an error of another kind, and a session without a terminal all return the first
    // result unchanged; only a missing sign-in that a user can answer goes on.
    if (credentials || credentials.error().kind() != CliError::Kind::Auth || !is_interactive()) {
        return credentials;
    }
    VLX_TRY(shared::sign_in::login_with_browser(ctx));
    // This second result is final: if it fails too, the error is returned and there is no further
    // login.
    return resolve_api_credentials(ctx.environment, ctx.project_config, workspace_id);
}

}  // namespace

Status run_create(const CreateArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(auto existing, ctx.project_config.load());
    // A project file alone does not stop the command; only a recorded worker ID does.
    if (existing && existing->worker_id) {
        return CliError::api_with_hint(
            "This directory already has a worker (" + *existing->worker_id + ").",
            "Delete workers.json to create a new worker, or run `vlx workers deploy` to update the existing one.");
    }
    VLX_TRY_ASSIGN(auto workspace_id, shared::sign_in::select_target_workspace(ctx.environment, ctx.project_config));
    // The workspace is chosen first because credentials are resolved for it.
    VLX_TRY_ASSIGN(ApiCredentials credentials, credentials_for_new_worker(ctx, workspace_id));
    std::string name;
    if (args.name) {
        name = *args.name;
    } else {
        VLX_TRY_ASSIGN(name, resolve_new_worker_name());
    }
    // Uses the credentials resolved above, so the worker is created with the same workspace that
    // is saved below.
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(credentials));

    auto created = with_spinner("Creating worker...", [&] { return client.create_worker(name, "source"); });
    if (!created) return std::move(created).error();
    // Refers into created, which must stay alive until the last use.
    const Worker& worker = created->worker;

    WorkersLocalConfig config;
    config.environment = ctx.environment.value();
    config.workspace_id = credentials.workspace_id;
    config.worker_id = worker.worker_id;
    VLX_TRY(ctx.project_config.save(config));

    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(worker, "Failed to serialize worker");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, list_plain_lines({worker}));
        case OutputMode::Human: break;
    }
    print_success("Worker created");
    return {};
}

}  // namespace vlx::workers
