/*
 * Binds the fields of each subcommand's struct to positionals, options and flags, so that a
 * handler receives a filled struct and parses no text itself. Args::describe registers the
 * subcommands by type, and the describe of each type then declares what that subcommand accepts.
 * The two templates in the unnamed namespace hold the declarations that several structs share;
 * they work on any struct whose field is called run_id or attempt.
 */
#include "commands/apps/workflows/runs/args.h"

#include "commands/apps/args.h"
#include "commands/shared/arguments/arg_pieces.h"
#include "commands/shared/completion/completers.h"
#include "commands/shared/ids/ids.h"

namespace vlx::apps::workflows::runs {

namespace {

// Shared by `get` and `logs`, so that both explain an attempt in the same words.
constexpr std::string_view kAttemptHelp =
    "Attempt run ID to read instead of the latest attempt. Each retry or resumption of a run is an attempt with "
    "its own ID, shown as the attempt run ID by `runs get` and `runs logs`";

// The logical run ID positional of the runs subcommands.
template <class T>
void run_id_positional(cli::Args<T>& a) {
    // The parser function runs before any handler, and the argument is required, which is why
    // run_id is a plain string in the structs and not an optional.
    a.pos(&T::run_id, "run_id", shared::ids::parse_workflow_run_id_arg)
        .value_name("RUN_ID")
        .help("Logical workflow run ID")
        .completer(shared::completion::complete_apps_config_ids(shared::completion::Kind::WorkflowRunIds))
        .required();
}

// Returns the declared option so that the caller can go on chaining; the help text is left to the
// caller and must be added there.
template <class T>
cli::ArgRef attempt_option(cli::Args<T>& a) {
    return a.opt(&T::attempt, "attempt", shared::ids::parse_attempt_run_id_arg)
        .value_name("ATTEMPT_RUN_ID")
        .completer(shared::completion::complete_apps_config_ids(shared::completion::Kind::WorkflowAttemptRunIds));
}

}  // namespace

void ListArgs::describe(cli::Args<ListArgs>& a) {
    // Not required: without a key the field stays empty, and run_list passes that on as no filter.
    a.pos(&ListArgs::workflow_key, "workflow_key")
        .value_name("WORKFLOW_KEY")
        .help("Workflow key to filter by")
        .completer(shared::completion::complete_apps_config_ids(shared::completion::Kind::WorkflowKeys));
    // The value parser turns the text into the enum, and run_list turns it back with as_str for
    // the request.
    a.opt(&ListArgs::status, "status", shared::arguments::workflow_run_status_value_parser())
        .value_name("STATUS")
        .help("Run status to filter by");
    shared::arguments::worker_id_option(a, &ListArgs::worker_id, kWorkerIdHelp);
    a.flatten(&ListArgs::pagination);
    a.flatten(&ListArgs::output);
    a.command().after_long_help(env_block());
}

void GetArgs::describe(cli::Args<GetArgs>& a) {
    run_id_positional(a);
    shared::arguments::worker_id_option(a, &GetArgs::worker_id, kWorkerIdHelp);
    attempt_option(a).help(std::string(kAttemptHelp));
    a.flatten(&GetArgs::output);
    a.command().after_long_help(env_block());
}

void LogsArgs::describe(cli::Args<LogsArgs>& a) {
    run_id_positional(a);
    shared::arguments::worker_id_option(a, &LogsArgs::worker_id, kWorkerIdHelp);
    // The names in conflicts_with are option names, not fields: "attempt" is declared just below
    // and "json" comes with the flattened output arguments. Renaming either option means changing
    // it here too.
    a.flag(&LogsArgs::follow, "follow")
        .short_name('f')
        .help("Keep streaming logs, across attempts, until the run finishes")
        .conflicts_with({"json", "attempt"});
    attempt_option(a).help(std::string(kAttemptHelp));
    // Replaces the help of the plain option for this subcommand alone, as its plain output differs
    // by leaving out attempt headers.
    a.flatten(&LogsArgs::output,
              shared::arguments::OutputArgs::with_help({.plain = "Output raw logs without the attempt header"}));
    a.command().after_long_help(
        "With --follow, the command streams new output and keeps following while the run waits for input, an "
        "event, or a timer. It stops once the run reaches a final status. Human output prints a header when a new "
        "attempt starts; plain output contains only raw logs. Status notices go to stderr in both modes.\n\n" +
        env_block());
}

void AttemptsArgs::describe(cli::Args<AttemptsArgs>& a) {
    run_id_positional(a);
    shared::arguments::worker_id_option(a, &AttemptsArgs::worker_id, kWorkerIdHelp);
    a.flatten(&AttemptsArgs::pagination);
    a.flatten(&AttemptsArgs::output);
    a.command().after_long_help(env_block());
}

void CancelArgs::describe(cli::Args<CancelArgs>& a) {
    run_id_positional(a);
    shared::arguments::worker_id_option(a, &CancelArgs::worker_id, kWorkerIdHelp);
    // When set, run_cancel sends the request without asking.
    a.flag(&CancelArgs::yes, "yes").help("Skip confirmation prompt");
    a.flatten(&CancelArgs::output);
    a.command().after_long_help(env_block());
}

void Args::describe(cli::Args<Args>& a) {
    // Each type added here is also listed in the ChosenSubcommand of Args, so a new subcommand has
    // to be entered in both places.
    auto set = a.subcommands(&Args::command);
    set.add<ListArgs>("list").about("List workflow runs").visible_alias("ls");
    set.add<GetArgs>("get").about("Get a workflow run");
    set.add<LogsArgs>("logs").about("Get logs for a workflow run");
    set.add<AttemptsArgs>("attempts").about("List a workflow run's physical attempts");
    set.add<CancelArgs>("cancel").about("Cancel a running or waiting workflow run");
}

}  // namespace vlx::apps::workflows::runs
