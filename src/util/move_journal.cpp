/*
 * Turns a planned move of a staged tree into a target directory into journal bytes, reads them
 * back, and undoes a move that was cut short. The plan names each step's path and the identity of
 * its item; a second log, "moved", gives the change time of steps already made. Recovery locks a
 * staging directory, decodes both, settles the steps that were made but not logged, then undoes
 * the steps from last to first. The journal is deleted only after the result has been reported,
 * and it stays when an original could not be put back, so that a later run can try again.
 */
#include "util/move_journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "build_config.h"
#include "util/archive_extract.h"
#include "util/env.h"
#include "util/fd_io.h"
#include "util/signal_cleanup.h"
#include "util/temp_file.h"
#include "util/utf8.h"

namespace fs = std::filesystem;

namespace vlx {

namespace {

// Compared as a whole at the start of a journal, its number included, so a journal with any other
// first line is refused as damaged and not half understood.
constexpr std::string_view kJournalHeader = "vlx move journal 2\n";
// The most names of what a refused staging directory holds that its message lists.
constexpr std::size_t kListedAtMost = 10;
// The most names of each kind that the line of a roll-back lists.
constexpr std::size_t kNamedAtMost = 5;
// The most bytes a step of a journal takes besides its path (its kind, identity and count, each
// number at most twenty digits), and a line of "moved".
constexpr std::uint64_t kJournalStepBytes = 2 + 7 * 21 + 21;
// Comes to 53 bytes; moved_size_limit multiplies it by the number of steps to bound the log.
constexpr std::uint64_t kMovedLineBytes = 21 + 21 + 11;

// Keeps a path read from a journal from leading out of the directory it is joined to. Each
// component is checked, the last one too: "a/b" passes, while "/a", "a//b", "../a" and "a/" fail,
// the last because an empty component follows its slash.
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
template <class Number>
bool journal_number(std::string_view& text, char end, Number& out) {
    // An empty number, a number that overflows `Number` and one with stray characters ("12x ") all
    // fail, as from_chars must stop exactly at `end`. On success the number and `end` are taken
    // off `text`; on failure `text` stays as it was, though `out` may already have been written.
    std::size_t stop = text.find(end);
    if (stop == 0 || stop == std::string_view::npos) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + stop, out);
    if (ec != std::errc() || ptr != text.data() + stop) return false;
    text.remove_prefix(stop + 1);
    return true;
}

// Writes the type letter, then six numbers each after a space, then a closing space: "f 12 40 1700
// 5 1700 9 ". take_identity needs that last space, since it reads each number up to the space
// after it.
void put_identity(std::string& out, const ItemIdentity& id) {
    out += id.type;
    for (std::uint64_t n : {id.inode, id.size}) {
        out += ' ';
        out += std::to_string(n);
    }
    // The times are signed, unlike inode and size, because a time before 1970 is negative; hence
    // the second loop.
    for (std::int64_t n : {id.mtime_s, id.mtime_ns, id.ctime_s, id.ctime_ns}) {
        out += ' ';
        out += std::to_string(n);
    }
    out += ' ';
}

// The reverse of put_identity, so the order of the fields must be the same in both. A failure
// halfway leaves `text` partly consumed, and the caller has to give up on the journal.
bool take_identity(std::string_view& text, ItemIdentity& id) {
    if (text.size() < 2 || text[1] != ' ') return false;
    id.type = text[0];
    if (id.type != 'f' && id.type != 'd' && id.type != 'l' && id.type != 'o') return false;
    text.remove_prefix(2);
    return journal_number(text, ' ', id.inode) && journal_number(text, ' ', id.size) &&
           journal_number(text, ' ', id.mtime_s) && journal_number(text, ' ', id.mtime_ns) &&
           journal_number(text, ' ', id.ctime_s) && journal_number(text, ' ', id.ctime_ns);
}

// A path ending at the next NUL, below its root.
bool take_path(std::string_view& text, std::string& path, std::string* why) {
    // Paths end at a NUL because a file name may hold spaces and newlines but no NUL. `why` is
    // written only for a whole path that leads outside; a path that is cut off leaves the caller's
    // reason in place.
    std::size_t end = text.find('\0');
    if (end == std::string_view::npos) return false;
    path = std::string(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (journal_path_is_below(path)) return true;
    if (why) *why = "names a place outside its directory";
    return false;
}

// Lists a directory before what it holds, with paths relative to the starting directory. The order
// is that of directory_names_at, and it matters: is_moved_item compares such a list with the
// planned one element by element. Once `ok` is false the list is incomplete and must not be used.
void collect_below(int dir, const std::string& prefix, std::vector<StagedEntry>& out, bool& ok) {
    int err = 0;
    for (std::string& name : directory_names_at(dir, &err)) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            return;
        }
        std::string path = prefix.empty() ? name : prefix + "/" + name;
        out.push_back({path, identity_of(st)});
        if (!S_ISDIR(st.st_mode)) continue;
        // Opened by name in the parent's descriptor and without following links: a directory
        // swapped for a link since the fstatat makes the walk fail instead of leading it
        // elsewhere.
        UniqueFd inner(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner.valid()) {
            ok = false;
            return;
        }
        collect_below(inner.get(), path, out, ok);
        if (!ok) return;
    }
    // An error in the listing itself fails the walk too, so that a partial list is not taken for
    // the whole content.
    if (err != 0) ok = false;
}

// The directory that holds `path` below `root`, reached without following a link, and the
// path's last component. When a component is missing or not a directory, `complete` is false and
// the descriptor is the deepest directory reached, `reached` its path below `root`.
struct Holder {
    UniqueFd dir;
    std::string leaf;
    // A Holder that open_holder never filled also says complete, and so does one whose first
    // descriptor could not be made. Callers therefore test `dir.valid()` as well.
    bool complete = true;
    std::string reached;
};
// Goes down one component at a time. For "a/b/c" it ends with `dir` at a/b, `reached` "a/b" and
// `leaf` "c"; if b is gone, `dir` stays at a, `reached` is "a", `complete` is false and `leaf` is
// still "c". A path without a slash gives the root itself and an empty `reached`.
Holder open_holder(int root, std::string_view path) {
    Holder h;
    // A duplicate, so the Holder owns a descriptor of its own and closing it leaves the caller's
    // `root` open.
    h.dir = UniqueFd(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    while (h.dir.valid()) {
        std::size_t slash = path.find('/');
        if (slash == std::string_view::npos) break;
        const std::string part(path.substr(0, slash));
        UniqueFd next(::openat(h.dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            h.complete = false;
            break;
        }
        h.dir = std::move(next);
        h.reached += h.reached.empty() ? part : "/" + part;
        path.remove_prefix(slash + 1);
    }
    // After an early stop `path` may still hold several components, so the leaf is cut at the last
    // slash and not taken as all that remains.
    const std::size_t last = path.rfind('/');
    h.leaf = std::string(last == std::string_view::npos ? path : path.substr(last + 1));
    return h;
}

std::string journal_count(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string reason_of(int err) { return os_error_cause(err)->text; }

// The one callback of the process, kept in a function-local static that is made on first use. It
// starts empty, and recovery then reports nothing.
std::function<void(std::string_view)>& journal_notice() {
    static std::function<void(std::string_view)> notice;
    return notice;
}

// Whether the item `st` at a step's place is exactly what the step moved there.
bool is_moved_item(const struct stat& st, const MovePlan& plan, const MoveStep& step, const MovedTimes& moved,
                   std::size_t index, int holder, const std::string& leaf) {
    // A rename within a file system keeps the inode, so device, type and inode must still be those
    // of the plan. They are not enough alone: the same inode may have been written to since, or
    // freed and used again for a new item.
    const ItemIdentity now = identity_of(st);
    if (static_cast<std::uint64_t>(st.st_dev) != plan.device || now.type != step.staged.type ||
        now.inode != step.staged.inode) {
        return false;
    }
    // A logged step has the change time seen after its rename, and a later write, change of mode
    // or rename alters it. A step without an entry skips this test; settle_unlogged_steps relies
    // on that and compares the change time in its own way first.
    if (auto it = moved.find(index); it != moved.end()) {
        if (now.ctime_s != it->second.first || now.ctime_ns != it->second.second) return false;
    }
    // The planned change time is left out of the comparison because the move itself altered it;
    // size and modification time survive a rename.
    if (now.type != 'd')
        return now.size == step.staged.size && now.mtime_s == step.staged.mtime_s &&
               now.mtime_ns == step.staged.mtime_ns;
    // A directory is judged by its contents: what lies below must equal the planned list, so a
    // single added or removed entry makes it count as changed. If it can't be opened or listed it
    // counts as changed too, and the roll-back leaves it in place.
    UniqueFd dir(::openat(holder, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return false;
    std::optional<std::vector<StagedEntry>> below = entries_below(dir.get());
    return below && *below == step.below;
}

// Strict: equal times are not later. 10 s 5 ns is later than 9 s 900 ns, as nanoseconds count only
// when the seconds are equal.
bool later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Settles each step that was made but whose line in "moved" a kill cut off (between the rename
// and its line), before anything is renamed back. Its rename set the item's change time and then
// the time of the directory it left in the staged tree, which only this unpacking touches: an
// item changed since (written, its times set back, or removed and made again on the same inode)
// has a later change time than that directory. The decision is appended to the log `log`, so a
// roll-back cut short and run again (which renames items back into those directories) decides the
// same; when it cannot be written every such item counts as changed.
void settle_unlogged_steps(const MovePlan& plan, MovedTimes& moved, int target, int staging, int log) {
    UniqueFd tree(::openat(staging, kStagedTreeName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Kept apart from `moved` until the decisions have been written to the log, because a failed
    // write still changes them all to kChangedSince.
    MovedTimes settled;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        if (moved.contains(i)) continue;
        const MoveStep& step = plan.steps[i];
        Holder holder = open_holder(target, step.path);
        struct stat st {};
        if (!holder.complete || !holder.dir.valid() ||
            ::fstatat(holder.dir.get(), holder.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            static_cast<std::uint64_t>(st.st_dev) != plan.device || identity_of(st).inode != step.staged.inode) {
            continue;  // not made (the staged item still holds its inode), or gone since
        }
        Holder staged;
        if (tree.valid()) staged = open_holder(tree.get(), step.path);
        struct stat left_dir {};
        // Needs the staged directory that the item left, as its modification time is the
        // yardstick. If that directory left at 100 s and the item's change time is 103 s, the item
        // was touched after the move and counts as changed; equal times pass. Without the
        // directory nothing can be proved, so the item counts as changed.
        const bool unchanged = staged.complete && staged.dir.valid() && ::fstat(staged.dir.get(), &left_dir) == 0 &&
                               !later(st.st_ctim, left_dir.st_mtim) &&
                               is_moved_item(st, plan, step, moved, i, holder.dir.get(), holder.leaf);
        settled[i] =
            unchanged ? std::pair<std::int64_t, std::int64_t>(st.st_ctim.tv_sec, st.st_ctim.tv_nsec) : kChangedSince;
    }
    if (settled.empty()) return;
    std::string lines;
    for (const auto& [i, time] : settled) lines += encode_moved_line(i, time);
    if (log < 0 || write_fd_all(log, lines) != 0) {
        for (auto& [i, time] : settled) time = kChangedSince;
    }
    // Steps already in `moved` were skipped above, so no index is in both maps and the merge
    // carries every decision over.
    moved.merge(settled);
}

// Names a few of `names` after `out`, separated by `separator`, and how many more there are.
void name_a_few(std::string& out, const std::vector<std::string>& names, std::string_view separator,
                std::string_view more) {
    // Seven names separated by ", " give the first five and then " and 2 more"; with "; " the
    // ending is "; and 2 more", followed by the text of `more`. Up to five names are given in
    // full, and `more` is then left out.
    for (std::size_t i = 0; i < names.size() && i < kNamedAtMost; ++i) {
        if (i > 0) out += separator;
        out += names[i];
    }
    if (names.size() > kNamedAtMost) {
        out += separator == ", " ? " and " : std::string(separator) + "and ";
        out += std::to_string(names.size() - kNamedAtMost) + " more" + std::string(more);
    }
}

// A staging directory that cannot be honoured: the error names it, why, and what it holds that
// the unpacking set aside.
CliError refused_staging(const fs::path& shown, const std::string& name, int staging, std::string_view why) {
    // A `staging` of -1 means that the directory was not opened; the hint then stays general.
    // Otherwise the hint depends on whether set-aside items were found, because those may be the
    // user's only copies and must be moved out before the directory is removed.
    const fs::path place = shown / name;
    std::string hint = "Remove it, then run the command again.";
    UniqueFd aside(staging >= 0 ? ::openat(staging, kAsideName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
    int err = 0;
    const std::vector<std::string> held =
        aside.valid() ? directory_names_at(aside.get(), &err) : std::vector<std::string>{};
    // Items set aside are named by the number of their step, so the listed paths end in a number
    // and not in the original name. With 12 of them, ten are listed and " and 2 more" follows.
    if (!held.empty()) {
        hint = "It holds what that unpacking set aside from " + display_path(shown) + ": ";
        for (std::size_t i = 0; i < held.size() && i < kListedAtMost; ++i) {
            if (i > 0) hint += ", ";
            hint += display_path(place / kAsideName / held[i]);
        }
        if (held.size() > kListedAtMost) hint += " and " + std::to_string(held.size() - kListedAtMost) + " more";
        hint += ". Move what is yours back by hand, then remove " + display_path(place) + ".";
    } else if (staging >= 0) {
        hint = "Nothing set aside is in it: remove it, then run the command again.";
    }
    return CliError::io_with_hint(
        "Cannot use " + display_path(place) + ", left by an interrupted unpacking: " + std::string(why), hint, nullptr);
}

// Why a file or directory found in a target cannot be a staging directory or journal of ours;
// empty when it can.
std::string unusable(const struct stat& st, bool directory) {
    // `st` has to come from a call that does not follow links, or the first test could not see
    // one. The reasons have no subject: callers put "it " or "its journal " in front.
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (directory && !S_ISDIR(st.st_mode)) return "is not a directory";
    if (!directory && S_ISDIR(st.st_mode)) return "is a directory";
    if (!directory && !S_ISREG(st.st_mode)) return "is not a regular file";
    if (st.st_uid != ::geteuid()) return "belongs to another user";
    // Any permission for group or others refuses a directory: 0700 passes, 0755 gives "is open to
    // others (mode 0755)". The mask leaves at most four octal digits, which fit the buffer with
    // their closing NUL.
    if (directory && (st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("is open to others (mode ") + mode + ")";
    }
    return {};
}

}  // namespace

// The size of a directory is recorded as 0, since what a file system reports there is no measure
// of its contents. The device is not part of an identity; callers compare it with that of the
// plan.
ItemIdentity identity_of(const struct stat& st) {
    ItemIdentity id;
    id.type = S_ISREG(st.st_mode) ? 'f' : S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : 'o';
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = id.type == 'd' ? 0 : static_cast<std::uint64_t>(st.st_size);
    id.mtime_s = st.st_mtim.tv_sec;
    id.mtime_ns = st.st_mtim.tv_nsec;
    id.ctime_s = st.st_ctim.tv_sec;
    id.ctime_ns = st.st_ctim.tv_nsec;
    return id;
}

// An empty directory gives an empty list, while a failure anywhere below gives none at all, so the
// two can't be confused.
std::optional<std::vector<StagedEntry>> entries_below(int dir) {
    std::vector<StagedEntry> out;
    bool ok = true;
    collect_below(dir, "", out, ok);
    if (!ok) return std::nullopt;
    return out;
}

// After the header comes one line with device, both directory inodes and the number of steps. A
// step that displaces a file reads "D f 12 40 1700 5 1700 9 0 a/b" and a NUL, where the 0 says
// that no entries below it follow. decode_move_plan reads the same order.
std::string encode_move_plan(const MovePlan& plan) {
    std::string out(kJournalHeader);
    out += std::to_string(plan.device) + ' ' + std::to_string(plan.staging_inode) + ' ' +
           std::to_string(plan.target_inode) + ' ' + std::to_string(plan.steps.size()) + '\n';
    for (const MoveStep& step : plan.steps) {
        out += step.displaces ? "D " : "N ";
        put_identity(out, step.staged);
        out += std::to_string(step.below.size());
        out += ' ';
        out += step.path;
        // Appended as a character: the literal "\0" would be taken as an empty string and add
        // nothing, and the path would run into the next record.
        out += '\0';
        for (const StagedEntry& entry : step.below) {
            put_identity(out, entry.id);
            out += entry.path;
            out += '\0';
        }
    }
    return out;
}

std::optional<MovePlan> decode_move_plan(std::string_view bytes, std::string* why) {
    // The default reason, set before anything is read; only take_path replaces it. It is still
    // there after a success, so callers should read `why` only when no plan comes back.
    if (why) *why = "is damaged";
    if (!bytes.starts_with(kJournalHeader)) return std::nullopt;
    bytes.remove_prefix(kJournalHeader.size());
    MovePlan plan;
    std::uint64_t count = 0;
    if (!journal_number(bytes, ' ', plan.device) || !journal_number(bytes, ' ', plan.staging_inode) ||
        !journal_number(bytes, ' ', plan.target_inode) || !journal_number(bytes, '\n', count)) {
        return std::nullopt;
    }
    // Each step, and each entry below one, takes at least sixteen bytes.
    if (count > bytes.size() / 16) return std::nullopt;
    // Reserved only now that the count is known to fit the bytes left: 160 bytes admit at most ten
    // steps, so a damaged count can't demand a huge allocation.
    plan.steps.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (bytes.size() < 2 || (bytes[0] != 'D' && bytes[0] != 'N') || bytes[1] != ' ') return std::nullopt;
        MoveStep step;
        step.displaces = bytes[0] == 'D';
        bytes.remove_prefix(2);
        std::uint64_t below = 0;
        if (!take_identity(bytes, step.staged) || !journal_number(bytes, ' ', below)) return std::nullopt;
        // The same bound protects the resize below. Entries under anything but a directory are a
        // contradiction and refuse the whole journal.
        if (below > bytes.size() / 16 || (below > 0 && step.staged.type != 'd')) return std::nullopt;
        if (!take_path(bytes, step.path, why)) return std::nullopt;
        step.below.resize(below);
        for (StagedEntry& entry : step.below) {
            if (!take_identity(bytes, entry.id) || !take_path(bytes, entry.path, why)) return std::nullopt;
        }
        plan.steps.push_back(std::move(step));
    }
    // Bytes after the last counted step mean that the count and the content disagree, which is
    // damage like a cut-off end.
    if (!bytes.empty()) return std::nullopt;
    return plan;
}

// Step 3 changed at 1700 s and 9 ns gives "3 1700 9" and a newline. The newline marks the line as
// whole: decode_moved ignores a last line without one.
std::string encode_moved_line(std::size_t step, std::pair<std::int64_t, std::int64_t> ctime) {
    return std::to_string(step) + ' ' + std::to_string(ctime.first) + ' ' + std::to_string(ctime.second) + '\n';
}

// `st` must be read after the step's rename, since the rename sets the change time that
// is_moved_item later expects to find.
std::string encode_moved_line(std::size_t step, const struct stat& st) {
    return encode_moved_line(step, std::pair<std::int64_t, std::int64_t>(st.st_ctim.tv_sec, st.st_ctim.tv_nsec));
}

// Allows for the header, the four numbers of its second line and, for each entry, the fixed part,
// a path of PATH_MAX bytes and a NUL. An entry below a step has fewer fields than a step, so the
// one figure covers both.
std::uint64_t journal_size_limit(std::uint64_t entries) {
    return kJournalHeader.size() + 4 * 21 + entries * (kJournalStepBytes + PATH_MAX + 1);
}

// Allows one line more than there are steps: three steps give 4 * 53 = 212 bytes.
std::uint64_t moved_size_limit(std::uint64_t steps) { return (steps + 1) * kMovedLineBytes; }

// Forgiving where decode_move_plan is strict: a malformed line is skipped and a cut-off last one
// ignored, as a step without a time can still be settled afterwards. "0 1700 9", a newline and "1
// 17" give step 0 alone. If a step has two good lines the later one counts.
MovedTimes decode_moved(std::string_view bytes) {
    MovedTimes moved;
    while (true) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) break;
        // Keeps the newline in the line, because journal_number needs to find the character that
        // ends the last number.
        std::string_view line = bytes.substr(0, end + 1);
        bytes.remove_prefix(end + 1);
        std::size_t step = 0;
        std::pair<std::int64_t, std::int64_t> time;
        if (journal_number(line, ' ', step) && journal_number(line, ' ', time.first) &&
            journal_number(line, '\n', time.second) && line.empty()) {
            moved[step] = time;
        }
    }
    return moved;
}

// Built without VLX_TEST_HOOKS it returns an empty list, and strike then does nothing. Otherwise
// items are separated by ";" and each is a place and an effect: "restore:2,5" makes the second
// rename of a roll-back fail with error 5, and "restore:2,kill" ends the process there. An item
// without a comma gets error 1.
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
            // Cutting the prefix off leaves just the number for from_chars below, which is the
            // count at which the failure strikes.
            for (auto [prefix, kind] : {std::pair(std::string_view("restore:"), Where::Restore),
                                        std::pair(std::string_view("after:"), Where::AfterRename)}) {
                if (!where.starts_with(prefix)) continue;
                one.where = kind;
                where.remove_prefix(prefix.size());
            }
            (void)std::from_chars(where.data(), where.data() + where.size(), one.at);
        }
        one.term = what == "term";
        if (what != "kill" && !one.term) (void)std::from_chars(what.data(), what.data() + what.size(), one.error);
        planted.planted_.push_back(one);
    }
#endif
    return planted;
}

// Returns the error that the caller should act on as if its own call had failed, or 0 to go on.
// Staging, Aside and Journal strike whatever the count; the other places only when `count` equals
// the planted number.
int PlantedFailure::strike(Where where, long count) const {
    for (const Planted& one : planted_) {
        if (one.where != where) continue;
        if (where != Where::Staging && where != Where::Aside && where != Where::Journal && count != one.at) continue;
        if (one.term) {
            ::raise(SIGTERM);
            // SIGTERM may be held or handled, so the search goes on and an error planted for the
            // same place can still strike.
            continue;
        }
        // SIGKILL can't be caught, so the return after it is reached only with a real error
        // number.
        if (one.error == 0) ::raise(SIGKILL);
        return one.error;
    }
    return 0;
}

// One entry put back and two removed read as "1 entry put back, 2 removed"; the other parts appear
// only when they have something to name.
std::string RolledBack::line(const fs::path& shown) const {
    std::string out = "Restored " + display_path(shown) +
                      " after an interrupted unpacking: " + journal_count(put_back, "entry", "entries") +
                      " put back, " + std::to_string(removed) + " removed";
    if (!left.empty()) {
        out += ", " + std::to_string(left.size()) + " left as changed since (";
        name_a_few(out, left, ", ", "");
        out += ")";
    }
    if (!kept.empty()) {
        out += "; ";
        // The ending is singular when exactly one name is left over, that is with six originals:
        // five are named, then "and 1 more original kept beside its place".
        name_a_few(out, kept, "; ",
                   kept.size() == kNamedAtMost + 1 ? " original kept beside its place"
                                                   : " originals kept beside their places");
    }
    if (!problems.empty()) {
        out += "; ";
        name_a_few(out, problems, "; ", " that stay as the unpacking left them");
    }
    return out + ".";
}

// `stuck` counts as well, so a roll-back that achieved nothing but failed to restore an original
// is still reported.
bool RolledBack::did_anything() const {
    return put_back + removed > 0 || !left.empty() || !kept.empty() || !problems.empty() || stuck;
}

// Counts and lists are summed, but only the first stuck error is kept, as a command can return
// just one.
void RolledBack::add(RolledBack other) {
    put_back += other.put_back;
    removed += other.removed;
    left.insert(left.end(), other.left.begin(), other.left.end());
    kept.insert(kept.end(), other.kept.begin(), other.kept.end());
    problems.insert(problems.end(), other.problems.begin(), other.problems.end());
    if (!stuck && other.stuck) stuck = std::move(other.stuck);
}

// The first try has no number and the second ends in "-2". When the name would exceed NAME_MAX the
// place is shortened, never the marker: with a limit of 255 and a marker of 20 bytes, 235 remain,
// or a little less so that no UTF-8 character is split. The same arguments give the same name,
// which lets a later roll-back find it again.
std::string kept_beside_name(std::string_view place, std::string_view infix, std::string_view tag, int n) {
    std::string marker = std::string(infix) + std::string(tag);
    if (n > 1) marker += "-" + std::to_string(n);
    const std::size_t room = NAME_MAX > marker.size() ? NAME_MAX - marker.size() : 0;
    if (place.size() > room) place = place.substr(0, utf8_floor_boundary(place, room));
    return std::string(place) + marker;
}

// RENAME_NOREPLACE makes finding a free name and taking it one step, so nothing that exists is
// overwritten. A taken name leads to the next number, up to 100; any other error ends the search
// at once. `error` is written only on failure.
std::optional<std::string> keep_beside(int from_dir, const std::string& from, int place_dir, const std::string& place,
                                       std::string_view infix, std::string_view tag, int* error) {
    int err = EEXIST;
    for (int n = 1; n <= 100; ++n) {
        const std::string kept = kept_beside_name(place, infix, tag, n);
        err = ::renameat2(from_dir, from.c_str(), place_dir, kept.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
        if (err == 0) return kept;
        if (err != EEXIST && err != ENOTEMPTY) break;
    }
    if (error) *error = err;
    return std::nullopt;
}

// Each step is judged by what is on disk now, so a roll-back that was cut short can be run again.
// First the moved-in item goes back to the staged tree, which frees the place; then the original
// returns there, or is kept beside it, or stays in the staging directory as `stuck`. A failure
// does not end the loop, so the other steps are still undone.
RolledBack roll_back_move(const MovePlan& plan, const MovedTimes& moved, int target, int staging, const fs::path& shown,
                          const std::string& staging_name, const PlantedFailure& planted) {
    RolledBack done;
    long renames = 0;
    // Returns the error number instead of leaving it in errno. The count goes up before each try,
    // so planted failures number the renames from 1; a planted error replaces the real rename.
    auto rename = [&](int from_dir, const std::string& from, int to_dir, const std::string& to) {
        if (int err = planted.strike(PlantedFailure::Where::Restore, ++renames); err != 0) return err;
        return ::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    };
    // The part of the staging directory's name after the prefix. It is the same on every run over
    // that directory, so names given by an earlier roll-back can be recognised. The min keeps
    // substr from throwing on a name shorter than the prefix.
    const std::string_view tag =
        std::string_view(staging_name).substr(std::min(staging_name.size(), kStagingPrefix.size()));
    UniqueFd tree(::openat(staging, kStagedTreeName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd aside(::openat(staging, kAsideName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Last step first, the reverse of the move, so each step finds the places as they were just
    // after it was made.
    for (std::size_t i = plan.steps.size(); i-- > 0;) {
        const MoveStep& step = plan.steps[i];
        const fs::path place = shown / step.path;
        const std::string aside_name = std::to_string(i);
        struct stat st {};
        // True only while the original still lies in the staging directory; it turns false once an
        // earlier roll-back has put it back or kept it beside its place.
        const bool displaced = step.displaces && aside.valid() &&
                               ::fstatat(aside.get(), aside_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        Holder holder = open_holder(target, step.path);
        // Says whether something still occupies the place, so that the original can't return. It
        // ends false when nothing was there or the moved-in item went back. An item with another
        // inode also counts as taken, but isn't listed as changed: it is not what the step
        // brought.
        bool taken = false;
        if (holder.complete && holder.dir.valid() &&
            ::fstatat(holder.dir.get(), holder.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            taken = true;
            if (is_moved_item(st, plan, step, moved, i, holder.dir.get(), holder.leaf)) {
                // Moved in by the step and unchanged: back into the staged tree (its parents are
                // there until the roll-back is done), which goes with the staging directory.
                Holder staged;
                if (tree.valid()) staged = open_holder(tree.get(), step.path);
                int err = staged.complete && staged.dir.valid()
                              ? rename(holder.dir.get(), holder.leaf, staged.dir.get(), staged.leaf)
                              : ENOENT;
                if (err == 0) {
                    ++done.removed;
                    taken = false;
                } else {
                    done.problems.push_back(display_path(place) + " stays as the unpacking left it: " + reason_of(err));
                }
            } else if (identity_of(st).inode == step.staged.inode) {
                done.left.push_back(display_path(place));  // changed in place since
            }
        }
        if (step.displaces && !displaced && holder.complete && holder.dir.valid()) {
            // Kept beside its place by a roll-back that was cut short before its line: named again.
            for (int n = 1; n <= 100; ++n) {
                // Numbers are tried from 1, as in keep_beside, and the first name that is not
                // there ends the search.
                const std::string kept = kept_beside_name(holder.leaf, kKeptOriginalInfix, tag, n);
                if (::fstatat(holder.dir.get(), kept.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;
                const fs::path kept_path = holder.reached.empty() ? shown / kept : shown / holder.reached / kept;
                done.kept.push_back("the original " + display_path(place) + " is kept as " + display_path(kept_path) +
                                    " (set there by an earlier roll-back)");
            }
        }
        if (!displaced) continue;
        std::string why = "its place is taken";
        if (!holder.complete || !holder.dir.valid()) {
            // The first directory on the way that is no longer there.
            std::string_view rest =
                std::string_view(step.path).substr(holder.reached.empty() ? 0 : holder.reached.size() + 1);
            // For "a/b/c" with `reached` "a" the rest is "b/c", so the directory named is "a/b";
            // with nothing reached it is "a".
            const std::string gone = (holder.reached.empty() ? std::string() : holder.reached + "/") +
                                     std::string(rest.substr(0, rest.find('/')));
            why = display_path(shown / gone) + " is no longer a directory";
        } else if (!taken) {
            int err = rename(aside.get(), aside_name, holder.dir.get(), holder.leaf);
            if (err == 0) {
                ++done.put_back;
                continue;
            }
            // These two errors mean that something took the place after the look above, and the
            // reason already set says just that.
            if (err != EEXIST && err != ENOTEMPTY) why = "it could not go back: " + reason_of(err);
        }
        int err = 0;
        std::optional<std::string> kept;
        // The directory is usable even if the way was incomplete: with b gone from "a/b/c", the
        // original is kept in a under a name made from "c".
        if (holder.dir.valid()) {
            if (err = planted.strike(PlantedFailure::Where::Restore, ++renames); err == 0) {
                kept =
                    keep_beside(aside.get(), aside_name, holder.dir.get(), holder.leaf, kKeptOriginalInfix, tag, &err);
            }
        } else {
            err = ENOENT;
        }
        if (kept) {
            const fs::path kept_path = holder.reached.empty() ? shown / *kept : shown / holder.reached / *kept;
            done.kept.push_back("the original " + display_path(place) + " is kept as " + display_path(kept_path) +
                                " (" + why + ")");
            continue;
        }
        // Only the first failure is told, but each such original stays in the staging directory.
        // The caller sees `stuck` and leaves journal and directory alone, which the promised
        // second try depends on.
        if (!done.stuck) {
            done.stuck = CliError::io_with_hint(
                "Failed to restore " + display_path(place),
                "The original is kept at " + display_path(shown / staging_name / kAsideName / aside_name) +
                    "; the next command that unpacks into " + display_path(shown) + " tries again to put it back.",
                make_headline_cause(reason_of(err)));
        }
    }
    return done;
}

// Waits until the lock is free. The lock belongs to the returned descriptor and ends when that is
// closed, so the caller must keep it for as long as the directory is in use; recovery leaves
// locked directories alone.
Result<UniqueFd> hold_staging_directory(const fs::path& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX) != 0) {
        return CliError::io("Failed to lock " + display_path(dir), last_os_error_cause());
    }
    return fd;
}

// Each directory comes back with its lock held by the descriptor in the result, so another command
// can't claim it before the caller is done. Whatever can't be opened, locked or accepted is passed
// over without an error.
std::vector<AbandonedStaging> abandoned_staging_directories(const fs::path& dir, std::string_view prefix) {
    std::vector<AbandonedStaging> found;
    UniqueFd parent(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) return found;
    int err = 0;
    for (std::string& name : directory_names_at(parent.get(), &err)) {
        if (!is_temp_name(name, prefix)) continue;
        UniqueFd staging(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!staging.valid() || ::fstat(staging.get(), &st) != 0) continue;
        // Owner and mode are read from the opened descriptor, so they belong to the very directory
        // that is then locked, even if its name has been reused.
        if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) continue;
        if (::flock(staging.get(), LOCK_EX | LOCK_NB) != 0) continue;  // in use, or no locks here
        found.push_back({std::move(name), std::move(staging)});
    }
    return found;
}

// Works on `target` and uses `shown` in messages only. A target that can't be opened counts as
// nothing to recover. Directories that are in use or gone are passed over, while the first one
// that must be refused or gets stuck ends the loop; those finished before it are still reported
// and removed.
Status recover_interrupted_moves(const fs::path& target, const fs::path& shown) {
    UniqueFd dir(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat target_st {};
    if (!dir.valid() || ::fstat(dir.get(), &target_st) != 0) return {};
    const PlantedFailure planted = PlantedFailure::from_environment();
    // Held until the line is out and the journals are gone: a signal meanwhile finds the line
    // told, or the journal kept for the next command to tell.
    SignalHold hold;
    RolledBack total;
    // The staging directories rolled back, still locked: removed after the line.
    std::vector<AbandonedStaging> finished;
    // Kept until the end instead of returned at once, so the directories already rolled back get
    // their line and their removal first.
    std::optional<CliError> refusal;
    int err = 0;
    for (const std::string& name : directory_names_at(dir.get(), &err)) {
        if (!is_temp_name(name, kStagingPrefix)) continue;
        struct stat st {};
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        if (std::string why = unusable(st, true); !why.empty()) {
            // What a directory of this user's holds is named; a link is not followed, and
            // another user's directory is not looked into.
            UniqueFd own;
            if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
                own = UniqueFd(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            }
            refusal = refused_staging(shown, name, own.valid() ? own.get() : -1, "it " + why);
            break;
        }
        UniqueFd staging(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        // A different inode means that the name was given to another directory between the look
        // and the open, so the checks made above don't apply to it.
        if (!staging.valid() || ::fstat(staging.get(), &opened) != 0 || opened.st_ino != st.st_ino) continue;
        if (::flock(staging.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a live command's
        const fs::path path = target / name;
        std::error_code ignored;
        struct stat journal_st {};
        if (::fstatat(staging.get(), kJournalName, &journal_st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only ENOENT shows that there is no journal. After any other error one may exist, so
            // the directory is left untouched.
            if (errno != ENOENT) continue;
            // The move never started: nothing of the user's is in there, unless something is
            // set aside without a journal. One still empty may be a directory just made whose
            // owner has yet to lock it.
            UniqueFd aside(::openat(staging.get(), kAsideName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            int listed = 0;
            if (aside.valid() && !directory_names_at(aside.get(), &listed).empty()) {
                refusal = refused_staging(shown, name, staging.get(), "its journal is missing");
                break;
            }
            struct stat tree_st {};
            if (aside.valid() || ::fstatat(staging.get(), kStagedTreeName, &tree_st, AT_SYMLINK_NOFOLLOW) == 0) {
                fs::remove_all(path, ignored);
            }
            continue;
        }
        if (std::string why = unusable(journal_st, false); !why.empty()) {
            refusal = refused_staging(shown, name, staging.get(), "its journal " + why);
            break;
        }
        // No move writes more than this; a bigger journal is not read at all.
        const std::uint64_t journal_limit = journal_size_limit(ExtractRules{}.max_entries);
        if (static_cast<std::uint64_t>(journal_st.st_size) > journal_limit) {
            refusal = refused_staging(
                shown, name, staging.get(),
                "its journal is larger than an unpacking writes (" + std::to_string(journal_st.st_size) + " bytes)");
            break;
        }
        // O_NONBLOCK keeps the open from hanging should a pipe have taken the journal's place
        // since the check.
        UniqueFd journal(::openat(staging.get(), kJournalName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        std::string bytes;
        if (!journal.valid() || read_fd_all(journal.get(), bytes, journal_limit) != 0) {
            refusal = refused_staging(shown, name, staging.get(), "its journal cannot be read");
            break;
        }
        std::string why;
        std::optional<MovePlan> plan = decode_move_plan(bytes, &why);
        if (!plan) {
            refusal = refused_staging(shown, name, staging.get(), "its journal " + why);
            break;
        }
        // Only the journal of this staging directory in this target counts.
        if (plan->device != opened.st_dev || plan->staging_inode != opened.st_ino ||
            opened.st_dev != target_st.st_dev || plan->target_inode != target_st.st_ino) {
            refusal = refused_staging(shown, name, staging.get(), "its journal was written for another directory");
            break;
        }
        std::string moved_bytes;
        // Open for reading and appending: the old lines are read first, then settle_unlogged_steps
        // adds its decisions at the end.
        UniqueFd moved(::openat(staging.get(), kMovedName, O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat moved_st {};
        // A log that is not a regular file is treated as absent. With no times and nowhere to
        // write decisions, every step found made counts as changed: its item stays and the
        // original is kept beside it.
        if (moved.valid() && (::fstat(moved.get(), &moved_st) != 0 || !S_ISREG(moved_st.st_mode))) moved = UniqueFd();
        const std::uint64_t moved_limit = moved_size_limit(plan->steps.size());
        if (moved.valid() && static_cast<std::uint64_t>(moved_st.st_size) > moved_limit) {
            refusal = refused_staging(shown, name, staging.get(),
                                      "its log of the steps made is larger than its journal allows (" +
                                          std::to_string(moved_st.st_size) + " bytes)");
            break;
        }
        // A failed read is not fatal, since steps whose lines were not read are settled next like
        // unlogged ones.
        if (moved.valid()) (void)read_fd_all(moved.get(), moved_bytes, moved_limit);
        MovedTimes times = decode_moved(moved_bytes);
        settle_unlogged_steps(*plan, times, dir.get(), staging.get(), moved.valid() ? moved.get() : -1);
        RolledBack back = roll_back_move(*plan, times, dir.get(), staging.get(), shown, name, planted);
        // Read before `back` is moved into the total.
        const bool stuck = back.stuck.has_value();
        total.add(std::move(back));
        if (stuck) break;  // the journal stays for the next command
        // The descriptor moves along and keeps the lock, so no other command can start on this
        // directory between its roll-back and its removal.
        finished.push_back({name, std::move(staging)});
    }
    // The line goes out before the journals that it tells of.
    if (total.did_anything() && journal_notice()) journal_notice()(total.line(shown));
    // No directory here is stuck, so every original found in it has been put back or kept beside
    // its place. The journal goes first: if the removal is then cut short, the next run sees a
    // move that never started and clears the rest, instead of rolling back from a half-removed
    // tree.
    for (const AbandonedStaging& done : finished) {
        (void)::unlinkat(done.dir.get(), kJournalName, 0);
        std::error_code ignored;
        fs::remove_all(target / done.name, ignored);
    }
    // At most one of the two errors is set, because either one ends the loop.
    if (total.stuck) return std::move(*total.stuck);
    if (refusal) return std::move(*refusal);
    return {};
}

// Has to be called before recovery for its line to be seen; an empty function turns the line off
// again.
void set_move_recovery_notice(std::function<void(std::string_view)> notice) { journal_notice() = std::move(notice); }

}  // namespace vlx
