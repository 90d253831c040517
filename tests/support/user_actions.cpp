/*
 * Plays a person who changes files after an unpacking was interrupted, then checks that the
 * rollback respected those changes. Each action records the state it leaves, the places it touched
 * and the originals it altered. The object is built from the state before the unpacking; actions
 * come next, then the program's rollback, and the final check compares the tree and the program's
 * report with the records.
 */
#include "support/user_actions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/temp_home.h"

namespace vlx::test {

namespace fs = std::filesystem;

UserActions::UserActions(fs::path target, TreeState before, std::vector<std::string> places,
                         std::map<std::string, std::string> originals, std::map<std::string, std::string> links)
    : target_(std::move(target)),
      before_(std::move(before)),
      places_(std::move(places)),
      originals_(std::move(originals)),
      links_(std::move(links)) {
    // File times tick with the system's clock: a person acts a tick or more after the kill.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

namespace {

// Writes other bytes of the same size over the file at `at` (made anew when `anew`: its inode
// often comes back) and puts its modification time back, as `cp -p` or `rsync -t` do; false when
// it cannot.
bool rewrite_keeping_time(const fs::path& at, bool anew) {
    struct stat st {};
    // An empty file has no byte to change, so it is refused like anything that is not a regular
    // file.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
    std::string content = read_file(at);
    // Every byte changes while the length stays: "aXb" becomes "XYX".
    for (char& c : content) c = c == 'X' ? 'Y' : 'X';
    std::error_code ec;
    if (anew) {
        fs::remove(at, ec);
        write_file(at, content);
        // The new file got default permissions, so the old ones are put back.
        fs::permissions(at, static_cast<fs::perms>(st.st_mode & 07777), ec);
    } else {
        fs::permissions(at, fs::perms::owner_write, fs::perm_options::add, ec);
        // Opened without O_TRUNC and written from offset 0, the file keeps its inode and its size
        // throughout.
        const int fd = ::open(at.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool written = ::pwrite(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size());
        ::close(fd);
        if (!written) return false;
        fs::permissions(at, static_cast<fs::perms>(st.st_mode & 07777), ec);
    }
    // The times come from the lstat at the top and are set last, because the writes above move
    // them. The inode's change time cannot be set this way and still shows the rewrite.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, at.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool UserActions::rewrite_in_place(const std::string& place, bool anew) {
    const TreeState now = tree_state(target_);
    // Has to be judged before the rewrite, since afterwards the state no longer equals the one in
    // `before_`.
    const bool is_original = now.contains(place) && before_.contains(place) && now.at(place) == before_.at(place);
    if (!rewrite_keeping_time(target_ / place, anew)) return false;
    if (is_original) own_changed_.insert(place);
    // The state is read back from the tree, so it includes the permission bits as well as the
    // content.
    made_[place] = tree_state(target_).at(place);
    touched_.insert(place);
    taken_ += std::string(anew ? " recreate:" : " retouch:") + place;
    return true;
}

// Draws an action and a place at random. A draw that does not fit the tree uses up one of the 50
// tries but not `count`, so the loop ends even when nothing fits, possibly with fewer actions than
// asked for. The same generator state on the same tree gives the same actions.
void UserActions::act(std::mt19937& random, int count) {
    std::vector<std::string> putbacks;
    for (const auto& [place, content] : originals_) putbacks.push_back(place);
    for (const auto& [place, to] : links_) putbacks.push_back(place);
    for (int tries = 0; count > 0 && tries < 50; ++tries) {
        const int action = static_cast<int>(random() % 8);
        // Only places with a known original can have one put back, so action 5 draws from its own
        // list.
        const std::vector<std::string>& from = action == 5 ? putbacks : places_;
        if (from.empty()) continue;
        const std::string place = from[random() % from.size()];
        const fs::path at = target_ / place;
        const TreeState now = tree_state(target_);
        const bool is_original = now.contains(place) && before_.contains(place) && now.at(place) == before_.at(place);
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(at, ec).type();
        // The parent must already be a real directory, not a link to one, so adding a file never
        // creates parents on the way.
        const bool room =
            type == fs::file_type::not_found && fs::is_directory(fs::symlink_status(at.parent_path(), ec));
        switch (action) {
            case 0:  // a new file where nothing is
                if (!room) continue;
                write_file(at, "made by the user: " + place);
                break;
            case 1: {  // edited in place
                if (type != fs::file_type::regular) continue;
                // The added write permission stays on; it becomes part of the state recorded after
                // the switch.
                fs::permissions(at, fs::perms::owner_write, fs::perm_options::add, ec);
                const int fd = ::open(at.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                if (fd < 0) continue;
                // The text is 7 bytes long with its leading space; a shorter write does not count
                // as an action.
                const bool written = ::write(fd, " edited", 7) == 7;
                ::close(fd);
                if (!written) continue;
                break;
            }
            case 2:  // removed
                if (type != fs::file_type::regular) continue;
                fs::remove(at, ec);
                // A removal keeps its own records and skips the common ones below: there is no
                // state left to store, and at() would throw for the missing entry. An earlier
                // record in `made_` goes too, or the final check would demand a file that the user
                // deleted.
                if (is_original) own_changed_.insert(place);
                made_.erase(place);
                touched_.insert(place);
                taken_ += " remove:" + place;
                --count;
                continue;
            case 3:  // removed and written again (the inode may come back)
                if (type != fs::file_type::regular) continue;
                fs::remove(at, ec);
                write_file(at, "replaced by the user: " + place);
                break;
            case 4:  // a directory where a file goes
                if (!room) continue;
                fs::create_directory(at, ec);
                break;
            case 5:  // an original put back where the unpacking put its own
                // Nothing is done when the original is already there, and a directory in its place
                // is left alone.
                if (is_original || type == fs::file_type::directory) continue;
                if (!fs::is_directory(fs::symlink_status(at.parent_path(), ec))) continue;
                // Needed before either branch: create_symlink fails on an existing name, and
                // write_file would write through a link to its target.
                fs::remove(at, ec);
                if (links_.contains(place)) {
                    fs::create_symlink(links_.at(place), at, ec);
                } else {
                    write_file(at, originals_.at(place));
                }
                break;
            case 6:  // the same size edited, its time put back
            case 7:  // removed and written again at the same size, its time put back
                if (type != fs::file_type::regular || !rewrite_keeping_time(at, action == 7)) continue;
                break;
        }
        // `is_original` was worked out before the action, so it tells what was there, not what is
        // there now.
        if (is_original) own_changed_.insert(place);
        made_[place] = tree_state(target_).at(place);
        touched_.insert(place);
        // Indexed by `action`, so the order has to follow the cases of the switch.
        static const char* const kNames[] = {"add",   "edit",    "remove",  "replace",
                                             "mkdir", "putback", "retouch", "recreate"};
        taken_ += " " + std::string(kNames[action]) + ":" + place;
        --count;
    }
}

void UserActions::expect_rolled_back(const std::string& report, const std::string& shown, bool completed) const {
    SCOPED_TRACE("the user's actions:" + taken_);
    const TreeState after = tree_state(target_);
    std::string line;
    const std::string start = "Restored " + shown + " after an interrupted unpacking: ";
    if (auto at = report.find(start); at != std::string::npos) {
        // When no newline follows, the count is huge and substr simply stops at the end of the
        // report.
        line = report.substr(at, report.find('\n', at) - at);
        EXPECT_EQ(report.find(start, at + 1), std::string::npos) << "more than one line: " << report;
    }
    // The originals kept beside their places, by their places.
    std::map<std::string, std::string> kept;
    // `shown` goes into a regular expression, so its special characters get a backslash: "a.b/"
    // becomes "a\.b/".
    const std::string prefix = std::regex_replace(shown + "/", std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    // With `shown` as "dir", the text "the original dir/f is kept as dir/f.1 (" gives kept["f"] =
    // "f.1". Places containing white space do not match.
    const std::regex clause("the original " + prefix + R"((\S+) is kept as )" + prefix + R"((\S+) \()");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), clause); it != std::sregex_iterator(); ++it)
        kept[(*it)[1]] = (*it)[2];
    // What was left as changed since: each named (there are few here), and each the user's doing.
    std::smatch left;
    static const std::regex left_clause(R"(, ([0-9]+) left as changed since \(([^)]*)\))");
    if (std::regex_search(line, left, left_clause)) {
        std::vector<std::string> names;
        const std::string listed = left[2];
        // For "a, b" the first round takes "a" and moves to 3, the second takes "b" up to the end
        // at 4 and moves to 6, which ends the loop.
        for (std::size_t at = 0; at <= listed.size();) {
            const std::size_t end = std::min(listed.find(", ", at), listed.size());
            names.push_back(listed.substr(at, end - at));
            at = end + 2;
        }
        EXPECT_EQ(std::to_string(names.size()), left[1].str()) << line;
        for (const std::string& name : names) {
            ASSERT_TRUE(name.starts_with(shown + "/")) << name << "; " << line;
            const std::string place = name.substr(shown.size() + 1);
            auto below = touched_.lower_bound(place);
            EXPECT_TRUE(below != touched_.end() && (*below == place || below->starts_with(place + "/")))
                << name << " was not changed since (nor anything in it); " << line;
        }
    }
    // Checked whether or not the unpacking completed: what the user made must keep its type,
    // permissions and content.
    for (const auto& [place, state] : made_) {
        ASSERT_TRUE(after.contains(place)) << place << ", made or changed by the user, is gone; " << report;
        EXPECT_EQ(after.at(place), state) << place << ", made or changed by the user, was altered; " << report;
    }
    for (const auto& [place, state] : before_) {
        // After a completed unpacking the old originals need not be there, and those the user
        // changed are covered by `made_`. The test for "dir" looks at the description, where a
        // file starts with "file ", so file content cannot match it.
        if (completed || own_changed_.contains(place) || state.starts_with("dir")) continue;
        if (!kept.contains(place)) {
            EXPECT_TRUE(after.contains(place) && after.at(place) == state)
                << place << " is neither in its place nor named as kept; " << report;
            continue;
        }
        ASSERT_TRUE(after.contains(kept.at(place))) << kept.at(place) << " is named but missing; " << report;
        // Compares whole descriptions, so an original moved aside must also have kept its
        // permissions.
        EXPECT_EQ(after.at(kept.at(place)), state) << place << " kept as " << kept.at(place);
    }
    for (const auto& [place, state] : after) {
        // Looks for the marker anywhere in the path, so leftovers inside subdirectories are found
        // too.
        EXPECT_EQ(place.find(".vlx-"), std::string::npos) << place << " is left; " << report;
    }
}

}  // namespace vlx::test
