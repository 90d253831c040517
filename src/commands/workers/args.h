// The `vlx workers` command tree and the argument structures of its leaves.
// Each sub-group keeps its own arguments in its folder (<subgroup>/args.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"
#include "commands/workers/capabilities/args.h"
#include "commands/workers/customblocks/args.h"
#include "commands/workers/databases/args.h"
#include "commands/workers/env/args.h"
#include "commands/workers/oauth/args.h"
#include "commands/workers/runs/args.h"
#include "commands/workers/sync/args.h"
#include "commands/workers/webhooks/args.h"

namespace vlx::workers {

struct AvailabilityArgs {
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<AvailabilityArgs>& a);
};

struct CreateArgs {
    std::optional<std::string> name;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<CreateArgs>& a);
};

struct DeleteArgs {
    std::optional<std::string> worker_id;
    bool yes = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<DeleteArgs>& a);
};

struct DeployArgs {
    // Only for a new worker; the deploy refuses it when updating.
    std::optional<std::string> name;
    bool local_build = false;
    bool no_git = false;
    bool yes = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<DeployArgs>& a);
};

struct DownloadArgs {
    std::optional<std::string> worker_id;
    std::filesystem::path dir;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<DownloadArgs>& a);
};

// `git`/`no_git` and `install`/`no_install` are never both true; both false
// means the user chose neither and the command applies its default.
struct NewArgs {
    std::optional<std::string> directory;
    bool force = false;
    bool git = false;
    bool no_git = false;
    bool install = false;
    bool no_install = false;
    std::optional<std::string> template_;  // id `template`: a template ID or repository address, as typed
    bool user_is_in_workflows_alpha = false;
    static void describe(cli::Args<NewArgs>& a);
};

struct ExecArgs {
    std::string key;
    // JSON text as typed; absent: read from stdin unless it is a terminal.
    std::optional<std::string> data;
    bool stream = false;
    bool local = false;
    std::optional<std::string> worker_id;
    // Absent: the command loads `.env` unless `no_dotenv`.
    std::optional<std::filesystem::path> dotenv;
    bool no_dotenv = false;
    static void describe(cli::Args<ExecArgs>& a);
};

struct GetArgs {
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<GetArgs>& a);
};

struct RenameArgs {
    std::string name;
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<RenameArgs>& a);
};

struct ListArgs {
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

// `all` and `worker_id` exclude each other.
struct UsageArgs {
    std::optional<std::string> worker_id;
    bool all = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<UsageArgs>& a);
};

struct TuiArgs {};

struct Args {
    cli::ChosenSubcommand<AvailabilityArgs, customblocks::Args, capabilities::Args, CreateArgs, databases::Args,
                          DeleteArgs, DeployArgs, DownloadArgs, NewArgs, env::Args, ExecArgs, GetArgs, oauth::Args,
                          RenameArgs, ListArgs, runs::Args, sync::Args, UsageArgs, webhooks::Args, TuiArgs>
        command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::workers
