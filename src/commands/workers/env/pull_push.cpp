// `env pull` and `env push`: compare the worker's variables with a local .env
// file, list the keys that would be added or changed (never their values), ask,
// then write the file or upload the variables.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "commands/workers/env/env_common.h"
#include "config/paths.h"
#include "output.h"
#include "records/secrets.h"
#include "status.h"
#include "util/atomic_file.h"
#include "util/display_text.h"
#include "util/file_read.h"

namespace vlx::workers::env {

namespace {

// A key the service holds that a .env file cannot hold (it would read back as
// another key or as no entry at all).
Status check_writable_keys(const EnvMap& remote, const std::string& destination) {
    // Stops at the first key that would not survive a round trip, so nothing is written when even
    // one key is unsuitable.
    for (const auto& [key, value] : remote) {
        if (env_key_round_trips(key)) continue;
        return CliError::other(
            "Environment variable key '" + safe_display_text(key) + "' cannot be written to " + destination + ".",
            "Rename the variable on the service: set it under a plain key, then unset this one.");
    }
    return {};
}

void print_change_heading(std::string_view heading, const EnvChanges& changes) {
    write_stderr(std::string(heading) + "\n");
    print_changes(changes);
}

Status write_env_file(const std::filesystem::path& path, const std::string& text) {
    // A user's own file keeps its mode; a new one is private, as it holds secrets.
    OsStatus written = write_file_atomically(path, text, AtomicWriteOptions{.keep_existing_mode = true});
    // On failure the path is added to the error and no success message is printed.
    if (!written) return context_write_path(path, written.cause());
    print_success("Environment variables written to " + display_path(path));
    return {};
}

}  // namespace

Result<EnvMap> pull_remote(InternalApiClient& client, const std::string& worker_id) {
    VLX_TRY_ASSIGN(PullEnvResponse response, client.pull_env(worker_id));
    EnvMap remote;
    // Each entry is moved into the map, and assignment by key lets a later duplicate replace an
    // earlier one: A=1 followed by A=2 leaves A=2.
    VLX_TRY(response.env.each([&remote](PullEnvEntry entry) -> Status {
        remote[std::move(entry.key)] = std::move(entry.value);
        return {};
    }));
    return remote;
}

void print_changes(const EnvChanges& changes) {
    HumanText text;
    for (const std::string& key : changes.added)
        text += "  " + styled(Style::Green, "+ " + safe_display_text(key)) + "\n";
    for (const std::string& key : changes.changed)
        text += "  " + styled(Style::Yellow, "~ " + safe_display_text(key)) + "\n";
    // With nothing to show, the error stream is not opened.
    if (text.empty()) return;
    ColorStream err = ColorStream::open(StdStream::Err);
    (void)err.write_all(text);
}

Status run_pull(const PullArgs& args, const CommandContext& ctx, const Target& target) {
    VLX_TRY_ASSIGN(std::string worker_id,
                   shared::workers::resolve_worker_id(args.worker_id, ctx.project_config, *target.hints));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(EnvMap remote, pull_remote(client, worker_id));

    if (args.no_file) {
        // Checked before the question and before any output, so a bad key cannot leave half a
        // document behind.
        VLX_TRY(check_writable_keys(remote, "standard output"));
        if (!args.yes) {
            print_warning("This will print potentially secret values to the terminal.");
            VLX_TRY_ASSIGN(bool proceed, confirm_action(false, "Continue?"));
            // Declining is not an error: the command ends with success and prints no values.
            if (!proceed) return {};
        }
        // A dotenv document: exact on a pipe (into a file), scrubbed on a terminal; written in
        // pieces of whole lines as it is made.
        const bool terminal = is_terminal(StdStream::Out);
        auto write = [terminal](const std::string& piece) {
            return terminal ? write_stdout(piece) : write_stdout_exact(Exact::Document, piece);
        };
        std::string piece;
        for (const auto& [key, value] : remote) {
            piece += env_entry_line(key, value);
            piece += '\n';
            // A piece is written once it reaches 64 KiB, which bounds the memory used for a large
            // set. The test follows a whole entry, so a piece can exceed the limit by part of that
            // entry but never splits it.
            if (piece.size() >= 64 * 1024) {
                VLX_TRY(write(piece));
                piece.clear();
            }
        }
        // Writes what is left after the last full piece, which is empty when the worker has no
        // variables.
        return write(piece);
    }

    const std::filesystem::path& path = args.file;
    std::string shown = display_path(path);
    VLX_TRY(check_writable_keys(remote, shown));
    struct stat info {};
    // With no existing file to compare, the text is made from the remote variables alone and
    // written without a question.
    if (::stat(path.c_str(), &info) != 0) return write_env_file(path, render_env_file({}, remote));

    VLX_TRY_ASSIGN(std::string old_text, read_utf8_file(path));
    std::vector<EnvFileLine> lines = parse_env_file(old_text);
    // The old lines are passed along with the remote variables, so the new text is built on the
    // existing file and can be compared with it.
    std::string new_text = render_env_file(lines, remote);
    if (new_text == old_text) {
        print_success(shown + " is already up to date");
        return {};
    }
    // The text can differ while no key counts as added or changed; the file is then rewritten
    // without asking.
    EnvChanges changes = diff_pull_env(lines, remote);
    if (!changes.empty() && !args.yes) {
        print_change_heading("The following changes will be made to " + shown + ":", changes);
        VLX_TRY_ASSIGN(bool proceed, confirm_action(false, "Apply changes?"));
        if (!proceed) return {};
    }
    return write_env_file(path, new_text);
}

Status run_push(const PushArgs& args, const CommandContext& ctx, const Target& target) {
    // The local file is read first, so an unreadable one fails before the service is contacted.
    VLX_TRY_ASSIGN(std::string text, read_utf8_file(args.file));
    EnvMap local = env_map_of(parse_env_file(text));
    VLX_TRY_ASSIGN(std::string worker_id,
                   shared::workers::resolve_worker_id(args.worker_id, ctx.project_config, *target.hints));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(EnvMap remote, pull_remote(client, worker_id));

    EnvChanges changes = diff_push_env(local, remote);
    // Only the local variables can cause a push, or this test ends the command before any question
    // or upload.
    if (changes.empty()) {
        print_success("Remote environment variables are already up to date");
        return {};
    }
    if (!args.yes) {
        print_change_heading("The following changes will be pushed to the remote environment:", changes);
        VLX_TRY_ASSIGN(bool proceed, confirm_action(false, "Push changes?"));
        if (!proceed) return {};
    }
    // All local variables are sent, not just the changed ones. Keys that only the service holds
    // are not part of the request.
    std::vector<PullEnvEntry> secrets;
    secrets.reserve(local.size());
    for (auto& [key, value] : local) secrets.push_back(PullEnvEntry{key, value});
    VLX_TRY(client.upsert_secrets(worker_id, secrets));
    print_success("Environment variables pushed successfully");
    return {};
}

}  // namespace vlx::workers::env
