#include "support/user_actions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include "support/temp_home.h"

namespace vlx::test {

namespace fs = std::filesystem;

UserActions::UserActions(fs::path target, TreeState before, std::vector<std::string> places,
                         std::map<std::string, std::string> originals, std::map<std::string, std::string> links)
    : target_(std::move(target)),
      before_(std::move(before)),
      places_(std::move(places)),
      originals_(std::move(originals)),
      links_(std::move(links)) {}

void UserActions::act(std::mt19937& random, int count) {
    std::vector<std::string> putbacks;
    for (const auto& [place, content] : originals_) putbacks.push_back(place);
    for (const auto& [place, to] : links_) putbacks.push_back(place);
    for (int tries = 0; count > 0 && tries < 50; ++tries) {
        const int action = static_cast<int>(random() % 6);
        const std::vector<std::string>& from = action == 5 ? putbacks : places_;
        if (from.empty()) continue;
        const std::string place = from[random() % from.size()];
        const fs::path at = target_ / place;
        const TreeState now = tree_state(target_);
        const bool is_original = now.contains(place) && before_.contains(place) && now.at(place) == before_.at(place);
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(at, ec).type();
        const bool room =
            type == fs::file_type::not_found && fs::is_directory(fs::symlink_status(at.parent_path(), ec));
        switch (action) {
            case 0:  // a new file where nothing is
                if (!room) continue;
                write_file(at, "made by the user: " + place);
                break;
            case 1: {  // edited in place
                if (type != fs::file_type::regular) continue;
                fs::permissions(at, fs::perms::owner_write, fs::perm_options::add, ec);
                const int fd = ::open(at.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                if (fd < 0) continue;
                const bool written = ::write(fd, " edited", 7) == 7;
                ::close(fd);
                if (!written) continue;
                break;
            }
            case 2:  // removed
                if (type != fs::file_type::regular) continue;
                fs::remove(at, ec);
                if (is_original) own_changed_.insert(place);
                made_.erase(place);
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
                if (is_original || type == fs::file_type::directory) continue;
                if (!fs::is_directory(fs::symlink_status(at.parent_path(), ec))) continue;
                fs::remove(at, ec);
                if (links_.contains(place)) {
                    fs::create_symlink(links_.at(place), at, ec);
                } else {
                    write_file(at, originals_.at(place));
                }
                break;
        }
        if (is_original) own_changed_.insert(place);
        made_[place] = tree_state(target_).at(place);
        static const char* const kNames[] = {"add", "edit", "remove", "replace", "mkdir", "putback"};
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
        line = report.substr(at, report.find('\n', at) - at);
        EXPECT_EQ(report.find(start, at + 1), std::string::npos) << "more than one line: " << report;
    }
    // The originals kept beside their places, by their places.
    std::map<std::string, std::string> kept;
    const std::string prefix = std::regex_replace(shown + "/", std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    const std::regex clause("the original " + prefix + R"((\S+) is kept as )" + prefix + R"((\S+) \()");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), clause); it != std::sregex_iterator(); ++it)
        kept[(*it)[1]] = (*it)[2];
    for (const auto& [place, state] : made_) {
        ASSERT_TRUE(after.contains(place)) << place << ", made or changed by the user, is gone; " << report;
        EXPECT_EQ(after.at(place), state) << place << ", made or changed by the user, was altered; " << report;
    }
    for (const auto& [place, state] : before_) {
        if (completed || own_changed_.contains(place) || state.starts_with("dir")) continue;
        if (!kept.contains(place)) {
            EXPECT_TRUE(after.contains(place) && after.at(place) == state)
                << place << " is neither in its place nor named as kept; " << report;
            continue;
        }
        ASSERT_TRUE(after.contains(kept.at(place))) << kept.at(place) << " is named but missing; " << report;
        EXPECT_EQ(after.at(kept.at(place)), state) << place << " kept as " << kept.at(place);
    }
    for (const auto& [place, state] : after) {
        EXPECT_EQ(place.find(".vlx-"), std::string::npos) << place << " is left; " << report;
    }
}

}  // namespace vlx::test
