/*
 * Declares the command line of the workflows group: which positionals, options and help each
 * subcommand has, and which struct members receive the values. The get and pause declarations
 * share one template, resume wraps pause, and list and trigger are declared separately. The
 * group's own description ties the subcommand names to these structs, so parsing leaves the chosen
 * one in a single member.
 */
#include "commands/apps/workflows/args.h"

#include "commands/apps/args.h"
#include "commands/apps/workflows/trigger.h"
#include "commands/shared/arguments/arg_pieces.h"
#include "commands/shared/completion/completers.h"
#include "commands/shared/ids/ids.h"

namespace vlx::apps::workflows {

namespace {

// The arguments of `apps workflows get`, `pause` and `resume`, with the after-help that a lead
// line and the apps environment block make.
template <class T>
void workflow_key_args(cli::Args<T>& a, std::string_view key_help, std::string_view lead) {
    // T must have members named workflow_key, worker_id and output, since their addresses are
    // taken here. Completion only suggests keys; a key typed by hand is not compared with them at
    // this point.
    a.pos(&T::workflow_key, "workflow_key")
        .value_name("WORKFLOW_KEY")
        .help(std::string(key_help))
        .completer(shared::completion::complete_apps_config_ids(shared::completion::Kind::WorkflowKeys))
        .required();
    // The option stays optional: when it is absent, the worker is looked up later through the
    // project configuration.
    a.opt(&T::worker_id, "worker_id", shared::ids::parse_worker_id_arg)
        .value_name("WORKER_ID")
        .help("Worker ID (reads from the selected app config if omitted)");
    a.flatten(&T::output);
    a.command().after_long_help(std::string(lead) + "\n\n" + env_block());
}

}  // namespace

void GetArgs::describe(cli::Args<GetArgs>& a) {
    workflow_key_args(a, "Workflow key to inspect",
                      "Human output lists the manual input fields; use --json for the raw JSON Schema.");
}

// The help speaks of both pausing and resuming because ResumeArgs flattens this struct and so
// shows the same text.
void PauseArgs::describe(cli::Args<PauseArgs>& a) {
    workflow_key_args(a, "Workflow key to pause or resume",
                      "Pausing blocks new runs, including manual triggers; resuming allows new runs again. Trigger "
                      "deliveries received while paused are dropped, not replayed. Existing runs, including runs "
                      "waiting for input or timers, continue normally.");
}

void ResumeArgs::describe(cli::Args<ResumeArgs>& a) { a.flatten(&ResumeArgs::args); }

void ListArgs::describe(cli::Args<ListArgs>& a) {
    shared::arguments::worker_id_option(a, &ListArgs::worker_id, kWorkerIdHelp);
    a.flatten(&ListArgs::output);
    a.command().after_long_help(env_block());
}

void TriggerArgs::describe(cli::Args<TriggerArgs>& a) {
    // Completion uses the manual kind here, unlike get and pause, because a trigger needs a
    // workflow that can be started by hand.
    a.pos(&TriggerArgs::workflow_key, "workflow_key")
        .value_name("WORKFLOW_KEY")
        .help("Workflow key to trigger")
        .completer(shared::completion::complete_apps_config_ids(shared::completion::Kind::ManualWorkflowKeys))
        .required();
    // Not required, so the member stays empty when the option is omitted, which differs from an
    // empty string given on purpose.
    a.opt(&TriggerArgs::data, "data")
        .free_text()
        .short_name('d')
        .value_name("DATA")
        .help("JSON input data (reads from stdin if not provided and stdin is not a TTY)");
    a.flag(&TriggerArgs::wait, "wait")
        .help("Poll until the run succeeds, fails, is cancelled, or starts waiting, then print its status");
    // The parsed duration is held in whole seconds, so 10m is stored as 600. The name in
    // requires_arg has to match the wait flag declared above.
    a.opt(&TriggerArgs::timeout, "timeout", parse_duration)
        .value_name("TIMEOUT")
        .help("Stop waiting after this long (e.g. 90s, 10m, 1h) without cancelling the run")
        .requires_arg("wait");
    shared::arguments::worker_id_option(a, &TriggerArgs::worker_id, kWorkerIdHelp);
    a.flatten(&TriggerArgs::output);
    // Scripts can depend on the exit codes stated here, so this text and the command that returns
    // them have to change together.
    a.command().after_long_help(
        "With --wait, the command exits 0 when the run succeeds, 6 when it fails or is cancelled, 7 when it is "
        "waiting for input, an event, or a timer, and 8 when --timeout elapses first. Waiting or timing out does "
        "not cancel the run; pass its run ID to `vlx apps workflows runs get` to check it later.\n\n" +
        env_block());
}

void Args::describe(cli::Args<Args>& a) {
    // The types added below must be alternatives of the command member, so a new subcommand needs
    // an entry in both places.
    auto set = a.subcommands(&Args::command);
    set.add<ListArgs>("list").about("List deployed workflows").visible_alias("ls");
    set.add<GetArgs>("get").about("Show a workflow's triggers and manual input");
    set.add<PauseArgs>("pause").about("Pause a workflow’s triggers, including manual triggers");
    set.add<ResumeArgs>("resume").about("Resume a workflow’s triggers");
    set.add<TriggerArgs>("trigger").about("Trigger a manually runnable workflow");
    // The runs group has subcommands of its own, and naming it without one of them is refused.
    set.add<runs::Args>("runs").about("Inspect and cancel workflow runs").subcommand_required();
}

}  // namespace vlx::apps::workflows
