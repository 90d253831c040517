/*
 * Locates, reads, writes, locks and lists the state files. Commands that take a name go through
 * resolve_state_file, which checks the workspace ID and the name before they form a path, and
 * load_state migrates what it reads, so callers see only migrated states. An apply holds a
 * StateLock for its whole run, so that a second one cannot overwrite its pointers, while the
 * atomic write in save_state keeps readers from seeing half a file.
 */
#include "commands/vellix_as_code/state_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "config/paths.h"
#include "json/file.h"
#include "util/atomic_file.h"
#include "util/dir_reader.h"
#include "util/fd_io.h"
#include "util/utf8.h"
#include "util/working_names.h"

namespace fs = std::filesystem;

namespace vlx::vellix_as_code {

namespace {

// Part of the path on disk, so changing it would hide every state already saved.
constexpr std::string_view kStoreDir = "vellix-as-code";

// Plain ranges keep the answer independent of the locale, which isalnum would not. No path
// separator passes, so a valid name stays a single path component.
bool is_name_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Reads one directory's entry names in directory order.
Result<std::vector<std::string>> read_dir_names(const fs::path& dir, bool& missing) {
    missing = false;
    DirReader listing(dir.c_str());
    // ENOENT is told apart from other errors because a store that was never created is normal, and
    // the caller decides what a missing directory means.
    if (!listing.valid() && listing.error() == ENOENT) {
        missing = true;
        return std::vector<std::string>{};
    }
    std::vector<std::string> names;
    if (!listing.read_names(names)) {
        return CliError::io("Failed to read state directory " + display_path(dir), os_error_cause(listing.error()));
    }
    return names;
}

}  // namespace

Status validate_state_name(std::string_view name) {
    // An empty name has to be refused here, as the loop would find no byte to reject.
    bool valid = !name.empty();
    for (char c : name) valid = valid && is_name_byte(static_cast<unsigned char>(c));
    if (valid) return {};
    return CliError::other("Invalid state name '" + utf8_lossy(name) + "'.",
                           "State names may only contain letters, digits, '.', '_', and '-'.");
}

Result<fs::path> state_file_path(Environment environment, std::string_view workspace_id, std::string_view name) {
    // The ID becomes one directory level. An empty ID or "." would drop that level, while ".." or
    // a separator would lead to another directory.
    if (workspace_id.empty() || workspace_id == "." || workspace_id == ".." ||
        workspace_id.find_first_of("/\\") != std::string_view::npos) {
        return CliError::other("Invalid workspace ID '" + utf8_lossy(workspace_id) + "'.",
                               "Workspace IDs may not contain path separators.");
    }
    VLX_TRY_ASSIGN(fs::path root, config_dir());
    // The extension is appended to the string because fs::path::replace_extension would cut a name
    // at its last dot: "app.v2" must give app.v2.json, not app.json.
    return root / kStoreDir / environment.as_str() / std::string(workspace_id) / (std::string(name) + ".json");
}

Result<ResolvedStateFile> resolve_state_file(Environment environment, const ProjectConfig& workers_config,
                                             std::string_view name) {
    VLX_TRY_ASSIGN(std::string workspace_id, resolve_workspace_id(environment, workers_config));
    // This has to come before state_file_path, which does not check the name itself.
    VLX_TRY(validate_state_name(name));
    VLX_TRY_ASSIGN(fs::path path, state_file_path(environment, workspace_id, name));
    return ResolvedStateFile{std::move(workspace_id), std::move(path)};
}

Result<std::optional<RawState>> load_state(const fs::path& path) {
    std::string name = "state file " + display_path(path);
    VLX_TRY_ASSIGN(auto text, json::read_owned_file_text(path, name));
    // A missing file is a success without a value, which lets callers tell an unknown state from
    // one that could not be read.
    if (!text) return std::optional<RawState>();
    auto raw = json::deserialize<RawState>(*text);
    if (!raw) return json::owned_file_parse_error(name, std::move(raw).error());
    auto migrated = migrate_state(std::move(raw).value());
    if (!migrated) {
        // The error is rebuilt with the file's path in front and its hint, if there is one, kept.
        // It becomes kind Other, which list_states relies on to skip the file.
        const CliError& reason = migrated.error();
        std::string message = "Failed to migrate state file " + display_path(path) + ": " + reason.message();
        auto hint = reason.hint();
        return hint ? CliError::other(std::move(message), *hint) : CliError::other(std::move(message));
    }
    return std::optional<RawState>(std::move(migrated).value());
}

// The body runs before the members are destroyed, so the unlink comes before lock_ lets go. The
// holds() test is for an object that was moved from, which must not remove the file its successor
// still holds.
StateLock::~StateLock() {
    // Removed while still held, so that no apply is left holding a file that is gone.
    if (lock_.holds()) ::unlink(path_.c_str());
}

Result<StateLock> lock_state(const fs::path& path, std::string_view label) {
    // The lock lives in the configuration directory, named after the state file itself (every
    // spelling of its path names the same lock), so that nothing is made beside a state file of
    // the user's own; it is removed when the apply lets it go.
    VLX_TRY_ASSIGN(fs::path root, ensure_config_dir());
    const fs::path lock_path = lock_file_for(root, kStateLockPrefix, path);
    // An error means that the attempt itself failed; an empty optional means that another apply
    // holds the lock, and this one does not wait for it.
    VLX_TRY_ASSIGN(std::optional<FileLock> lock, FileLock::try_acquire(lock_path));
    if (!lock) {
        return CliError::other("State '" + std::string(label) +
                                   "' is being applied by another `vlx vellix-as-code apply` (it holds " +
                                   display_path(lock_path) + ")",
                               "Run this apply again once the other one has finished.");
    }
    return StateLock(std::move(*lock), lock_path);
}

Status save_state(const fs::path& path, const RawState& state) {
    fs::path parent = path.parent_path();
    // A bare file name such as dev.json has no parent, so there is no directory to create.
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) {
            return CliError::io("Failed to create state directory " + display_path(parent), os_error_cause(ec.value()));
        }
    }
    // Pretty JSON without a final newline, written in pieces as it is made.
    std::optional<CliError> unwritable;
    // The callback can report only an OS error code, so a serialization failure is kept aside in
    // `unwritable`, and EINVAL is returned just to make the write fail and leave the old file in
    // place.
    OsStatus written = write_file_atomically(path, [&](int fd) {
        int error = 0;
        Result<bool> whole = json::serialize_to(state, json::Layout::Pretty, [&](std::string_view piece) {
            error = write_fd_all(fd, piece);
            return error == 0;
        });
        // A failed write stops the serializer but still leaves a value in `whole`, so `error`
        // decides: 0 when everything was written, otherwise the code of the failed write.
        if (whole) return error;
        unwritable =
            CliError::json("Failed to serialize state file " + display_path(path), make_cause(whole.error().message()));
        return EINVAL;
    });
    // Checked before `written`, or the EINVAL from the callback would be reported as a write
    // error.
    if (unwritable) return std::move(*unwritable);
    if (!written) return CliError::io("Failed to write state file " + display_path(path), written.cause());
    return {};
}

// The overlay never drops a resource: previous {a: 1, b: 2} with new {b: 3, c: 4} gives {a: 1, b:
// 3, c: 4}. Other fields of the previous state carry over, while the meta is replaced whole.
RawState merge_state(RawState previous, PointerMap new_pointers, StateMeta meta) {
    previous.resource_id_to_resource_pointers =
        merge_pointers(std::move(previous.resource_id_to_resource_pointers), std::move(new_pointers));
    previous.meta = std::move(meta);
    return previous;
}

Result<std::vector<StateEntry>> list_states(Environment environment) {
    VLX_TRY_ASSIGN(fs::path root, config_dir());
    fs::path env_dir = root / kStoreDir / environment.as_str();
    bool missing = false;
    // `missing` is deliberately not tested: without a directory for the environment the loop has
    // nothing to do and the list is empty.
    VLX_TRY_ASSIGN(auto workspaces, read_dir_names(env_dir, missing));
    std::vector<StateEntry> entries;
    for (const std::string& workspace : workspaces) {
        fs::path workspace_dir = env_dir / workspace;
        struct stat st {};
        // stat follows links, so a linked directory counts as a workspace. Anything else is passed
        // over, as is a name that is not UTF-8, which could not be written to the JSON list.
        if (::stat(workspace_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !is_valid_utf8(workspace)) continue;
        bool vanished = false;
        VLX_TRY_ASSIGN(auto files, read_dir_names(workspace_dir, vanished));
        // Unlike above, a missing directory is an error here: stat has just found it, so it was
        // removed during the walk.
        if (vanished) {
            return CliError::io("Failed to read state directory " + display_path(workspace_dir),
                                os_error_cause(ENOENT));
        }
        for (const std::string& file : files) {
            // ".json" has 5 characters, so the size test drops a file with nothing before the
            // extension. "dev.json" has 8, and its first 3 give the stem "dev".
            if (file.size() <= 5 || !file.ends_with(".json")) continue;
            std::string stem = file.substr(0, file.size() - 5);
            fs::path path = workspace_dir / file;
            if (!is_valid_utf8(stem) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            auto loaded = load_state(path);
            if (!loaded) {
                auto kind = loaded.error().kind();
                // One damaged file must not hide the rest, so failures of its content are skipped.
                // Other kinds, such as a failed read, end the listing, which would otherwise be
                // silently incomplete.
                if (kind == CliError::Kind::Json || kind == CliError::Kind::Other) continue;
                return std::move(loaded).error();
            }
            // The file was removed between the stat and the load.
            if (!loaded.value()) continue;
            entries.push_back({stem, workspace, path, std::move(*loaded.value())});
        }
    }
    return entries;
}

}  // namespace vlx::vellix_as_code
