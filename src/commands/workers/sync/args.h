// Arguments of `vlx workers sync`: pause, resume, trigger, state get/reset,
// status, and the hidden dry-run and force-run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::workers::sync {

struct PauseArgs {
    std::string key;
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<PauseArgs>& a);
};

struct ResumeArgs {
    std::string key;
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ResumeArgs>& a);
};

struct TriggerArgs {
    std::string key;
    std::optional<std::string> worker_id;
    bool preview = false;
    // The `nextContext` of an earlier preview, as typed (checked as JSON by the command).
    std::optional<std::string> context;
    bool local = false;
    // Absent: the command loads `.env` unless `no_dotenv`.
    std::optional<std::filesystem::path> dotenv;
    bool no_dotenv = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<TriggerArgs>& a);
};

struct StateGetArgs {
    std::optional<std::string> worker_id;
    std::string key;
    bool json = false;
    static void describe(cli::Args<StateGetArgs>& a);
};

struct StateResetArgs {
    std::optional<std::string> worker_id;
    std::string key;
    static void describe(cli::Args<StateResetArgs>& a);
};

struct StateCommand {
    cli::ChosenSubcommand<StateGetArgs, StateResetArgs> command;
    static void describe(cli::Args<StateCommand>& a);
};

struct StatusArgs {
    std::optional<std::string> worker_id;
    std::optional<std::string> capability_key;
    shared::arguments::OutputArgs output;
    bool no_watch = false;
    std::uint64_t interval = 2;  // seconds between refreshes
    static void describe(cli::Args<StatusArgs>& a);
};

// Hidden: kept for older sync command lines.
struct DryRunArgs {
    std::string key;
    std::optional<std::string> worker_id;
    std::optional<std::string> context;
    static void describe(cli::Args<DryRunArgs>& a);
};

// Hidden: kept for older sync command lines.
struct ForceRunArgs {
    std::optional<std::string> worker_id;
    std::string key;
    static void describe(cli::Args<ForceRunArgs>& a);
};

struct Args {
    cli::ChosenSubcommand<PauseArgs, ResumeArgs, TriggerArgs, StateCommand, StatusArgs, DryRunArgs, ForceRunArgs>
        command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::workers::sync
