// The names of working files and directories that the commands make next to the user's files or in
// the temporary directory, where a later command recognises them. The extractor keeps archive
// entries off them (is_reserved_working_name in util/archive_extract.h), together with the names
// of the unpacking's own staging (util/move_journal.h).
#pragma once

#include <string_view>

namespace vlx {

// The lock file of a directory's files: the configuration directory's and the completion caches'
// (a locked temporary directory of earlier versions held one too, first made as "<name>.new").
inline constexpr std::string_view kDirectoryLockName = ".lock";
inline constexpr std::string_view kNewLockSuffix = ".new";

// The lock of an as-code state, in the configuration directory: this prefix, the digest of the
// state's path and ".lock" (lock_file_for in util/file_lock.h).
inline constexpr std::string_view kStateLockPrefix = ".vellix-as-code-";

// A skill download's staging directory, which becomes the skill directory, and the one that keeps
// the skill it replaces until the new one is in place (both "<prefix>XXXXXX", held as
// util/move_journal.h tells while they live).
inline constexpr std::string_view kSkillStagingPrefix = ".vlx-skill-";
inline constexpr std::string_view kSkillBackupPrefix = ".vlx-skill-backup-";
// The first thing a download writes into its staging directory, locked for as long as the
// download runs and removed just before the directory becomes the skill directory: what tells
// a later command, whatever the directory's mode, that the directory is a download's own.
inline constexpr const char* kSkillStagingLockName = ".vlx-download.lock";
// A skill set aside by a download that died, kept beside the place something else has taken, as
// "<name><infix><tag>".
inline constexpr std::string_view kKeptSkillInfix = ".before-download-";

// The working directory of one update, in the temporary directory ("<prefix>XXXXXX").
inline constexpr std::string_view kUpdateWorkDirPrefix = "vlx-update-";

}  // namespace vlx
