// Arguments of `vlx apps workflows runs`: list, get, logs, attempts and cancel.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/general_args.h"
#include "commands/shared/arguments/output_args.h"
#include "commands/shared/arguments/value_sets.h"

namespace vlx::apps::workflows::runs {

// `apps workflows runs list`.
struct ListArgs {
    std::optional<std::string> workflow_key;
    std::optional<shared::arguments::WorkflowRunStatus> status;
    std::optional<std::string> worker_id;
    shared::arguments::PaginationArgs pagination;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

// `apps workflows runs get`; `attempt` arrives in lower case.
struct GetArgs {
    std::string run_id;
    std::optional<std::string> worker_id;
    std::optional<std::string> attempt;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<GetArgs>& a);
};

// `apps workflows runs logs`; `follow` excludes `json` and `attempt`.
struct LogsArgs {
    std::string run_id;
    std::optional<std::string> worker_id;
    bool follow = false;
    std::optional<std::string> attempt;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<LogsArgs>& a);
};

// `apps workflows runs attempts`.
struct AttemptsArgs {
    std::string run_id;
    std::optional<std::string> worker_id;
    shared::arguments::PaginationArgs pagination;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<AttemptsArgs>& a);
};

// `apps workflows runs cancel`.
struct CancelArgs {
    std::string run_id;
    std::optional<std::string> worker_id;
    bool yes = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<CancelArgs>& a);
};

struct Args {
    cli::ChosenSubcommand<ListArgs, GetArgs, LogsArgs, AttemptsArgs, CancelArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::apps::workflows::runs
