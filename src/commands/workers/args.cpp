/*
 * Declares the command line of the workers commands. Each describe binds the fields of its struct
 * to positionals, options and flags, and Args::describe attaches those structs to subcommand
 * names; nothing here runs a command. Arguments refer to one another by id string, as in
 * conflicts_with("no_git"), so renaming an id means changing it in both places. Worker ID
 * arguments, output flags and the environment help come from shared helpers, which keeps them
 * alike across commands.
 */
#include "commands/workers/args.h"

#include "cli/help.h"
#include "commands/shared/arguments/arg_pieces.h"
#include "commands/shared/completion/completers.h"
#include "commands/workers/args_common.h"

namespace vlx::workers {

namespace {

// The column order given here is the one availability_plain_line writes, and the status names are
// those of the value sets in the availability records, so change them together. The promise of
// exit code 0 holds because run_availability does not branch on the status values.
std::string availability_long_about() {
    return "Check Workers availability, your creation permission, membership, and custom block availability in the "
           "current workspace.\n\n"
           "workersAvailability is enabled, not_eligible, paused_by_owner, or paused_by_vellix. "
           "customBlocksAvailability is enabled, not_enabled, or paused_by_vellix. A Vellix pause can affect this "
           "workspace or sandbox creation globally. A custom block pause prevents rendering.\n\n"
           "Plain columns: workersAvailability, canCreateWorker, customBlocksAvailability, membershipType.\n\n"
           "A successful lookup exits 0 for every status, even when you cannot create a Worker.";
}

// The three escaped bytes in the workflow heading are the UTF-8 form of an em dash, so the text
// does not depend on the source file's encoding. Keep the space after them: a hex digit directly
// behind \x94 would be read as part of the escape. The flag named in the last lines is declared in
// NewArgs::describe and must keep the same spelling.
std::string new_after_help() {
    return cli::HelpBlock()
        .heading("Template Sources:")
        .aligned_rows({{"<id>", "Worker template ID from vellix-cookbook/catalog.json"},
                       {"https://github.com/<owner>/<repo>", "Public GitHub repository"},
                       {"https://github.com/<owner>/<repo>/tree/<ref>/<path>", "Public GitHub repository path"}})
        .section("Workflow template \xE2\x80\x94 warning for agents:")
        .line("The workflow template is in a private, closed alpha with no waitlist.")
        .line("Before using --template workflow, warn the user and confirm their access.")
        .line("Interactive use asks for confirmation unless --user-is-in-workflows-alpha")
        .line("is passed. In non-interactive use, pass the flag after confirming access.")
        .str();
}

}  // namespace

void AvailabilityArgs::describe(cli::Args<AvailabilityArgs>& a) {
    a.flatten(&AvailabilityArgs::output);
    a.command().after_long_help(env_block());
}

void CreateArgs::describe(cli::Args<CreateArgs>& a) {
    a.opt(&CreateArgs::name, "name").value_name("NAME").help("Name for the new worker");
    a.flatten(&CreateArgs::output);
}

void DeleteArgs::describe(cli::Args<DeleteArgs>& a) {
    shared::arguments::worker_id_positional(a, &DeleteArgs::worker_id);
    a.flag(&DeleteArgs::yes, "yes").help("Skip confirmation prompt");
    a.flatten(&DeleteArgs::output);
    a.command().after_long_help(env_block());
}

void DeployArgs::describe(cli::Args<DeployArgs>& a) {
    // No parser rule is attached to the "required when creating" part: whether a deploy creates or
    // updates is not known while parsing. The field stays an empty optional when the flag is
    // absent, and the deploy has to check it.
    a.opt(&DeployArgs::name, "name")
        .value_name("NAME")
        .help("Name for a new worker (required when creating, forbidden when updating)");
    a.flag(&DeployArgs::local_build, "local_build")
        .help("Build locally and install production dependencies separately for upload");
    a.flag(&DeployArgs::no_git, "no_git").help("Disable git-based file discovery and use filesystem walking");
    a.flag(&DeployArgs::yes, "yes").help("Skip the confirmation prompt for a deploy that may release databases");
    a.flatten(&DeployArgs::output);
}

void DownloadArgs::describe(cli::Args<DownloadArgs>& a) {
    shared::arguments::worker_id_positional(a, &DownloadArgs::worker_id, "Worker ID (reads workers.json if omitted)");
    // Required, because DownloadArgs::dir is a plain path and could not tell a missing value from
    // an empty one.
    a.opt(&DownloadArgs::dir, "dir")
        .value_name("DIR")
        .help("Empty or new directory for the downloaded project")
        .required();
    // Replaces the standard text of --json and --plain, since this command reports a local path
    // and a worker identity.
    a.flatten(&DownloadArgs::output, shared::arguments::OutputArgs::with_help(DOWNLOAD_OUTPUT_HELP));
    a.command().after_long_help(env_block());
}

void NewArgs::describe(cli::Args<NewArgs>& a) {
    using S = NewArgs;
    a.pos(&S::directory, "directory").value_name("DIRECTORY").help("Directory to create the worker project in");
    a.flag(&S::force, "force").help("Overwrite conflicting files");
    // The pair gives three states: --git, --no-git, or neither. The conflict keeps both fields
    // from being true at once, so code reading them may test either one first. The install pair
    // below works the same way.
    a.flag(&S::git, "git").help("Initialize a git repository").conflicts_with("no_git");
    a.flag(&S::no_git, "no_git").help("Skip git initialization");
    a.flag(&S::install, "install").help("Install dependencies after initialization").conflicts_with("no_install");
    a.flag(&S::no_install, "no_install").help("Skip dependency installation");
    // Taken as typed, with no parser attached, so an unknown ID or a malformed address is left for
    // the code that uses the value. The field carries a trailing underscore because template is a
    // C++ keyword, while the id stays "template".
    a.opt(&S::template_, "template")
        .value_name("ID_OR_URL")
        .help("Scaffold from a vellix-cookbook template ID or public GitHub repository")
        .completer(shared::completion::complete_worker_templates);
    a.flag(&S::user_is_in_workflows_alpha, "user_is_in_workflows_alpha")
        .help("Confirm workflow alpha access without a prompt");
    a.command().after_long_help(new_after_help());
}

void ExecArgs::describe(cli::Args<ExecArgs>& a) {
    using S = ExecArgs;
    // Required, since ExecArgs::key is a plain string with no absent state. KEY takes the
    // positional place here, which is why the worker ID is an option in this command.
    a.pos(&S::key, "key").value_name("KEY").help("Capability key to execute").required();
    a.opt(&S::data, "data")
        .free_text()
        .short_name('d')
        .value_name("DATA")
        .help("JSON input data (reads from stdin if not provided and stdin is not a TTY)");
    a.flag(&S::stream, "stream").help("Stream the output");
    a.flag(&S::local, "local").short_name('l').help("Execute the capability locally using tsx");
    shared::arguments::worker_id_option(a, &S::worker_id, "Worker ID (overrides workers.json)");
    // A path to load and a request to load nothing contradict each other, so the two are refused
    // together. With neither given, the path stays absent and the default file named in the help
    // applies.
    a.opt(&S::dotenv, "dotenv")
        .value_name("DOTENV")
        .help("Path to an env file to load (default: .env)")
        .conflicts_with("no_dotenv");
    a.flag(&S::no_dotenv, "no_dotenv").help("Skip loading .env file");
}

void GetArgs::describe(cli::Args<GetArgs>& a) {
    shared::arguments::worker_id_positional(a, &GetArgs::worker_id);
    a.flatten(&GetArgs::output);
    a.command().after_long_help(env_block());
}

void RenameArgs::describe(cli::Args<RenameArgs>& a) {
    // The bare word is the new name, not the worker: `rename foo` renames the project's worker to
    // foo. The worker ID therefore comes as an option, unlike in get and delete, where it is the
    // positional.
    a.pos(&RenameArgs::name, "name").value_name("NAME").help("New name for the worker").required();
    shared::arguments::worker_id_option(a, &RenameArgs::worker_id, "Worker ID (reads from workers.json if omitted)");
    a.flatten(&RenameArgs::output);
    a.command().after_long_help(env_block());
}

void ListArgs::describe(cli::Args<ListArgs>& a) {
    a.flatten(&ListArgs::output);
    a.command().after_long_help(env_block());
}

void UsageArgs::describe(cli::Args<UsageArgs>& a) {
    shared::arguments::worker_id_positional(a, &UsageArgs::worker_id);
    // One worker and all workers are different questions, so giving both is refused instead of
    // letting one win silently. The string must equal the id under which worker_id_positional
    // registers its argument.
    a.flag(&UsageArgs::all, "all")
        .help("Show usage for all workers in the current workspace")
        .conflicts_with("worker_id");
    a.flatten(&UsageArgs::output);
    a.command().after_long_help(env_block());
}

// Each add ties a name to one alternative of the ChosenSubcommand in args.h. A new command needs
// the alternative there as well as the add here.
void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<AvailabilityArgs>("availability")
        .about("Check workspace Workers availability, creation permission, membership, and custom block availability")
        .long_about(availability_long_about());
    // Groups are marked subcommand_required because they have no action of their own: the group
    // name without a further word is an error. Leaves such as create omit it.
    set.add<customblocks::Args>("customblocks").about("Manage custom blocks").subcommand_required();
    set.add<capabilities::Args>("capabilities").about("Inspect worker capabilities").subcommand_required();
    set.add<CreateArgs>("create").about("Create a worker without deploying");
    set.add<databases::Args>("databases").about("Manage database declarations and bindings").subcommand_required();
    set.add<DeleteArgs>("delete").about("Delete a worker").visible_alias("rm");
    set.add<DeployArgs>("deploy").about("Deploy a worker (create or update)");
    set.add<DownloadArgs>("download").about("Download the latest uploaded source into an empty directory");
    set.add<NewArgs>("new").about("Initialize a new worker project").alias("init");
    set.add<env::Args>("env").about("Manage worker environment variables").subcommand_required();
    set.add<ExecArgs>("exec").about("Execute a worker capability");
    set.add<GetArgs>("get").about("Get a worker by ID");
    set.add<oauth::Args>("oauth").about("Manage OAuth connections for a worker").subcommand_required();
    set.add<RenameArgs>("rename").about("Rename a worker");
    set.add<ListArgs>("list").about("List all workers in the current workspace").visible_alias("ls");
    set.add<runs::Args>("runs").about("Manage worker runs").subcommand_required();
    set.add<sync::Args>("sync").about("Manage worker syncs").subcommand_required();
    set.add<UsageArgs>("usage").about("Show current-period AI credit usage for a worker");
    set.add<webhooks::Args>("webhooks").about("Manage webhook capabilities").subcommand_required();
    set.add<TuiArgs>("tui").about("Interactive terminal UI").alias("ui");
}

}  // namespace vlx::workers
