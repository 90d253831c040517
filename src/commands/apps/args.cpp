/*
 * Declares the arguments, help texts and value checks of the `vlx apps` subcommands.
 * Args::describe registers the subcommands, and each argument struct describes itself, closing its
 * help with a block of environment variables. Rules that depend only on the command line, such as
 * conflicting flags, are set here, while those that depend on the project file are left to the
 * code that runs the command. apply_env_wording adapts the environment variable commands shared
 * with workers to apps.
 */
#include "commands/apps/args.h"

#include <cstdlib>

#include "cli/help.h"
#include "commands/apps/new.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/completion/completers.h"
#include "commands/shared/ids/ids.h"

namespace vlx::apps {

namespace {

// Linking has its own block: it lists the workspace storage rows and the link form of the
// workspace ID, and leaves out the API token, keyring and base URL rows that env_block shows.
std::string link_env_block() {
    return shared::arguments::env_block_of(
        {shared::arguments::APPS_CONFIG_FILE_ROW, shared::arguments::ENV_ROW, shared::arguments::HOME_WORKSPACES_ROW,
         shared::arguments::WORKSPACE_ID_LINK_ROW, shared::arguments::XDG_CONFIG_HOME_WORKSPACES_ROW});
}

}  // namespace

// Shared by `deploy`, `setup` and the `env` subcommands, so a row added here appears in the help
// of them all.
std::string env_block() {
    return shared::arguments::env_block_of({shared::arguments::API_TOKEN_ROW, shared::arguments::APPS_CONFIG_FILE_ROW,
                                            shared::arguments::BASE_URL_WORKERS_ROW, shared::arguments::ENV_ROW,
                                            shared::arguments::KEYRING_ROW, shared::arguments::WORKSPACE_ID_ROW});
}

void LinkArgs::describe(cli::Args<LinkArgs>& a) {
    a.pos(&LinkArgs::app_id, "app_id", shared::ids::parse_app_id_arg)
        .value_name("APP_ID")
        .help("ID of the existing app")
        .required();
    a.opt(&LinkArgs::workspace_id, "workspace_id", shared::ids::parse_workspace_id_arg)
        .value_name("WORKSPACE_ID")
        .help("Workspace ID (select from signed-in workspaces if omitted)")
        .completer(shared::completion::complete_workspace_ids);
    a.command().after_long_help(link_env_block());
}

namespace {

std::string cookbook_env_block() {
    return shared::arguments::env_block_of({shared::arguments::COOKBOOK_BRANCH_ROW}, 24);
}

// `--template`: one directory name, refused when empty or when it could
// reach outside the cookbook's app templates.
cli::ValueParser<std::string> app_template_value_parser() {
    // A returned problem text becomes the parse failure, so a bad template name stops the command
    // before its body runs. A good name is stored unchanged.
    cli::ValueParser<std::string> p([](std::string_view text) -> ValueOrMessage<std::string> {
        if (auto problem = app_template_name_problem(text)) return ValueOrMessage<std::string>::failure(*problem);
        return std::string(text);
    });
    p.non_empty = true;
    return p;
}

}  // namespace

void NewArgs::describe(cli::Args<NewArgs>& a) {
    using S = NewArgs;
    a.pos(&S::directory, "directory").value_name("DIRECTORY").help("Directory to create the app project in");
    a.flag(&S::force, "force").help("Overwrite conflicting files");
    // Each pair of opposite flags conflicts from both sides. Giving neither leaves both fields
    // false, which lets the command body tell "no choice" from an explicit yes or no.
    a.flag(&S::git, "git").help("Initialize a git repository").conflicts_with("no_git");
    a.flag(&S::no_git, "no_git").help("Skip git initialization").conflicts_with("git");
    a.flag(&S::install, "install").help("Install dependencies after initialization").conflicts_with("no_install");
    a.flag(&S::no_install, "no_install").help("Skip dependency installation").conflicts_with("install");
    // Conflicts only with `no_install`, so `--pnpm` can stand alone or accompany `--install`.
    a.flag(&S::pnpm, "pnpm").help("Install dependencies with pnpm").conflicts_with("no_install");
    a.opt(&S::template_, "template", app_template_value_parser())
        .value_name("TEMPLATE")
        .help("Cookbook template name (default: apps-default)");
    a.command().after_long_help(cookbook_env_block());
}

void DeployArgs::describe(cli::Args<DeployArgs>& a) {
    using S = DeployArgs;
    // Cannot be marked required here, because the need for a name depends on whether the project
    // file already holds an app ID. check_app_config_for_deploy refuses it for an existing app,
    // and resolve_new_app_details demands it for a new one when there is no terminal.
    a.opt(&S::name, "name")
        .value_name("NAME")
        .help("Name for a new app (required when creating, forbidden when updating)");
    a.opt(&S::description, "description")
        .free_text()
        .value_name("DESCRIPTION")
        .help("Description for a new app. Defaults to package.json vellix.description");
    a.flag(&S::no_git, "no_git").help("Disable git-based file discovery and use filesystem walking");
    a.flatten(&S::output);
    a.command().after_long_help(env_block());
}

void SetupArgs::describe(cli::Args<SetupArgs>& a) {
    a.opt(&SetupArgs::worker_id, "worker_id", shared::ids::parse_worker_id_arg)
        .value_name("WORKER_ID")
        .help("Worker ID (reads from the selected app config if omitted)");
    a.flatten(&SetupArgs::output);
    a.command().after_long_help(env_block());
}

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    // The alias makes `vlx apps init` parse into the same NewArgs as `vlx apps new`.
    set.add<NewArgs>("new").about("Initialize a new app project").alias("init");
    set.add<LinkArgs>("link").about("Link this directory to an existing app");
    set.add<DeployArgs>("deploy").about("Deploy an app (create or update)");
    set.add<SetupArgs>("setup").about("Create or update resources from the latest app deployment");
    // This group and `workflows` bring their own nested commands, so naming the group alone is not
    // enough to run something.
    set.add<workers::env::Args>("env").about("Manage app environment variables").subcommand_required();
    set.add<workflows::Args>("workflows").about("Manage app workflows").subcommand_required();
}

// Matches on the subcommand's name: `set`, `list` and `unset` get a new description, and another
// name keeps the one it had. The environment block and the `worker_id` help are replaced whatever
// the name.
void apply_env_wording(cli::Command& subcommand) {
    const std::string& name = subcommand.name();
    if (name == "set") subcommand.about("Set one or more environment variables for an app");
    if (name == "list") subcommand.about("List environment variables for an app");
    if (name == "unset") subcommand.about("Unset an environment variable for an app");
    subcommand.after_long_help(env_block());
    cli::Arg* worker_id = subcommand.find_arg("worker_id");
    // The argument is looked up by its text ID, so renaming it in the shared worker definitions
    // ends up here. The call must not return, because the next line dereferences the pointer.
    if (worker_id == nullptr) cli::definition_mismatch("worker_id", "apps env " + name + " has no worker ID argument");
    worker_id->help = "The ID of the app's worker (reads from app.json if omitted)";
}

}  // namespace vlx::apps
