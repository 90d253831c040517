// The journal of a move of a staged tree into an existing directory, and the roll-back of a move
// that a killed process left half-done.
//
// Before its first rename the move writes its whole plan, atomically, into its staging directory:
// every step's path, whether it displaces what is there (into "aside/<step>") and the inode of the
// staged item (a rename keeps it). The roll-back needs nothing else: an item at a step's path with
// the staged inode was moved in and goes; an entry "aside/<step>" is what that step displaced and
// returns to its place. It works from what it finds, so it may be cut short and run again.
//
// A staging directory is this user's, private (no access for group or others) and named
// "<prefix>XXXXXX"; its owner holds a lock on it while it lives, which the system drops however
// the process ends. The next command that unpacks into the directory (or checks it for emptiness
// first) rolls back what a dead owner left, or removes a staging directory whose move never
// started. A journal is honoured only in the staging directory and target it names (by inode), so
// a copy of one that came with an archive changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "util/unique_fd.h"

namespace vlx {

// The staging directory of an unpacking: in an existing target, or beside a new one.
inline constexpr std::string_view kStagingPrefix = ".vlx-extract-";
// Inside it: the staged tree, what the move displaces, and the journal.
inline constexpr const char* kStagedTreeName = "tree";
inline constexpr const char* kAsideName = "aside";
inline constexpr const char* kJournalName = "journal";

struct MoveStep {
    std::string path;         // below the target and the staged tree, '/' between components
    bool displaces = false;   // what is at `path` is renamed to aside/<index> first
    std::uint64_t inode = 0;  // of the staged item
    bool operator==(const MoveStep&) const = default;
};

struct MovePlan {
    std::uint64_t device = 0;  // of the staging directory (and so of the target)
    std::uint64_t staging_inode = 0;
    std::uint64_t target_inode = 0;
    std::vector<MoveStep> steps;
    bool operator==(const MovePlan&) const = default;
};

std::string encode_move_plan(const MovePlan& plan);
// The plan of a journal; nothing for anything but a well-formed one whose paths stay below their
// root (no empty, "." or ".." component, no leading "/").
std::optional<MovePlan> decode_move_plan(std::string_view bytes);

// Failures planted in test builds: VLX_TEST_EXTRACT_FAIL_AT="<where>,<what>[;…]", where <where>
// is n (the n-th rename of a move), "restore:n" (the n-th rename of a roll-back), "staging"
// (making the staging directory), "aside" (making its aside directory) or "journal" (writing the
// journal), and <what> an errno value or "kill" (SIGKILL instead of the step). None in other
// builds.
class PlantedFailure {
public:
    enum class Where : std::uint8_t { Rename, Restore, Staging, Aside, Journal };

    static PlantedFailure from_environment();
    // Whether the step `where` (its `count`-th, for renames) fails: raises SIGKILL, or returns
    // the errno to fail with; 0 for a step that goes ahead.
    int strike(Where where, long count = 0) const;

private:
    struct Planted {
        Where where = Where::Rename;
        long at = 0;
        int error = 0;  // 0: SIGKILL
    };
    std::vector<Planted> planted_;
};

// What a roll-back did: entries that returned to their places and entries taken out again.
struct RolledBack {
    std::uint64_t put_back = 0;
    std::uint64_t removed = 0;
};

// Takes back every step of `plan` that was made, last first, below the target `target` (a
// directory descriptor; `shown` names it in messages) from the staging directory `staging`
// (named `staging_name` in it). A displaced entry that cannot return fails with the place and
// the system's reason, and stays in the staging directory, where the hint says it is.
Result<RolledBack> roll_back_move(const MovePlan& plan, int target, int staging, const std::filesystem::path& shown,
                                  const std::string& staging_name, const PlantedFailure& planted = {});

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
// directories whose move never started; a missing target has none. What it restored is told in
// one line through the recovery notice. A roll-back that cannot finish is an error.
Status recover_interrupted_moves(const std::filesystem::path& target, const std::filesystem::path& shown);

// Where the line of a restored target goes (the dispatcher sets the warning writer); none:
// nowhere.
void set_move_recovery_notice(std::function<void(std::string_view)> notice);

}  // namespace vlx
