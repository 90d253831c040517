// Arguments of `vlx kelt jobs`: list, get and wait.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/kelt/value_sets.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::kelt::jobs {

struct ListArgs {
    // Empty when no --status is given; run_list then adds no status names to the request.
    std::vector<JobStatus> statuses;
    std::vector<JobKind> kinds;
    // Unset is passed on as unset, so no default is chosen on this side.
    std::optional<std::uint32_t> limit;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

struct GetArgs {
    std::string job_id;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<GetArgs>& a);
};

struct WaitArgs {
    std::string job_id;
    // Seconds; the same 300 is the declared default in describe, so change both together.
    std::uint64_t timeout = 300;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<WaitArgs>& a);
};

struct Args {
    // Holds the chosen subcommand's arguments; a new type here also needs an entry in describe and
    // a handler in run.
    cli::ChosenSubcommand<ListArgs, GetArgs, WaitArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::kelt::jobs
