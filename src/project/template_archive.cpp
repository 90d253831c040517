/*
 * Reads what a staged template tree would create at its top level and which of those names a
 * target directory already has.
 */
#include "project/template_archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace vlx {

std::vector<std::string> staged_top_level_names(const fs::path& staged) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(staged, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    // Names read before a failure are dropped, so an error looks like an empty tree.
    if (ec) return {};
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> list_directory_entry_names(const fs::path& dir, const std::vector<std::string>& names) {
    std::vector<std::string> present;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return present;
    for (const std::string& name : names) {
        // lstat counts a dangling link as present.
        if (::lstat((dir / name).c_str(), &st) == 0) present.push_back(name);
    }
    return present;
}

}  // namespace vlx
