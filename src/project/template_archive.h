// The as-code project template downloaded from the code host: a gzip-compressed tar archive
// whose entries all lie below one top folder (named after the repository and ref), which is
// dropped on extraction (util/archive_extract.h, ExtractRules::as_code_template). What a
// template's tree would create in its target is read from the tree once it is staged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vlx {

// The names directly inside a staged tree, sorted: what it would create directly in the
// target. A directory that cannot be read gives none.
std::vector<std::string> staged_top_level_names(const std::filesystem::path& staged);

// Those of `names`, in their order, that exist as entries of `dir` (links not
// followed). A directory that cannot be read gives an empty list.
std::vector<std::string> list_directory_entry_names(const std::filesystem::path& dir,
                                                    const std::vector<std::string>& names);

}  // namespace vlx
