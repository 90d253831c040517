// Arguments of `vlx workers runs`: list and logs.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"
#include "commands/shared/general_args.h"

namespace vlx {

struct WorkerRunsListArgs {
    std::optional<std::string> worker_id;
    PaginationArgs pagination;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkerRunsListArgs>& a);
};

struct WorkerRunsLogsArgs {
    std::optional<std::string> worker_id;
    std::string run_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkerRunsLogsArgs>& a);
};

struct WorkerRunsCommand {
    std::variant<WorkerRunsListArgs, WorkerRunsLogsArgs> command;
    static void describe(cli::Args<WorkerRunsCommand>& a);
};

}  // namespace vlx
