/*
 * Builds a worker from a template remotely and then downloads its source, a sequence in which a
 * late failure leaves a worker that this code does not delete. For that reason run_quickstart
 * settles the destination, workspace and credentials first, and passes the new worker's ID to the
 * shared download code afterwards. The destination check climbs to an existing directory and tries
 * a real file there. The quoting helper is for the recovery command printed when the download
 * fails.
 */
#include "commands/workers/customblocks/quickstart.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "commands/shared/sign_in/workspace_picker.h"
#include "commands/workers/download.h"
#include "output.h"
#include "project/scaffold.h"
#include "status.h"
#include "util/display_text.h"
#include "util/temp_file.h"

namespace vlx::workers::customblocks {

namespace fs = std::filesystem;

namespace {

// Creates, writes and removes a file named ".tmp" and six random characters.
Status probe_writable(const fs::path& dir) {
    // Permission bits alone would not reveal a read-only file system, and creating an empty file
    // might not reveal a full one, so the probe both creates and writes.
    auto probe = TempFile::create_in(dir, ".tmp", "");
    if (!probe) return CliError::io("Destination is not writable", probe.error().cause());
    if (int err = probe->write_all("quickstart"); err != 0) {
        return CliError::io("Destination is not writable", os_error_cause(err));
    }
    return {};
}

}  // namespace

Status check_quickstart_destination(const fs::path& destination) {
    fs::path current = destination;
    while (true) {
        struct stat st {};
        // lstat makes a dangling link count as existing, which stops the climb at it; stat would
        // call it missing and the climb would pass over it. For /home/u/a/b with only /home/u
        // present, the loop tries b, then a, and stops at /home/u.
        if (::lstat(current.c_str(), &st) == 0) break;
        // Below a file nothing exists either (ENOTDIR): the file is found one step up.
        if (errno != ENOENT && errno != ENOTDIR) {
            return CliError::io("Cannot inspect destination parent", last_os_error_cause());
        }
        fs::path parent = current.parent_path();
        // The root is its own parent, and a relative path runs out to an empty one. Without both
        // tests the loop would not end.
        if (parent.empty() || parent == current) {
            return CliError::other("No existing destination parent.", "Choose an existing writable parent directory.");
        }
        current = std::move(parent);
    }
    struct stat st {};
    // stat follows links, so a link to a directory is accepted while a dangling one or a plain
    // file is refused.
    if (::stat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return CliError::other("Destination contains a non-directory or dangling symlink.",
                               "Choose a destination beneath an existing writable directory.");
    }
    return probe_writable(current);
}

std::string shell_single_quoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        // A quote cannot be escaped inside single quotes, so the string is closed, an escaped
        // quote added and the string reopened: it's becomes 'it'\''s'. Other characters have no
        // special meaning there, and empty text gives ''.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

Status run_quickstart(const QuickstartArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(ProjectDirectory project, prompt_project_directory(args.directory));
    // Compared by whole component, so "a..b" passes and "a/../b" does not. The climb in
    // check_quickstart_destination uses parent_path, which works on the text alone and would not
    // resolve "..".
    for (const fs::path& part : project.path) {
        if (part == "..") {
            return CliError::other("Quickstart destination cannot contain '..' components.",
                                   "Use the resolved project directory instead.");
        }
    }
    // Called for its failure only; the value is dropped.
    VLX_TRY(source_recovery_config_path(ctx.project_config.path()));
    VLX_TRY(check_download_destination(project.path, std::nullopt, true));
    VLX_TRY(check_quickstart_destination(project.path));
    // The same workspace goes into the credentials and the later download, so the source is sought
    // where the worker was built.
    VLX_TRY_ASSIGN(std::optional<std::string> workspace,
                   shared::sign_in::select_target_workspace(ctx.environment, ctx.project_config));
    VLX_TRY_ASSIGN(ApiCredentials credentials, resolve_api_credentials(ctx.environment, ctx.project_config, workspace));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(credentials));

    VLX_TRY_ASSIGN(TemplateWorkerResponse answer, with_spinner("Building custom block...", [&] {
                       // The template's name doubles as the worker's name when none is given.
                       return client.create_worker_from_template(args.template_, args.name.value_or(args.template_));
                   }));
    const std::string& worker_id = answer.result.worker_id;
    // A call that succeeds can still report a failed build; the answer carries a worker ID even
    // then, and the message names it.
    if (!answer.result.ok) {
        return CliError::api_with_hint("Template build failed for worker " + safe_display_text(worker_id) + ".",
                                       "Inspect the worker build before retrying quickstart.");
    }

    DownloadArgs download;
    download.worker_id = worker_id;
    download.dir = project.display;
    download.output = args.output;
    auto downloaded = download_worker_source(download, ctx, workspace, true);
    // The worker already exists here, so the warning gives a command for fetching its source
    // before the download's own error is returned. The workspace ID is shell-quoted because the
    // command is meant to be pasted.
    if (!downloaded) {
        const std::string shown = safe_display_text(worker_id);
        print_warning("Worker " + shown +
                      " was built. Reuse the same --env and --workers-config-file settings to recover its source with "
                      "`VELLIX_WORKSPACE_ID=" +
                      safe_display_text(shell_single_quoted(credentials.workspace_id)) + " vlx workers download " +
                      shown + " --dir <new-directory>` instead of creating another worker.");
        return std::move(downloaded).error();
    }
    if (args.output.mode() == OutputMode::Human) {
        print_success("Built worker " + safe_display_text(downloaded->worker_id) + " and downloaded its source to " +
                      safe_display_text(downloaded->path));
        return {};
    }
    // The other modes print the same result format as a plain download.
    return print_download_result(downloaded.value(), args.output.mode());
}

}  // namespace vlx::workers::customblocks
