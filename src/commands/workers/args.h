// The `vlx workers` command tree and the argument structures of its leaves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "commands/general_args.h"
#include "commands/ids.h"
#include "commands/workers/env_args.h"

namespace vlx {

struct WorkersAvailabilityArgs {};

// -- customblocks -------------------------------------------------------------

struct CustomBlocksQuickstartArgs {};
struct CustomBlocksDevArgs {};

struct CustomBlocksMakeArgs {
    std::optional<IdOrUrl> target;
    std::optional<std::string> key;
    std::optional<std::string> bindings;
    std::optional<std::string> vellix_version;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<CustomBlocksMakeArgs>& a);
};

struct CustomBlocksSampleArgs {
    std::string id;
    std::uint64_t limit = 10;
    bool schema_only = false;
    bool row_only = false;
    std::vector<ids::SortSpec> sort;
    std::optional<std::string> filter;
    std::optional<std::filesystem::path> filter_file;
    std::optional<std::filesystem::path> out;
    bool overwrite = false;
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<CustomBlocksSampleArgs>& a);
};

struct CustomBlocksCommand {
    std::variant<CustomBlocksQuickstartArgs, CustomBlocksDevArgs, CustomBlocksMakeArgs, CustomBlocksSampleArgs> command;
    static void describe(cli::Args<CustomBlocksCommand>& a);
};

// -- capabilities, databases, oauth, webhooks -----------------------------------

struct CapabilitiesListArgs {};
struct CapabilitiesCommand {
    std::variant<CapabilitiesListArgs> command;
    static void describe(cli::Args<CapabilitiesCommand>& a);
};

struct DatabasesListArgs {};
struct DatabasesAttachArgs {};
struct DatabasesDetachArgs {};
struct DatabasesCommand {
    std::variant<DatabasesListArgs, DatabasesAttachArgs, DatabasesDetachArgs> command;
    static void describe(cli::Args<DatabasesCommand>& a);
};

struct OauthStartArgs {};
struct OauthTokenArgs {};
struct OauthShowRedirectUrlArgs {};
struct OauthCommand {
    std::variant<OauthStartArgs, OauthTokenArgs, OauthShowRedirectUrlArgs> command;
    static void describe(cli::Args<OauthCommand>& a);
};

struct WebhooksListArgs {};
struct WebhooksCommand {
    std::variant<WebhooksListArgs> command;
    static void describe(cli::Args<WebhooksCommand>& a);
};

// -- runs -------------------------------------------------------------------------

struct WorkerRunsListArgs {
    PaginationArgs pagination;
    static void describe(cli::Args<WorkerRunsListArgs>& a);
};
struct WorkerRunsLogsArgs {};
struct WorkerRunsCommand {
    std::variant<WorkerRunsListArgs, WorkerRunsLogsArgs> command;
    static void describe(cli::Args<WorkerRunsCommand>& a);
};

// -- sync -------------------------------------------------------------------------

struct SyncPauseArgs {};
struct SyncResumeArgs {};
struct SyncTriggerArgs {};
struct SyncStateGetArgs {};
struct SyncStateResetArgs {};
struct SyncStateCommand {
    std::variant<SyncStateGetArgs, SyncStateResetArgs> command;
    static void describe(cli::Args<SyncStateCommand>& a);
};
struct SyncStatusArgs {};
struct DryRunArgs {};
struct ForceRunArgs {};
struct SyncCommand {
    std::variant<SyncPauseArgs, SyncResumeArgs, SyncTriggerArgs, SyncStateCommand, SyncStatusArgs, DryRunArgs,
                 ForceRunArgs>
        command;
    static void describe(cli::Args<SyncCommand>& a);
};

// -- the other leaves ---------------------------------------------------------------

struct WorkersCreateArgs {};
struct WorkerDeleteArgs {};
struct DeployArgs {};
struct WorkerDownloadArgs {};
struct WorkersNewArgs {};
struct WorkerExecArgs {};
struct WorkerGetArgs {};
struct WorkerRenameArgs {};
struct WorkersListArgs {};
struct WorkerUsageArgs {};
struct WorkersTuiArgs {};

struct WorkersCommand {
    std::variant<WorkersAvailabilityArgs, CustomBlocksCommand, CapabilitiesCommand, WorkersCreateArgs,
                 DatabasesCommand, WorkerDeleteArgs, DeployArgs, WorkerDownloadArgs, WorkersNewArgs, EnvCommand,
                 WorkerExecArgs, WorkerGetArgs, OauthCommand, WorkerRenameArgs, WorkersListArgs, WorkerRunsCommand,
                 SyncCommand, WorkerUsageArgs, WebhooksCommand, WorkersTuiArgs>
        command;
    static void describe(cli::Args<WorkersCommand>& a);
};

}  // namespace vlx
