/*
 * Declares the command line of `vellix-as-code`: its subcommands, their options and the long help.
 * Each describe function ties members of an argument struct to words and flags, which the parser
 * then fills in. Args routes to the subcommands, and both it and ApplyArgs append the same
 * help_block, so an edit there changes two help screens.
 */
#include "commands/vellix_as_code/args.h"

#include "cli/help.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/shared/arguments/public_api_args.h"

namespace vlx::vellix_as_code {

std::string help_block() {
    return cli::HelpBlock()
        .heading("Examples:")
        .line("vlx vellix-as-code new my-project")
        .line("vlx vellix-as-code apply ./my-project")
        .line("vlx vellix-as-code apply intents.json --state ./state.json")
        .line("vlx vellix-as-code list")
        .line("vlx vellix-as-code state show deploy1")
        .section("Notes:")
        .line("- Public beta: available to everyone, still under active development.")
        .line("- Projects are Node.js packages: apply runs their build script with the detected package manager and "
              "submits dist/intents.json.")
        .line("- Page/database export JSON can be applied unchanged: its single undeclared parent resourceId is "
              "bound to the selected workspace.")
        .line("- State files map script resourceIds to created records so re-runs update the same records.")
        .line("- Named state lives under <config-dir>/vellix-as-code/<env>/<workspace-id>/<name>.json.")
        .section(shared::arguments::ENV_HEADING)
        .env_rows(28, {shared::arguments::API_BASE_URL_ROW, shared::arguments::API_DOCS_BASE_URL_ROW,
                       shared::arguments::API_TOKEN_OVERRIDE_ROW, shared::arguments::API_VERSION_ROW,
                       shared::arguments::ENV_OTHER_COMMANDS_ROW, shared::arguments::HOME_ROW,
                       shared::arguments::WORKSPACE_ID_ROW, shared::arguments::XDG_CACHE_HOME_ROW,
                       shared::arguments::XDG_CONFIG_HOME_ROW})
        .str();
}

// Each yes/no pair is two separate flags that exclude each other. With neither given both stay
// false, a third state that the command can tell from an explicit choice. conflicts_with refers to
// the other flag by its ID, such as "no_git", so renaming an ID means changing its partner too.
void NewArgs::describe(cli::Args<NewArgs>& a) {
    a.pos(&NewArgs::directory, "directory").value_name("DIRECTORY").help("Directory to create the project in");
    a.flag(&NewArgs::force, "force").help("Overwrite conflicting files");
    a.flag(&NewArgs::git, "git").help("Initialize a git repository").conflicts_with("no_git");
    a.flag(&NewArgs::no_git, "no_git").help("Skip git initialization").conflicts_with("git");
    a.flag(&NewArgs::install, "install").help("Install dependencies after initialization").conflicts_with("no_install");
    a.flag(&NewArgs::no_install, "no_install").help("Skip dependency installation").conflicts_with("install");
}

void ApplyArgs::describe(cli::Args<ApplyArgs>& a) {
    // Only presence is enforced here; whether the path is a directory or a .json file is decided
    // by classify_script when the command runs.
    a.pos(&ApplyArgs::script, "script")
        .value_name("SCRIPT")
        .help("Project directory (runs its build script and applies dist/intents.json) or .json intents file")
        .required();
    // The default lets a plain `apply` keep its state under the name "default". run_apply looks at
    // --state first and uses the name only when that is absent.
    a.opt(&ApplyArgs::name, "name")
        .value_name("NAME")
        .help("Name of the saved state for this script (scoped to environment + workspace)")
        .default_value("default");
    // Left unset unless given, and run_apply chooses the state location by that. Since such a path
    // is not tied to a workspace, the state loaded from it is checked against the selected one
    // before use.
    a.opt(&ApplyArgs::state, "state")
        .value_name("PATH")
        .help("Explicit state file to read and update (bypasses the named state store)")
        .conflicts_with("name");
    shared::arguments::add_version_arg(a, &ApplyArgs::vellix_version);
    a.flag(&ApplyArgs::json, "json").help("Print the run result as JSON to stdout");
    a.command().after_long_help(help_block());
}

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<NewArgs>("new").visible_alias("create").about(
        "Create a new Vellix-as-Code project from the template (beta)");
    set.add<ApplyArgs>("apply").about("Build a Vellix-as-Code project and apply it to your workspace (beta)");
    set.add<state::ListArgs>("list").visible_alias("ls").about("List saved states for the current workspace (beta)");
    // This entry has an Args type of its own from the nested state namespace, not the Args
    // described here.
    set.add<state::Args>("state").about("Inspect and manage saved Vellix-as-Code state (beta)");
    // Requiring a subcommand makes a bare `vellix-as-code` a usage matter for the parser, so no
    // handler has to deal with an unset command.
    a.command().subcommand_required().after_long_help(help_block());
}

}  // namespace vlx::vellix_as_code
