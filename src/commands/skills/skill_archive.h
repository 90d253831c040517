// The skill file archive: the files of a skill directory other than SKILL.md travel as one ZIP
// archive, `skill-files.zip`, attached to the skill's page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace vlx::skills {

inline constexpr std::string_view SKILL_FILES_ARCHIVE_NAME = "skill-files.zip";

struct SkillArchiveFile {
    std::filesystem::path path;
    // The path below the skill directory, "/" between components (UTF-8).
    std::string archive_name;
    bool operator==(const SkillArchiveFile&) const = default;
};

// The regular files of a skill directory, walked depth first and ordered by archive name (byte
// order). Left out without a word: names that are not UTF-8, hidden entries at every depth, and
// at the top SKILL.md (any letter case) and skill-files.zip. Symbolic links are not followed and
// other special files (pipes, devices, sockets) are not read: each is left out with a warning.
Result<std::vector<SkillArchiveFile>> collect_skill_files(const std::filesystem::path& directory);

// Writes the files into a new ZIP archive at `archive` (created or truncated, mode 0600): one
// DEFLATE entry per file in list order, no directory entries, a fixed time, so the same files
// give the same bytes.
Status write_skill_archive(const std::vector<SkillArchiveFile>& files, const std::filesystem::path& archive);

struct SkillArchiveLimits {
    std::uint64_t max_entries = 10'000;
    // Bytes of file content written in all.
    std::uint64_t max_total_bytes = std::uint64_t{1} << 30;
};

// How messages name the archive and the directory when their paths are private ones.
struct SkillArchiveNames {
    std::optional<std::string> archive;
    std::optional<std::filesystem::path> destination;
};

// Unpacks a skill archive into the existing directory `destination`, all or nothing. Only files
// and directories are written; nothing already there is replaced. Entries whose names are
// unsafe (absolute, "..", over-long, with "\" counted as a separator), a top-level SKILL.md,
// links and special files, and names already taken are skipped with a warning. Going beyond
// the limits refuses the archive.
Status extract_skill_archive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                             const SkillArchiveLimits& limits = {}, const SkillArchiveNames& names = {});

}  // namespace vlx::skills
