// The journal of a move of a staged tree into an existing directory, and the roll-back of a move
// that a killed process left half-done.
//
// Before its first rename the move writes its whole plan, atomically, into its staging directory:
// every step's path, whether it displaces what is there (into "aside/<step>"), and what the staged
// item is (its type, inode, size and times, and for a directory everything below it). After each
// step it appends the change time the rename gave the item to "moved". The roll-back takes back
// only an item that is exactly what the move put there: anything made or changed since (in place,
// or removed and made again, whatever inode it got) stays where it is; an item whose line a kill
// cut off is taken back only when its change time is no later than the time its rename gave the
// directory it left in the staged tree. An entry "aside/<step>" is
// what that step displaced; it returns to its place when the place is free, and is kept beside it
// under a name that says what it is when it is not. Every step is tried; what could not be done
// is told, and only an original that is still in the staging directory keeps the journal for the
// next command. It works from what it finds, so it may be cut short and run again.
//
// A staging directory is this user's, private (no access for group or others) and named
// "<prefix>XXXXXX"; its owner holds a lock on it while it lives, which the system drops however
// the process ends. The next command that unpacks into the directory (or checks it for emptiness
// first) rolls back what a dead owner left, or removes a staging directory whose move never
// started. A staging directory or journal it cannot honour (not this user's, not private, a link,
// damaged, or written for another directory) stops it with an error that names it and what it
// holds; it never touches anything outside the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "error.h"
#include "util/unique_fd.h"

namespace vlx {

// The staging directory of an unpacking: in an existing target, or beside a new one.
inline constexpr std::string_view kStagingPrefix = ".vlx-extract-";
// Inside it: the staged tree, what the move displaces, the journal and the log of the steps made.
inline constexpr const char* kStagedTreeName = "tree";
inline constexpr const char* kAsideName = "aside";
inline constexpr const char* kJournalName = "journal";
inline constexpr const char* kMovedName = "moved";
// An original that cannot return to its place is kept beside it as "<name><infix><tag>".
inline constexpr std::string_view kKeptOriginalInfix = ".before-unpacking-";

// What an item is, as far as telling it from anything made or changed since goes.
struct ItemIdentity {
    char type = 'o';  // 'f' a regular file, 'd' a directory, 'l' a symbolic link, 'o' anything else
    std::uint64_t inode = 0;
    std::uint64_t size = 0;  // 0 for a directory
    std::int64_t mtime_s = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_s = 0;
    std::int64_t ctime_ns = 0;
    bool operator==(const ItemIdentity&) const = default;
};
ItemIdentity identity_of(const struct stat& st);

// An item below a staged directory: its path relative to it, '/' between components.
struct StagedEntry {
    std::string path;
    ItemIdentity id;
    bool operator==(const StagedEntry&) const = default;
};

struct MoveStep {
    std::string path;                // below the target and the staged tree, '/' between components
    bool displaces = false;          // what is at `path` is renamed to aside/<index> first
    ItemIdentity staged;             // the staged item (the rename gives it a new change time)
    std::vector<StagedEntry> below;  // a directory's whole content, in name order
    bool operator==(const MoveStep&) const = default;
};

struct MovePlan {
    std::uint64_t device = 0;  // of the staging directory (and so of the target)
    std::uint64_t staging_inode = 0;
    std::uint64_t target_inode = 0;
    std::vector<MoveStep> steps;
    bool operator==(const MovePlan&) const = default;
};

// Everything below the directory `dir`, in name order (without following links); none when a
// part of it cannot be read.
std::optional<std::vector<StagedEntry>> entries_below(int dir);

std::string encode_move_plan(const MovePlan& plan);
// The plan of a journal; nothing for anything but a well-formed one whose paths stay below their
// root (no empty, "." or ".." component, no leading "/"). `why` (when given) gets the reason.
std::optional<MovePlan> decode_move_plan(std::string_view bytes, std::string* why = nullptr);

// The change time each step made gave its item, by step: the lines of "moved", one
// "<step> <seconds> <nanoseconds>\n" each; a line cut short by a kill is left out. The roll-back
// adds a line for a step whose line a kill cut off: the item's change time when nothing shows it
// changed since the move, else kChangedSince (which no item has), so that a roll-back cut short
// and run again decides the same.
using MovedTimes = std::map<std::size_t, std::pair<std::int64_t, std::int64_t>>;
inline constexpr std::pair<std::int64_t, std::int64_t> kChangedSince{0, -1};
std::string encode_moved_line(std::size_t step, std::pair<std::int64_t, std::int64_t> ctime);
std::string encode_moved_line(std::size_t step, const struct stat& st);
MovedTimes decode_moved(std::string_view bytes);

// The most bytes a journal or log of a move of `entries` entries (at most the extractor's entry
// limit) takes; a bigger file is refused unread.
std::uint64_t journal_size_limit(std::uint64_t entries);
std::uint64_t moved_size_limit(std::uint64_t steps);

// Failures planted in test builds: VLX_TEST_EXTRACT_FAIL_AT="<where>,<what>[;…]", where <where>
// is n (the n-th rename of a move), "after:n" (just after the n-th rename of a move, before its
// line in "moved"; an errno there leaves the line unwritten), "restore:n" (the n-th rename of a
// roll-back), "staging" (making the staging directory), "aside" (making its aside directory) or
// "journal" (writing the journal), and <what> an errno value, "kill" (SIGKILL instead of the
// step) or "term" (SIGTERM, then the step). None in other builds.
class PlantedFailure {
public:
    enum class Where : std::uint8_t { Rename, AfterRename, Restore, Staging, Aside, Journal };

    static PlantedFailure from_environment();
    // Whether the step `where` (its `count`-th, for renames) fails: raises SIGKILL, or returns
    // the errno to fail with; 0 for a step that goes ahead.
    int strike(Where where, long count = 0) const;

private:
    struct Planted {
        Where where = Where::Rename;
        long at = 0;
        int error = 0;  // 0: SIGKILL
        bool term = false;
    };
    std::vector<Planted> planted_;
};

// What a roll-back did. `left`, `kept` and `problems` are told to the user, naming each place as
// the user gave it; `stuck` is the first failure that left an original in the staging directory
// (where the next command tries again).
struct RolledBack {
    std::uint64_t put_back = 0;
    std::uint64_t removed = 0;
    std::vector<std::string> left;  // made or changed since the move: left where it is
    std::vector<std::string> kept;
    std::vector<std::string> problems;
    std::optional<CliError> stuck;

    // The one line that tells it: "Restored <shown> after an interrupted unpacking: …", naming
    // a few of each list and how many more.
    std::string line(const std::filesystem::path& shown) const;
    bool did_anything() const;
    void add(RolledBack other);
};

// Takes back every step of `plan` that was made, last first, below the target `target` (a
// directory descriptor; `shown` names it in messages) from the staging directory `staging`
// (named `staging_name` in it), and tries every step whatever the others do.
RolledBack roll_back_move(const MovePlan& plan, const MovedTimes& moved, int target, int staging,
                          const std::filesystem::path& shown, const std::string& staging_name,
                          const PlantedFailure& planted = {});

// The `n`-th name (from 1) for keeping something beside `place`: "<place><infix><tag>", then with
// "-2", "-3", … after it; `place` is cut (on a character's boundary) so that the name fits a
// directory entry.
std::string kept_beside_name(std::string_view place, std::string_view infix, std::string_view tag, int n);

// Moves `from` (in `from_dir`) beside `place` (in `place_dir`) under the first free one of those
// names, never over anything; the name it got, or none (`*error`: the errno).
std::optional<std::string> keep_beside(int from_dir, const std::string& from, int place_dir, const std::string& place,
                                       std::string_view infix, std::string_view tag, int* error = nullptr);

// Locks the staging directory `dir` for as long as the descriptor lives.
Result<UniqueFd> hold_staging_directory(const std::filesystem::path& dir);

// A staging directory that no live process holds: "<prefix>XXXXXX" directly in the directory
// searched, this user's and private, opened and locked.
struct AbandonedStaging {
    std::string name;
    UniqueFd dir;
};
std::vector<AbandonedStaging> abandoned_staging_directories(const std::filesystem::path& dir, std::string_view prefix);

// Rolls back every move into `target` that a dead process left and removes the staging
// directories whose move never started; a missing target has none. What it did is told in one
// line through the recovery notice (`shown` names the target in it, as the user gave it), before
// the journals go, with SIGINT, SIGTERM and SIGHUP held until both are done. A staging directory
// it cannot honour, and an original it could neither put back nor keep beside its place, are
// errors.
Status recover_interrupted_moves(const std::filesystem::path& target, const std::filesystem::path& shown);

// Where the line of a restored target goes (the dispatcher sets the warning writer); none:
// nowhere.
void set_move_recovery_notice(std::function<void(std::string_view)> notice);

}  // namespace vlx
