/*
 * Walks a directory tree and turns each entry into a short text, so that two states compare as
 * plain maps and a failed comparison shows what differs.
 */
#include "support/tree_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "support/temp_home.h"

namespace vlx::test {

namespace fs = std::filesystem;

namespace {

std::string describe(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "unreadable";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (S_ISDIR(st.st_mode)) return std::string("dir ") + mode;
    if (S_ISLNK(st.st_mode)) return "link -> " + fs::read_symlink(path).string();
    if (!S_ISREG(st.st_mode)) return std::string("other ") + mode;
    std::string content = read_file(path);
    // A file of 200 bytes is kept whole, one of 201 becomes size and hash. std::hash need only
    // agree within one run of a program, so states are not for storing.
    if (content.size() > 200) {
        content = std::to_string(content.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(content));
    }
    return std::string("file ") + mode + " " + content;
}

}  // namespace

TreeState tree_state(const fs::path& root, const std::vector<fs::path>& excluded) {
    TreeState state;
    std::error_code ec;
    if (fs::symlink_status(root, ec).type() == fs::file_type::not_found) return state;
    state["."] = describe(root);
    // A root that is a file or a link has its own entry and nothing below it.
    if (!fs::is_directory(fs::symlink_status(root))) return state;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (std::find(excluded.begin(), excluded.end(), it->path()) != excluded.end()) {
            // Without this, only the directory's own entry would be left out and its children
            // would still be listed.
            if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        state[it->path().lexically_relative(root).generic_string()] = describe(it->path());
    }
    return state;
}

}  // namespace vlx::test
