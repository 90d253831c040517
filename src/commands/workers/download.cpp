/*
 * Restores a worker's source into a directory and writes a new workers config into the restored
 * tree. The config path and the destination are settled before the first request; then come the
 * worker ID and credentials, the service's answer with a download URL, and the fetch and
 * sanitizing of the archive. extract_archive unpacks it in staging and runs a callback that writes
 * the config there before the tree goes into place. The destination is examined before the
 * request, after the download and at the end of the callback, because it can change in between.
 */
#include "commands/workers/download.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/workers_local_config.h"
#include "output.h"
#include "project/archive_intake.h"
#include "status.h"
#include "util/ascii.h"
#include "util/dir_reader.h"
#include "util/display_text.h"
#include "util/move_journal.h"
#include "util/temp_file.h"
#include "util/utf8.h"

namespace fs = std::filesystem;

namespace vlx::workers {

namespace {

// A destination that is there already and may not take the download (`st`: what it is): a
// link, a directory that is not empty, a file or anything else, each named as what it is.
CliError unusable_destination_error(const fs::path& dir, const struct stat& st) {
    // The mode must come from lstat, since stat follows links and S_ISLNK would then never match.
    // A directory is passed here only after an entry was found in it, so "is not empty" holds.
    std::string message = "Download destination must be a new or empty directory";
    if (S_ISLNK(st.st_mode)) message += ", not a symlink.";
    else if (S_ISDIR(st.st_mode)) message += "; " + display_path(dir) + " is not empty.";
    else if (S_ISREG(st.st_mode)) message += "; " + display_path(dir) + " is a file.";
    else message += "; " + display_path(dir) + " is not a directory.";
    return CliError::other(std::move(message), "Choose an empty directory with --dir.");
}

}  // namespace

// A path such as "conf/workers.json" is accepted and returned unchanged, "." parts included;
// "conf/" is refused because it ends without a file name.
Result<fs::path> source_recovery_config_path(const ExplicitConfigPath& explicit_path) {
    fs::path path = explicit_path.value_or(fs::path("workers.json"));
    bool ok = !path.empty() && !path.is_absolute() && path.has_filename() && path.filename() != "." &&
              path.filename() != "..";
    // The test above sees only the last name, so "a/../workers.json" passes it and is refused
    // here. The path is later joined to the unpacked project, and a ".." could lead out of that
    // tree.
    for (const auto& part : path) {
        if (part == ".." || part.has_root_directory() || part.has_root_name()) ok = false;
    }
    if (!ok) {
        return CliError::other("Source recovery requires a project-relative workers config path.",
                               "Use --workers-config-file custom.json (without .. or an absolute path).");
    }
    return path;
}

Status check_download_destination(const fs::path& dir, const std::optional<fs::path>& ignored, bool allow_current_dir) {
    struct stat st {};
    // lstat makes a dangling link count as present, so it is refused further down rather than
    // taken as free. An empty path also gives ENOENT and passes, so download_worker_source tests
    // for that itself.
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return CliError::io("Failed to inspect " + display_path(dir), last_os_error_cause());
    }
    // This comes before the type test, so a link to the working directory gets this message.
    // canonical resolves links and dots, so "." is recognized too.
    if (!allow_current_dir) {
        std::error_code ec1;
        std::error_code ec2;
        fs::path canonical = fs::canonical(dir, ec1);
        fs::path cwd = fs::current_path(ec2);
        // When neither path can be resolved they are treated as the same and refused; when only
        // one fails, the tests below decide.
        if ((ec1 && ec2) || (!ec1 && !ec2 && canonical == cwd)) {
            return CliError::other("Cannot replace the current working directory.",
                                   "Choose a separate new or empty directory with --dir.");
        }
    }
    if (!S_ISDIR(st.st_mode)) return unusable_destination_error(dir, st);
    // What a killed unpacking left there is not the user's: it is rolled back before the look.
    if (!ignored) VLX_TRY(recover_interrupted_moves(dir, dir));
    DirReader listing(dir.c_str());
    if (!listing.valid()) return CliError::io("Failed to read " + display_path(dir), os_error_cause(listing.error()));
    while (std::optional<std::string_view> name = listing.next()) {
        // The comparison is between path texts, so `ignored` must be spelled as `dir` plus one
        // name. A single other entry is enough to refuse.
        if (ignored && dir / *name == *ignored) continue;
        return unusable_destination_error(dir, st);
    }
    // The loop also ends when reading fails, so without this test a directory that could not be
    // read through would pass as empty.
    if (listing.error() != 0) {
        return CliError::io("Failed to inspect destination contents", os_error_cause(listing.error()));
    }
    return {};
}

Result<WorkerSourceDownloadOutput> download_worker_source(const DownloadArgs& args, const CommandContext& ctx,
                                                          const std::optional<std::string>& workspace_id,
                                                          bool allow_current_dir) {
    // The path becomes part of the JSON result, so an unprintable one is refused before anything
    // is downloaded or written.
    if (args.output.mode() == OutputMode::Json && !is_valid_utf8(args.dir.native())) {
        return CliError::other("JSON output requires a UTF-8 download path.",
                               "Choose a UTF-8 path with --dir or omit --json.");
    }
    VLX_TRY_ASSIGN(fs::path config_path, source_recovery_config_path(ctx.project_config.path()));
    VLX_TRY(check_download_destination(args.dir, std::nullopt, allow_current_dir));

    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(ApiCredentials credentials,
                   resolve_api_credentials(ctx.environment, ctx.project_config, workspace_id));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(credentials));
    VLX_TRY_ASSIGN(DownloadWorkerSourceResponse answer, client.download_worker_source(worker_id));
    // The IDs are compared without regard to ASCII case, so "AB1" matches "ab1". A mismatch stops
    // here, before a config naming another worker could be written.
    if (!equal_ignoring_ascii_case(answer.worker_id, worker_id) ||
        !equal_ignoring_ascii_case(answer.space_id, credentials.workspace_id)) {
        return CliError::other("Source download returned a different worker or workspace.",
                               "Check the selected workspace and try again.");
    }

    VLX_TRY_ASSIGN(http::HttpClient download, ctx.http());
    VLX_TRY_ASSIGN(TempFile downloaded,
                   download_archive(download, answer.download_url, kArchiveDownloadLimit, ArchiveKind::Source));
    VLX_TRY_ASSIGN(SanitizedArchive archive, sanitize_downloaded_archive(std::move(downloaded), kArchiveExtractionLimit,
                                                                         kArchiveEntryLimit, ArchiveKind::Source));

    // Joining an empty path to the working directory would give the working directory itself, so
    // it must be refused before the join below.
    if (args.dir.empty()) {
        return CliError::io("Failed to resolve download destination", make_cause("cannot make an empty path absolute"));
    }
    std::error_code ec;
    fs::path destination = args.dir;
    if (destination.is_relative()) {
        fs::path cwd = fs::current_path(ec);
        if (ec) return CliError::io("Failed to resolve download destination", os_error_cause(ec.value()));
        destination = cwd / destination;
    }
    // The download may have taken a while, so the destination is looked at again, now by its
    // absolute path.
    VLX_TRY(check_download_destination(destination, std::nullopt, allow_current_dir));

    // The source is unpacked and its workers config written in a staging directory; the tree
    // goes into place only when the destination is still new or empty, and with any parents
    // made for it, goes again on any failure.
    ExtractRules rules = archive.rules;
    // The other rules stay as sanitizing returned them; only the messages and the path as the user
    // gave it are set here.
    rules.parents_failure = "Failed to create download parent directories";
    rules.move_failure = "Failed to move worker source to " + display_path(args.dir);
    rules.given_destination = args.dir;
    // Runs on the unpacked tree before it is moved, and an error returned here fails the
    // extraction. It holds this function's locals by reference, so it must not be kept after
    // extract_archive returns.
    auto add_config = [&](const fs::path& project) -> Status {
        struct stat st {};
        fs::path config_dir = project;
        for (const auto& part : config_path.parent_path()) {
            if (part == ".") continue;
            config_dir /= part;
            // For "conf/prod/workers.json" this looks at "conf", then "conf/prod". An unpacked
            // link there would be followed by the directory creation and the save, out of the
            // staged tree. A part that does not exist yet is fine.
            if (::lstat(config_dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                return CliError::other("Downloaded config directory cannot be a symlink.",
                                       "Choose a different project-relative workers config path.");
            }
        }
        std::error_code ec;
        fs::create_directories(config_dir, ec);
        if (ec) return CliError::io("Failed to create workers config directory", os_error_cause(ec.value()));
        fs::path staged_config = project / config_path;
        // The archive's own workers.json goes even when the config is saved under another name, so
        // it cannot compete with the new one. When both paths are the same, the second unlink
        // meets ENOENT, which is accepted.
        for (const fs::path& stale : {project / "workers.json", staged_config}) {
            if (::unlink(stale.c_str()) != 0 && errno != ENOENT) {
                return CliError::io("Failed to replace downloaded workers config", last_os_error_cause());
            }
        }
        WorkersLocalConfig config;
        config.environment = ctx.environment.value();
        config.base_url = credentials.base_url;
        config.workspace_id = answer.space_id;
        config.worker_id = answer.worker_id;
        VLX_TRY(config.save(staged_config));
        // The staging directory may lie inside the destination, so it is passed as `ignored` and
        // not counted as content. Passing it also skips the rollback of interrupted moves, which
        // must not touch the unpacking now under way.
        return check_download_destination(destination, project.parent_path(), allow_current_dir);
    };
    VLX_TRY(extract_archive(archive.file.path(), destination, rules, add_config));
    return WorkerSourceDownloadOutput{answer.worker_id, answer.space_id, args.dir.string()};
}

Status print_download_result(const WorkerSourceDownloadOutput& result, OutputMode mode) {
    switch (mode) {
        case OutputMode::Json: return print_json(result, "Failed to format download result");
        // One line of worker ID, workspace ID and path, separated by tabs. The path is written as
        // it is here, while the human message below makes it safe for display.
        case OutputMode::Plain:
            return write_stdout_exact(Exact::PlainLines,
                                      result.worker_id + "\t" + result.workspace_id + "\t" + result.path + "\n");
        case OutputMode::Human: break;
    }
    print_success("Downloaded worker source to " + safe_display_text(result.path));
    return {};
}

Status run_download(const DownloadArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(WorkerSourceDownloadOutput result, download_worker_source(args, ctx, std::nullopt, false));
    return print_download_result(result, args.output.mode());
}

}  // namespace vlx::workers
