// Arguments of `vlx workers sync`: pause, resume, trigger, state get/reset,
// status, and the hidden dry-run and force-run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"

namespace vlx {

struct SyncPauseArgs {
    std::string key;
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<SyncPauseArgs>& a);
};

struct SyncResumeArgs {
    std::string key;
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<SyncResumeArgs>& a);
};

struct SyncTriggerArgs {
    std::string key;
    std::optional<std::string> worker_id;
    bool preview = false;
    // The `nextContext` of an earlier preview, as typed (checked as JSON by the command).
    std::optional<std::string> context;
    bool local = false;
    // Absent: the command loads `.env` unless `no_dotenv`.
    std::optional<std::filesystem::path> dotenv;
    bool no_dotenv = false;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<SyncTriggerArgs>& a);
};

struct SyncStateGetArgs {
    std::optional<std::string> worker_id;
    std::string key;
    bool json = false;
    static void describe(cli::Args<SyncStateGetArgs>& a);
};

struct SyncStateResetArgs {
    std::optional<std::string> worker_id;
    std::string key;
    static void describe(cli::Args<SyncStateResetArgs>& a);
};

struct SyncStateCommand {
    std::variant<SyncStateGetArgs, SyncStateResetArgs> command;
    static void describe(cli::Args<SyncStateCommand>& a);
};

struct SyncStatusArgs {
    std::optional<std::string> worker_id;
    std::optional<std::string> capability_key;
    bool json = false;
    bool plain = false;
    bool no_watch = false;
    std::uint64_t interval = 2;  // seconds between refreshes
    static void describe(cli::Args<SyncStatusArgs>& a);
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

struct SyncCommand {
    std::variant<SyncPauseArgs, SyncResumeArgs, SyncTriggerArgs, SyncStateCommand, SyncStatusArgs, DryRunArgs,
                 ForceRunArgs>
        command;
    static void describe(cli::Args<SyncCommand>& a);
};

}  // namespace vlx
