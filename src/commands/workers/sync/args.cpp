/*
 * Binds the options and positionals of each sync subcommand to the fields of its argument struct.
 * Args::describe registers the subcommands, and state is itself a group whose own describe adds
 * get and reset. Rules between options are declared by name, so requires_arg and conflicts_with
 * must repeat the exact string under which the other option was registered.
 */
#include "commands/workers/sync/args.h"

#include "commands/shared/arguments/arg_pieces.h"
#include "commands/workers/args_common.h"

namespace vlx::workers::sync {

namespace {

// pause and resume differ only in the help of KEY.
template <class T>
void describe_pause_or_resume(cli::Args<T>& a, std::string_view key_help) {
    // The member pointers are formed from T, so both structs must keep fields named key, worker_id
    // and output; renaming one in only one struct stops this from compiling.
    a.pos(&T::key, "key").value_name("KEY").help(std::string(key_help)).required();
    shared::arguments::worker_id_option(a, &T::worker_id);
    a.flatten(&T::output);
    a.command().after_long_help(env_block());
}

}  // namespace

void PauseArgs::describe(cli::Args<PauseArgs>& a) { describe_pause_or_resume(a, "The sync key to pause"); }

void ResumeArgs::describe(cli::Args<ResumeArgs>& a) { describe_pause_or_resume(a, "The sync key to resume"); }

void TriggerArgs::describe(cli::Args<TriggerArgs>& a) {
    using S = TriggerArgs;
    a.pos(&S::key, "key").value_name("KEY").help("The syncable capability key to trigger").required();
    shared::arguments::worker_id_option(a, &S::worker_id);
    // The root of a chain of requirements: context and local need preview, and dotenv and
    // no_dotenv need local. An env file path is therefore accepted only together with both local
    // and preview.
    a.flag(&S::preview, "preview").help("Preview mode: invoke the capability callback without writing to the target");
    a.opt(&S::context, "context")
        .free_text()
        .short_name('c')
        .value_name("CONTEXT")
        .help("JSON context (cursor) to resume from a previous preview's nextContext")
        .requires_arg("preview");
    a.flag(&S::local, "local").short_name('l').help("Execute the capability locally using tsx").requires_arg("preview");
    // No default value is set although the help names one. The field stays empty when the option
    // is absent, which leaves it to the command to choose between the default file and none.
    a.opt(&S::dotenv, "dotenv")
        .value_name("DOTENV")
        .help("Path to an env file to load (default: .env)")
        .requires_arg("local")
        .conflicts_with("no_dotenv");
    // The conflict declared on dotenv refers to this option by its underscore spelling, so the two
    // strings must change together.
    a.flag(&S::no_dotenv, "no_dotenv").help("Skip loading .env file").requires_arg("local");
    a.flatten(&S::output);
    a.command().after_long_help(env_block());
}

void StateGetArgs::describe(cli::Args<StateGetArgs>& a) {
    shared::arguments::worker_id_option(a, &StateGetArgs::worker_id);
    a.pos(&StateGetArgs::key, "key").value_name("KEY").help("The sync capability key to get state for").required();
    // A single flag instead of the shared output group: this command has a JSON form and a report,
    // but no plain form.
    a.flag(&StateGetArgs::json, "json").help(std::string(shared::arguments::JSON_FLAG_HELP));
    a.command().after_long_help(env_block());
}

void StateResetArgs::describe(cli::Args<StateResetArgs>& a) {
    shared::arguments::worker_id_option(a, &StateResetArgs::worker_id);
    a.pos(&StateResetArgs::key, "key")
        .value_name("KEY")
        .help("The syncable capability key to reset state for")
        .required();
    a.command().after_long_help(env_block());
}

void StateCommand::describe(cli::Args<StateCommand>& a) {
    auto set = a.subcommands(&StateCommand::command);
    set.add<StateGetArgs>("get").about("Get sync state, including cursor and stats");
    set.add<StateResetArgs>("reset").about("Reset syncable state, clearing the cursor and stats");
}

void StatusArgs::describe(cli::Args<StatusArgs>& a) {
    using S = StatusArgs;
    shared::arguments::worker_id_option(a, &S::worker_id);
    // Unlike the other keys in these commands, this one is not required; leaving it out asks for
    // the worker's status without a filter.
    a.pos(&S::capability_key, "capability_key")
        .value_name("CAPABILITY_KEY")
        .help("Only show status for this syncable capability key");
    a.flatten(&S::output);
    a.flag(&S::no_watch, "no_watch").help("Disable live-updating watch mode (print once and exit)");
    // The default is text that goes through the parser and repeats the field's initial value of 2,
    // so change both together. The watch loop raises a value below 1 to 1.
    a.opt(&S::interval, "interval", shared::ids::parse_unsigned)
        .value_name("INTERVAL")
        .help("Poll interval in seconds (default: 2)")
        .default_value("2");
    a.command().after_long_help(env_block());
}

void DryRunArgs::describe(cli::Args<DryRunArgs>& a) {
    a.pos(&DryRunArgs::key, "key").value_name("KEY").help("The syncable capability key to dry-run").required();
    shared::arguments::worker_id_option(a, &DryRunArgs::worker_id);
    a.opt(&DryRunArgs::context, "context")
        .free_text()
        .short_name('c')
        .value_name("CONTEXT")
        .help("JSON context (cursor) to resume from a previous dry-run's nextContext");
    a.command().after_long_help(env_block());
}

void ForceRunArgs::describe(cli::Args<ForceRunArgs>& a) {
    shared::arguments::worker_id_option(a, &ForceRunArgs::worker_id);
    a.pos(&ForceRunArgs::key, "key").value_name("KEY").help("The syncable capability key to force-run").required();
    a.command().after_long_help(env_block());
}

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<PauseArgs>("pause").about("Pause a sync");
    set.add<ResumeArgs>("resume").about("Resume a sync");
    set.add<TriggerArgs>("trigger").about("Trigger a syncable capability to run now, bypassing schedule");
    // The group does nothing by itself, so a subcommand is demanded here and `state` alone is
    // refused.
    set.add<StateCommand>("state").about("Manage syncable capability state").subcommand_required();
    set.add<StatusArgs>("status").about("Show status for a worker's syncable capabilities");
    // Registered like the visible subcommands, so older command lines naming it still parse.
    set.add<DryRunArgs>("dry-run").about("Execute a syncable capability without writing to the target").hidden();
    set.add<ForceRunArgs>("force-run")
        .about("Force-run a syncable capability immediately, bypassing the schedule")
        .hidden();
}

}  // namespace vlx::workers::sync
