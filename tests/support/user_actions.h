// What a user may do to a directory between an unpacking killed part-way and the next command
// that meets it, drawn at random, and the check of the roll-back afterwards: every file the user
// had before the killed run is in its place or named as kept in the "Restored" line at the path
// where it is now, with what it held; nothing made or changed after the kill is removed or
// altered; no staging directory is left.
//
//   UserActions user(target, before, places, originals);
//   user.act(random, 3);
//   ... the next command ...
//   user.expect_rolled_back(stderr_text, "proj");
#pragma once

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/tree_state.h"

namespace vlx::test {

class UserActions {
public:
    // `before`: the target before the killed run; `places`: paths below the target where the user
    // may act (the archive's and the user's); `originals`: the user's regular files that the
    // unpacking displaces, with their contents (and `links`: their links, with their targets), which
    // the user may put back as `git checkout` would.
    UserActions(std::filesystem::path target, TreeState before, std::vector<std::string> places,
                std::map<std::string, std::string> originals, std::map<std::string, std::string> links = {});

    // `count` actions: add a file where nothing is, edit a file in place, remove one, replace one
    // (removed and written again), make a directory where a file goes, put an original back.
    void act(std::mt19937& random, int count);
    // The file at `place` rewritten at the same size, its modification time put back (made anew
    // when `anew`, which often gets the same inode back); whether it could be.
    bool rewrite_in_place(const std::string& place, bool anew);
    // The actions taken, for a failure's trace.
    const std::string& taken() const { return taken_; }

    // Checks the target after the next command, whose report `report` holds the "Restored" line
    // naming the target `shown`; `completed`: the killed run got to its end after all (the
    // user's files it replaced are not checked).
    void expect_rolled_back(const std::string& report, const std::string& shown, bool completed = false) const;

private:
    std::filesystem::path target_;
    TreeState before_;
    std::vector<std::string> places_;
    std::map<std::string, std::string> originals_;
    std::map<std::string, std::string> links_;
    std::map<std::string, std::string> made_;  // path -> its state once made or changed
    std::set<std::string> own_changed_;        // the user's own files, changed or removed by the user
    std::set<std::string> touched_;            // every place the user acted at
    std::string taken_;
};

}  // namespace vlx::test
