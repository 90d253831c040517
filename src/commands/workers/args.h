// The `vlx workers` command tree and the argument structures of its leaves.
// The nested groups live beside it: customblocks_args.h, env_args.h,
// sync_args.h, runs_args.h and connections_args.h (databases, oauth, webhooks).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"
#include "commands/workers/databases/args.h"
#include "commands/workers/customblocks/args.h"
#include "commands/workers/env/args.h"
#include "commands/workers/runs/args.h"
#include "commands/workers/sync/args.h"

namespace vlx {

struct WorkersAvailabilityArgs {
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkersAvailabilityArgs>& a);
};

struct CapabilitiesListArgs {
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<CapabilitiesListArgs>& a);
};

struct CapabilitiesCommand {
    std::variant<CapabilitiesListArgs> command;
    static void describe(cli::Args<CapabilitiesCommand>& a);
};

struct WorkerCreateArgs {
    std::optional<std::string> name;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkerCreateArgs>& a);
};

struct WorkerDeleteArgs {
    std::optional<std::string> worker_id;
    bool yes = false;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkerDeleteArgs>& a);
};

struct DeployArgs {
    // Only for a new worker; the deploy refuses it when updating.
    std::optional<std::string> name;
    bool local_build = false;
    bool no_git = false;
    bool yes = false;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<DeployArgs>& a);
};

struct WorkerDownloadArgs {
    std::optional<std::string> worker_id;
    std::filesystem::path dir;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkerDownloadArgs>& a);
};

// `git`/`no_git` and `install`/`no_install` are never both true; both false
// means the user chose neither and the command applies its default.
struct WorkerNewArgs {
    std::optional<std::string> directory;
    bool force = false;
    bool git = false;
    bool no_git = false;
    bool install = false;
    bool no_install = false;
    std::optional<std::string> template_;  // id `template`: a template ID or repository address, as typed
    bool user_is_in_workflows_alpha = false;
    static void describe(cli::Args<WorkerNewArgs>& a);
};

struct WorkerExecArgs {
    std::string key;
    // JSON text as typed; absent: read from stdin unless it is a terminal.
    std::optional<std::string> data;
    bool stream = false;
    bool local = false;
    std::optional<std::string> worker_id;
    // Absent: the command loads `.env` unless `no_dotenv`.
    std::optional<std::filesystem::path> dotenv;
    bool no_dotenv = false;
    static void describe(cli::Args<WorkerExecArgs>& a);
};

struct WorkerGetArgs {
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkerGetArgs>& a);
};

struct WorkerRenameArgs {
    std::string name;
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkerRenameArgs>& a);
};

struct WorkersListArgs {
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkersListArgs>& a);
};

// `all` and `worker_id` exclude each other.
struct WorkerUsageArgs {
    std::optional<std::string> worker_id;
    bool all = false;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WorkerUsageArgs>& a);
};

struct WorkersTuiArgs {};

struct WorkersCommand {
    std::variant<WorkersAvailabilityArgs, CustomBlocksCommand, CapabilitiesCommand, WorkerCreateArgs,
                 DatabasesCommand, WorkerDeleteArgs, DeployArgs, WorkerDownloadArgs, WorkerNewArgs, EnvCommand,
                 WorkerExecArgs, WorkerGetArgs, OauthCommand, WorkerRenameArgs, WorkersListArgs, WorkerRunsCommand,
                 SyncCommand, WorkerUsageArgs, WebhooksCommand, WorkersTuiArgs>
        command;
    static void describe(cli::Args<WorkersCommand>& a);
};

}  // namespace vlx
