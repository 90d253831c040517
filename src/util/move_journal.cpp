#include "util/move_journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "build_config.h"
#include "util/env.h"
#include "util/fd_io.h"

namespace fs = std::filesystem;

namespace vlx {

namespace {

constexpr std::string_view kJournalHeader = "vlx move journal 1\n";
// The random part of a temporary directory's name (util/temp_file.h).
constexpr std::size_t kJournalRandomPart = 6;

bool journal_path_is_below(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    while (true) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

// Reads a decimal number ending at `end` (a character that must follow it).
bool journal_number(std::string_view& text, char end, std::uint64_t& out) {
    std::size_t stop = text.find(end);
    if (stop == 0 || stop == std::string_view::npos) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + stop, out);
    if (ec != std::errc() || ptr != text.data() + stop) return false;
    text.remove_prefix(stop + 1);
    return true;
}

// The directory that holds `path` below `root`, reached without following a link, and the
// path's last component; an invalid descriptor when a component is missing or not a directory.
UniqueFd journal_open_holder(int root, std::string_view path, std::string& leaf) {
    UniqueFd dir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    while (dir.valid()) {
        std::size_t slash = path.find('/');
        if (slash == std::string_view::npos) break;
        const std::string part(path.substr(0, slash));
        dir = UniqueFd(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        path.remove_prefix(slash + 1);
    }
    leaf = std::string(path);
    return dir;
}

// A step that could not be taken back: the place and the system's reason, and where what it
// displaced is kept (when it still is).
CliError journal_restore_failure(const fs::path& shown, const std::string& staging_name, const MoveStep& step,
                                 std::size_t index, bool kept_aside, int err) {
    std::string hint = "The next command that unpacks into " + display_path(shown) + " finishes restoring it.";
    if (kept_aside) {
        hint = "The original is kept at " + display_path(shown / staging_name / kAsideName / std::to_string(index)) +
               "; the next command that " + "unpacks into " + display_path(shown) + " puts it back.";
    }
    return CliError::io_with_hint("Failed to restore " + display_path(shown / step.path), std::move(hint),
                                  make_headline_cause(os_error_cause(err)->text));
}

std::string journal_count(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::function<void(std::string_view)>& journal_notice() {
    static std::function<void(std::string_view)> notice;
    return notice;
}

}  // namespace

std::string encode_move_plan(const MovePlan& plan) {
    std::string out(kJournalHeader);
    out += std::to_string(plan.device) + ' ' + std::to_string(plan.staging_inode) + ' ' +
           std::to_string(plan.target_inode) + ' ' + std::to_string(plan.steps.size()) + '\n';
    for (const MoveStep& step : plan.steps) {
        out += step.displaces ? 'D' : 'N';
        out += std::to_string(step.inode);
        out += ' ';
        out += step.path;
        out += '\0';
    }
    return out;
}

std::optional<MovePlan> decode_move_plan(std::string_view bytes) {
    if (!bytes.starts_with(kJournalHeader)) return std::nullopt;
    bytes.remove_prefix(kJournalHeader.size());
    MovePlan plan;
    std::uint64_t count = 0;
    if (!journal_number(bytes, ' ', plan.device) || !journal_number(bytes, ' ', plan.staging_inode) ||
        !journal_number(bytes, ' ', plan.target_inode) || !journal_number(bytes, '\n', count)) {
        return std::nullopt;
    }
    // Each step takes at least four bytes.
    if (count > bytes.size() / 4) return std::nullopt;
    plan.steps.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (bytes.empty() || (bytes.front() != 'D' && bytes.front() != 'N')) return std::nullopt;
        MoveStep step;
        step.displaces = bytes.front() == 'D';
        bytes.remove_prefix(1);
        if (!journal_number(bytes, ' ', step.inode)) return std::nullopt;
        std::size_t end = bytes.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        step.path = std::string(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
        if (!journal_path_is_below(step.path)) return std::nullopt;
        plan.steps.push_back(std::move(step));
    }
    if (!bytes.empty()) return std::nullopt;
    return plan;
}

PlantedFailure PlantedFailure::from_environment() {
    PlantedFailure planted;
#if VLX_TEST_HOOKS
    auto text = env_setting("VLX_TEST_EXTRACT_FAIL_AT");
    if (!text) return planted;
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t end = rest.find(';');
        std::string_view item = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::size_t comma = item.find(',');
        std::string_view where = item.substr(0, comma);
        std::string_view what = comma == std::string_view::npos ? "1" : item.substr(comma + 1);
        Planted one;
        if (where == "staging") {
            one.where = Where::Staging;
        } else if (where == "aside") {
            one.where = Where::Aside;
        } else if (where == "journal") {
            one.where = Where::Journal;
        } else {
            if (where.starts_with("restore:")) {
                one.where = Where::Restore;
                where.remove_prefix(8);
            }
            (void)std::from_chars(where.data(), where.data() + where.size(), one.at);
        }
        if (what != "kill") (void)std::from_chars(what.data(), what.data() + what.size(), one.error);
        planted.planted_.push_back(one);
    }
#endif
    return planted;
}

int PlantedFailure::strike(Where where, long count) const {
    for (const Planted& one : planted_) {
        if (one.where != where) continue;
        if ((where == Where::Rename || where == Where::Restore) && count != one.at) continue;
        if (one.error == 0) ::raise(SIGKILL);
        return one.error;
    }
    return 0;
}

Result<RolledBack> roll_back_move(const MovePlan& plan, int target, int staging, const fs::path& shown,
                                  const std::string& staging_name, const PlantedFailure& planted) {
    RolledBack done;
    long renames = 0;
    auto rename = [&](int from_dir, const std::string& from, int to_dir, const std::string& to) {
        if (int err = planted.strike(PlantedFailure::Where::Restore, ++renames); err != 0) return err;
        return ::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    };
    UniqueFd tree(::openat(staging, kStagedTreeName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd aside(::openat(staging, kAsideName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    for (std::size_t i = plan.steps.size(); i-- > 0;) {
        const MoveStep& step = plan.steps[i];
        const std::string aside_name = std::to_string(i);
        struct stat st {};
        const bool displaced = step.displaces && aside.valid() &&
                               ::fstatat(aside.get(), aside_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        std::string leaf;
        UniqueFd holder = journal_open_holder(target, step.path, leaf);
        if (!holder.valid()) {
            if (displaced) return journal_restore_failure(shown, staging_name, step, i, true, errno);
            continue;
        }
        bool taken = ::fstatat(holder.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (taken && st.st_dev == plan.device && st.st_ino == step.inode) {
            // Moved in by the step: back into the staged tree (its parents are there until the
            // roll-back is done), which goes with the staging directory.
            std::string staged_leaf;
            UniqueFd staged_holder;
            if (tree.valid()) staged_holder = journal_open_holder(tree.get(), step.path, staged_leaf);
            int err = staged_holder.valid() ? rename(holder.get(), leaf, staged_holder.get(), staged_leaf) : ENOENT;
            if (err != 0) return journal_restore_failure(shown, staging_name, step, i, displaced, err);
            ++done.removed;
            taken = false;
        }
        if (!displaced) continue;
        int err = taken ? EEXIST : rename(aside.get(), aside_name, holder.get(), leaf);
        if (err != 0) return journal_restore_failure(shown, staging_name, step, i, true, err);
        ++done.put_back;
    }
    return done;
}

Result<UniqueFd> hold_staging_directory(const fs::path& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX) != 0) {
        return CliError::io("Failed to lock " + display_path(dir), last_os_error_cause());
    }
    return fd;
}

std::vector<AbandonedStaging> abandoned_staging_directories(const fs::path& dir, std::string_view prefix) {
    std::vector<AbandonedStaging> found;
    UniqueFd parent(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) return found;
    int err = 0;
    for (std::string& name : directory_names_at(parent.get(), &err)) {
        if (name.size() != prefix.size() + kJournalRandomPart || !name.starts_with(prefix)) continue;
        UniqueFd staging(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!staging.valid() || ::fstat(staging.get(), &st) != 0) continue;
        if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) continue;
        if (::flock(staging.get(), LOCK_EX | LOCK_NB) != 0) continue;  // in use, or no locks here
        found.push_back({std::move(name), std::move(staging)});
    }
    return found;
}

Status recover_interrupted_moves(const fs::path& target, const fs::path& shown) {
    UniqueFd dir(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat target_st {};
    if (!dir.valid() || ::fstat(dir.get(), &target_st) != 0) return {};
    const PlantedFailure planted = PlantedFailure::from_environment();
    RolledBack total;
    for (AbandonedStaging& found : abandoned_staging_directories(target, kStagingPrefix)) {
        const fs::path path = target / found.name;
        std::error_code ignored;
        UniqueFd journal(::openat(found.dir.get(), kJournalName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!journal.valid()) {
            // The move never started: nothing of the user's is in there. One still empty may be
            // a directory just made whose owner has yet to lock it.
            struct stat tree_st {};
            if (errno == ENOENT && ::fstatat(found.dir.get(), kStagedTreeName, &tree_st, AT_SYMLINK_NOFOLLOW) == 0) {
                fs::remove_all(path, ignored);
            }
            continue;
        }
        struct stat journal_st {};
        struct stat staging_st {};
        std::string bytes;
        if (::fstat(journal.get(), &journal_st) != 0 || !S_ISREG(journal_st.st_mode) ||
            journal_st.st_uid != ::geteuid() || ::fstat(found.dir.get(), &staging_st) != 0 ||
            read_fd_all(journal.get(), bytes) != 0) {
            continue;
        }
        std::optional<MovePlan> plan = decode_move_plan(bytes);
        // Only the journal of this staging directory in this target counts.
        if (!plan || plan->device != staging_st.st_dev || plan->staging_inode != staging_st.st_ino ||
            staging_st.st_dev != target_st.st_dev || plan->target_inode != target_st.st_ino) {
            continue;
        }
        VLX_TRY_ASSIGN(RolledBack back, roll_back_move(*plan, dir.get(), found.dir.get(), shown, found.name, planted));
        total.put_back += back.put_back;
        total.removed += back.removed;
        (void)::unlinkat(found.dir.get(), kJournalName, 0);
        fs::remove_all(path, ignored);
    }
    if (total.put_back + total.removed == 0) return {};
    if (journal_notice()) {
        journal_notice()("Restored " + display_path(shown) +
                         " after an interrupted unpacking: " + journal_count(total.put_back, "entry", "entries") +
                         " put back, " + std::to_string(total.removed) + " removed.");
    }
    return {};
}

void set_move_recovery_notice(std::function<void(std::string_view)> notice) { journal_notice() = std::move(notice); }

}  // namespace vlx
