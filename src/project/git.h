// The few git operations of project scaffolding, run as `git` child processes.
#pragma once

#include <filesystem>

#include "error.h"

namespace vlx {

// Whether `git --version` starts and succeeds.
bool git_available();

enum class GitAnswer { Yes, No, Undecided };

// "git rev-parse <flag>" in `dir`: Yes when it prints "true", No when it
// prints anything else or says "not a git repository", Undecided otherwise.
GitAnswer git_rev_parse_flag(const std::filesystem::path& dir, const char* flag);

// Inside a work tree, or a bare repository.
bool is_inside_git_repository(const std::filesystem::path& dir);

// Runs "git init" in `dir` (output discarded) and answers whether it
// succeeded; git that cannot start is CliError::Io "Failed to run git init".
Result<bool> git_init(const std::filesystem::path& dir);

}  // namespace vlx
