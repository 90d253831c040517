#include "project/template_archive.h"

#include <sys/stat.h>

#include "util/archive_extract.h"

namespace fs = std::filesystem;

namespace vlx {

std::vector<std::string> template_archive_top_level_names(const fs::path& archive) {
    auto summary = inspect_archive(archive, ExtractRules::as_code_template());
    if (!summary) return {};
    return {summary->top_level_names.begin(), summary->top_level_names.end()};
}

std::vector<std::string> list_directory_entry_names(const fs::path& dir, const std::vector<std::string>& names) {
    std::vector<std::string> present;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return present;
    for (const std::string& name : names) {
        if (::lstat((dir / name).c_str(), &st) == 0) present.push_back(name);
    }
    return present;
}

}  // namespace vlx
