// Arguments of `vlx apps workflows`: list, get, pause, resume, trigger and
// the `runs` group.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/apps/workflows/runs/args.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::apps::workflows {

// `apps workflows list`.
struct ListArgs {
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

// `apps workflows get`.
struct GetArgs {
    std::string workflow_key;
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<GetArgs>& a);
};

// `apps workflows pause`; `resume` takes the same arguments.
struct PauseArgs {
    std::string workflow_key;
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<PauseArgs>& a);
};
struct ResumeArgs {
    PauseArgs args;
    static void describe(cli::Args<ResumeArgs>& a);
};

// `apps workflows trigger`. `timeout` (whole seconds) is accepted only with `wait`.
struct TriggerArgs {
    std::string workflow_key;
    std::optional<std::string> data;
    bool wait = false;
    std::optional<std::uint64_t> timeout;
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<TriggerArgs>& a);
};

struct Args {
    cli::ChosenSubcommand<ListArgs, GetArgs, PauseArgs, ResumeArgs, TriggerArgs, runs::Args> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::apps::workflows
