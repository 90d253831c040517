// Arguments of the general commands (completions, debug, doctor, update) and
// the pagination options shared by cursor-paginated list commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/value_sets.h"

namespace vlx {

struct CompletionsArgs {
    CompletionShell shell = CompletionShell::Bash;
    static void describe(cli::Args<CompletionsArgs>& a);
};

struct DebugArgs {};
struct DoctorArgs {};

struct SelfUpdateArgs {
    bool json = false;
    bool plain = false;
    bool force = false;
    static void describe(cli::Args<SelfUpdateArgs>& a);
};

// Shared CLI arguments for cursor-paginated list commands; list commands
// flatten it between their worker-ID option and their output flags.
struct PaginationArgs {
    std::uint64_t page_size = 100;
    std::optional<std::string> cursor;
    static void describe(cli::Args<PaginationArgs>& a);
};

// "Environment Variables:" closing the help of debug and doctor.
std::string diagnostics_env_block();

}  // namespace vlx
