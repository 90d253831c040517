/*
 * Takes a worker from local files to a deployed version and gathers what the summary prints.
 * deploy packages the project, updates the worker named in the local config or creates one and
 * saves its ID there, uploads the archive and an optional manifest, has the server build it unless
 * it is a bundle, and finally fetches the capabilities. For an update, the earlier capabilities
 * and database links are read first. An empty result means the user declined, which run_deploy
 * turns into success.
 */
#include "commands/workers/deploy.h"

#include <utility>
#include <vector>

#include "commands/shared/deploy/build_echo.h"
#include "commands/shared/deploy/name.h"
#include "commands/shared/deploy/release_confirm.h"
#include "commands/shared/sign_in/sign_in.h"
#include "commands/shared/workers/sync_links.h"
#include "commands/workers/local_build.h"
#include "config/workers_local_config.h"
#include "http/presigned_upload.h"
#include "records/capabilities.h"
#include "records/uploads.h"
#include "rpc/client.h"
#include "status.h"

namespace vlx::workers {

namespace {

// The upload target of the archive and of the manifest, from a create or update answer.
struct UploadTarget {
    std::string url;
    UploadFields fields;
    // Empty when the answer offers none, which matters only if the package has a manifest.
    std::optional<WorkerArtifactUpload> manifest_upload;
};

}  // namespace

Result<std::optional<shared::deploy::DeployResult>> deploy(const DeployArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(shared::sign_in::DeployCredentials auth, shared::sign_in::resolve_auth_with_login(ctx));
    const ApiCredentials& credentials = auth.credentials;
    shared::deploy::print_deploy_workspace(ctx.environment, credentials.workspace_id, auth.picked_workspace);
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(credentials));

    VLX_TRY_ASSIGN(std::optional<WorkersLocalConfig> config, ctx.project_config.load());
    VLX_TRY(shared::deploy::check_deploy_name_for_update(config, args.name, shared::deploy::DeployKind::Worker));
    std::optional<std::string> existing_id = config ? config->worker_id : std::nullopt;

    // Packaging comes before the create or update request, so a project that cannot be packaged
    // leaves the worker on the server as it was.
    VLX_TRY_ASSIGN(DeployPackage package, prepare_deploy_package(args.local_build, args.no_git));
    std::string upload_type = package.is_bundle ? UPLOAD_TYPE_BUNDLE : UPLOAD_TYPE_SOURCE;

    shared::deploy::DeployResult result;
    result.base_url = credentials.base_url;
    result.is_app = false;
    if (existing_id) {
        // Read ahead of the update, so the result carries the state from before this deploy
        // alongside the new one.
        VLX_TRY_ASSIGN(ListCapabilitiesResponse before, client.list_capabilities(*existing_id));
        result.previous_capabilities = std::move(before.capabilities);
        result.previous_database_links =
            shared::workers::fetch_sync_statuses_or_empty(client, credentials.base_url, *existing_id);
        // With no linked databases there is nothing to confirm, and --yes skips the question too.
        if (!args.yes && !result.previous_database_links.empty()) {
            VLX_TRY_ASSIGN(bool go_on,
                           shared::deploy::confirm_release_linked_databases(
                               result.previous_database_links, *existing_id, shared::deploy::DeployKind::Worker));
            // An empty optional marks a declined deploy, as distinct from an error; no update has
            // been requested yet.
            if (!go_on) return std::optional<shared::deploy::DeployResult>{};
        }
    }

    UploadTarget target;
    if (existing_id) {
        VLX_TRY_ASSIGN(UpdateWorkerResponse updated, with_spinner("Updating worker...", [&] {
                           return client.update_worker(*existing_id, upload_type);
                       }));
        target = {std::move(updated.url), std::move(updated.fields), std::move(updated.manifest_upload)};
        result.worker_id = *existing_id;
        result.is_update = true;
    } else {
        std::string name;
        if (args.name) {
            name = *args.name;
        } else {
            VLX_TRY_ASSIGN(name, resolve_new_worker_name());
        }
        VLX_TRY_ASSIGN(CreateWorkerResponse created,
                       with_spinner("Creating worker...", [&] { return client.create_worker(name, upload_type); }));
        result.worker_id = created.worker.worker_id;
        result.is_update = false;
        target = {std::move(created.url), std::move(created.fields), std::move(created.manifest_upload)};
        WorkersLocalConfig saved;
        saved.environment = ctx.environment.value();
        saved.workspace_id = credentials.workspace_id;
        saved.worker_id = result.worker_id;
        // Saved straight after creation and before the upload: if a later step fails, the next run
        // finds this ID and updates the same worker instead of creating a second one.
        VLX_TRY(ctx.project_config.save(saved));
    }

    // Checked before the archive is sent, so a missing manifest target ends the deploy with
    // nothing uploaded. The worker has already been created or updated by then, and a new one is
    // already in the config.
    if (package.manifest && !target.manifest_upload) {
        return CliError::api_with_hint("The server did not provide an upload target for the worker manifest.",
                                       "Update the target Vellix environment before deploying this alpha worker.");
    }
    VLX_TRY(with_spinner(package.is_bundle ? "Uploading bundle..." : "Uploading source...", [&]() -> Status {
        VLX_TRY_ASSIGN(auto fields, upload_form_fields(target.fields));
        return upload_source_archive(client.http(), target.url, fields, package.archive.path());
    }));
    if (package.manifest && target.manifest_upload) {
        VLX_TRY(with_spinner("Uploading manifest...", [&]() -> Status {
            VLX_TRY_ASSIGN(auto fields, upload_form_fields(target.manifest_upload->fields));
            return upload_source_archive(client.http(), target.manifest_upload->url, fields,
                                         std::string_view(*package.manifest));
        }));
    }

    std::optional<std::string> deploy_run_id;
    // A bundle skips the server build, so its deploy_run_id stays empty and the capabilities
    // request below is passed is_bundle as true.
    if (!package.is_bundle) {
        std::optional<Spinner> spinner(start_spinner("Building worker..."));
        StyledStream err = styled_stderr();
        shared::deploy::BuildStreamContext<BuildResult> stream{std::nullopt, "Worker",
                                                               std::string(shared::deploy::WORKER_BUILD_FAILURE_HINT)};
        // The handler holds spinner, err and stream by reference, so they must live until
        // build_worker returns.
        StreamLineHandler on_line = [&](std::string_view line) -> Status {
            // The first line ends the spinner so that it does not mix with build output; later
            // calls find the optional already empty.
            spinner.reset();
            return shared::deploy::handle_worker_build_stream_line(line, err, stream);
        };
        Status built = client.build_worker(result.worker_id, on_line);
        VLX_TRY(std::move(built));
        // The request can succeed while the build does not: a stream that ended without a result
        // counts as a failure, just like a result whose ok is false.
        if (!stream.result || !stream.result->ok) {
            return CliError::api_with_hint("Worker build failed.",
                                           std::string(shared::deploy::WORKER_BUILD_FAILURE_HINT));
        }
        deploy_run_id = stream.result->run_id;
    }

    VLX_TRY_ASSIGN(FetchAndSaveCapabilitiesResponse fetched, with_spinner("Fetching capabilities...", [&] {
                       return client.fetch_and_save_capabilities(result.worker_id, deploy_run_id, package.is_bundle);
                   }));
    result.workspace_id = credentials.workspace_id;
    result.capabilities = std::move(fetched.capabilities);
    result.webhook_base_url = std::move(fetched.webhook_base_url);
    result.warnings = std::move(fetched.warnings);
    bool has_sync = false;
    // Stops at the first sync: if the second of three capabilities has that tag, the third is not
    // decoded.
    for (std::size_t i = 0; i < result.capabilities.size() && !has_sync; ++i) {
        VLX_TRY_ASSIGN(CapabilityHead capability, result.capabilities.part_at<CapabilityHead>(i));
        has_sync = capability.tag == "sync";
    }
    // Without a sync capability, database_links keeps its initial value and no statuses are
    // requested.
    if (has_sync)
        result.database_links =
            shared::workers::fetch_sync_statuses_or_empty(client, credentials.base_url, result.worker_id);
    return std::optional<shared::deploy::DeployResult>(std::move(result));
}

Status run_deploy(const DeployArgs& args, const CommandContext& ctx) {
    OutputMode mode = args.output.mode();
    VLX_TRY_ASSIGN(std::optional<shared::deploy::DeployResult> result, deploy(args, ctx));
    if (!result) return {};
    return shared::deploy::print_deploy_summary(*result, mode);
}

}  // namespace vlx::workers
