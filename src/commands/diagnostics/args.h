// Arguments of the diagnostic and maintenance commands: completions, debug,
// doctor and nuke.
#pragma once

#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/value_sets.h"

namespace vlx::diagnostics {

struct CompletionsArgs {
    shared::arguments::CompletionShell shell = shared::arguments::CompletionShell::Bash;
    static void describe(cli::Args<CompletionsArgs>& a);
};

struct DebugArgs {};
struct DoctorArgs {};

struct NukeArgs {
    bool yes = false;
    static void describe(cli::Args<NukeArgs>& a);
};

// "Environment Variables:" closing the help of debug and doctor.
std::string env_block();

}  // namespace vlx::diagnostics
