// The as-code project template downloaded from the code host: a gzip-compressed tar archive
// whose entries all lie below one top folder (named after the repository and ref), which is
// dropped on extraction (util/archive_extract.h, ExtractRules::as_code_template).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vlx {

// The distinct names the archive would create directly in the target directory (the path
// component after the top folder), sorted. An archive that breaks the rules gives none: its
// extraction refuses it before anything is written.
std::vector<std::string> template_archive_top_level_names(const std::filesystem::path& archive);

// Those of `names`, in their order, that exist as entries of `dir` (links not
// followed). A directory that cannot be read gives an empty list.
std::vector<std::string> list_directory_entry_names(const std::filesystem::path& dir,
                                                    const std::vector<std::string>& names);

}  // namespace vlx
