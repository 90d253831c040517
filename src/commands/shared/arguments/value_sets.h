// Value sets of command-line arguments outside the group trees: the target
// environment, the workflow-run status filter and the completion shells.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "cli/command.h"
#include "cli/complete.h"
#include "commands/shared/ids/ids.h"
#include "config/environment.h"

namespace vlx::shared::arguments {

// An unsigned decimal integer (an optional `+`, then digits) in lo..=hi; a
// refusal names the number and the range.
cli::ValueParser<std::uint64_t> u64_range(std::uint64_t lo, std::uint64_t hi = UINT64_MAX);
// A signed decimal integer in lo..=hi (0 <= lo), kept as 32 bits.
cli::ValueParser<std::uint32_t> u32_from_signed_range(std::int64_t lo, std::int64_t hi);
// A file-system path of any bytes that is not empty; existence is not checked.
cli::ValueParser<std::filesystem::path> non_empty_path();

// Shells that `vlx completions` writes a registration script for.
using CompletionShell = cli::Shell;
inline constexpr std::array<CompletionShell, 5> ALL_COMPLETION_SHELLS = {
    CompletionShell::Bash, CompletionShell::Elvish, CompletionShell::Fish, CompletionShell::Powershell,
    CompletionShell::Zsh};

// The status filter of `vlx apps workflows runs list`; the name is also the wire name.
enum class WorkflowRunStatus : std::uint8_t { Running, Waiting, Success, Error, Cancelled };
inline constexpr std::array<WorkflowRunStatus, 5> ALL_WORKFLOW_RUN_STATUSES = {
    WorkflowRunStatus::Running, WorkflowRunStatus::Waiting, WorkflowRunStatus::Success, WorkflowRunStatus::Error,
    WorkflowRunStatus::Cancelled};
std::string_view as_str(WorkflowRunStatus status);

// Value parsers: exact, case-sensitive names (and the environment aliases);
// a refusal lists the names only.
cli::ValueParser<Environment> environment_value_parser();
cli::ValueParser<CompletionShell> completion_shell_value_parser();
cli::ValueParser<WorkflowRunStatus> workflow_run_status_value_parser();

}  // namespace vlx::shared::arguments
