// The source archive of a deploy: which files of a project directory are
// shipped (listed by git, or found by walking the directory), the checks that
// the project is deployable, and the gzip-compressed tar file itself.
//
// Environment files (.env, .env.*), workers configuration files (workers*.json),
// build output (dist/) and dependency folders (node_modules/) never go in.
// Symbolic links are followed while they stay inside the project: a link to a
// file is packed with the target's content, a linked directory is packed as a
// directory with its children.
//
// The archive is streamed into a private temporary file (0600, removed when
// the package goes away), so it is never held in memory and can be uploaded
// with its size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "util/temp_file.h"

namespace vlx {

class TarGzWriter;

// What a deploy uploads.
struct DeployPackage {
    // The gzip-compressed tar file.
    TempFile archive;
    std::uint64_t archive_size = 0;
    // The bytes of dist/manifest.json of a local build, uploaded beside the bundle.
    std::optional<std::string> manifest;
    bool is_bundle = false;
    bool is_app = false;
};

// Which command packs: worker and app projects differ in a few checks and in
// the command word of their hints.
enum class SourceFlavour { Worker, App };

// The most entries a source archive holds.
inline constexpr std::size_t kMaxSourceEntries = 100'000;

// Whether a project-relative path stays out of the archive (a case-sensitive
// test of the text: "node_modules/" or "dist/" anywhere, or a file name
// ".env", ".env.<anything>" or "workers<anything>.json").
bool is_excluded_source_path(std::string_view path);

// The names in a directory in the order the system lists them ("." and ".." left out).
// `*failed_entry` tells a failure of the listing apart from a failure to open it; the error
// carries the system's reason as its cause, with no message of its own.
Result<std::vector<std::string>> list_directory_names(const std::filesystem::path& dir, bool* failed_entry);
// The same, failing with "Failed to read directory entry" or "Failed to read directory <dir>".
Result<std::vector<std::string>> read_directory_names(const std::filesystem::path& dir);

// Appends the paths below `root` found by walking `dir` depth first in the
// order the directory lists them, relative to `root` with "/" separators.
// Directories named dist, node_modules or starting with "." are not entered;
// other directories are entered but not listed. Source mode drops excluded
// paths and lists symbolic links as they stand (not followed); bundle mode
// follows links. Special files (sockets, pipes, devices) are left out.
Status walk_source_directory(const std::filesystem::path& root, const std::filesystem::path& dir,
                             std::vector<std::string>& out, bool source_mode);

// The project's files by walking it in source mode.
Result<std::vector<std::string>> collect_walked_source_files(const std::filesystem::path& project_dir);

// The canonical path of a project-relative `entry`, refused when the entry is
// not made of plain names or leads (through links) outside the project.
Result<std::filesystem::path> resolve_project_path(const std::filesystem::path& project_dir,
                                                   const std::filesystem::path& canonical_dir, std::string_view entry);

// The final entry list: links resolved and linked directories expanded (their
// children in byte order of their names). In git mode (`walk_mode` false) a
// link must lead to a file git lists, and a linked directory is expanded only
// when git lists a file below it.
Result<std::vector<std::string>> expand_source_entries(const std::filesystem::path& project_dir,
                                                       const std::vector<std::string>& listed, bool walk_mode);

// The files `git ls-files` lists for the project (tracked and untracked, not
// ignored), excluded paths dropped; none when the directory is not in a git
// repository and the flavour falls back to walking it.
Result<std::optional<std::vector<std::string>>> list_git_source_files(const std::filesystem::path& project_dir,
                                                                      SourceFlavour flavour);

// Writes the entries (already expanded) into `tar`: a file as a regular-file
// record with its content, a linked directory as a directory record.
Status write_source_entries(TarGzWriter& tar, const std::filesystem::path& project_dir,
                            const std::filesystem::path& canonical_dir, const std::vector<std::string>& entries);

// Packs the current directory. The app flavour also requires APP.md and leaves
// its configuration file (`config_path`, relative to the project) out.
Result<DeployPackage> pack_source_archive(bool no_git, SourceFlavour flavour,
                                          const std::optional<std::filesystem::path>& config_path);

// A new private temporary file for an archive, and the archive's size once written.
Result<TempFile> create_archive_file(std::string_view prefix);
Result<std::uint64_t> archive_file_size(const TempFile& file);

}  // namespace vlx
