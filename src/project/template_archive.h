// Project templates downloaded from the code host: a gzip-compressed tar
// archive whose entries all lie below one top folder (named after the
// repository and ref), which is dropped on extraction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "error.h"

namespace vlx {

struct TemplateLimits {
    // Entries read from the archive plus files and directories copied for links.
    std::uint64_t max_entries = 20'000;
    // Bytes of file content written in all.
    std::uint64_t max_total_bytes = std::uint64_t{512} << 20;
};

// The distinct names the archive would create directly in the target
// directory (the path component after the top folder), in no particular
// order. An archive that cannot be read gives what was read before the failure.
std::vector<std::string> template_archive_top_level_names(const std::filesystem::path& archive);

// Those of `names`, in their order, that exist as entries of `dir` (links not
// followed). A directory that cannot be read gives an empty list.
std::vector<std::string> list_directory_entry_names(const std::filesystem::path& dir,
                                                    const std::vector<std::string>& names);

// Extracts the archive into the existing directory `destination`, below its
// top folder; existing files of the same names are replaced.
// - A path with a root or ".." below the top folder, and a path that would be
//   written through a symbolic link already in the destination, fail with
//   "Unsafe path in template archive: <path>".
// - No link is created: a symbolic or hard link (hard link names are archive
//   paths) whose target lies inside the destination and exists when the link
//   entry is met becomes a copy of it (a directory a copy of its tree, without
//   the links in it); any other link is dropped, and so is a link to a
//   directory that contains the link itself.
// - Going beyond `limits` fails. What was written before a failure stays.
Status extract_vac_template(const std::filesystem::path& archive, const std::filesystem::path& destination,
                            const TemplateLimits& limits = {});

}  // namespace vlx
