/*
 * Maps command-line words onto the argument structs, so that a subcommand starts with its fields
 * filled and its argument rules checked. The describe methods of attach, detach and list bind
 * fields to positionals, options and flags, while the one of Args registers these three and keeps
 * the chosen one for run to dispatch on. Text naming a database goes through a parser as arguments
 * are read, so later code receives an ID even when the user gave a link.
 */
#include "commands/workers/databases/args.h"

#include "commands/shared/arguments/arg_pieces.h"
#include "commands/shared/completion/completers.h"
#include "commands/workers/args_common.h"

namespace vlx::workers::databases {

namespace {

constexpr std::string_view kConfiguredWorkerHelp =
    "The ID of the worker (reads from the configured workers file if omitted)";
constexpr std::string_view kDatabaseKeyHelp = "The database key declared in the worker manifest";

}  // namespace

void AttachArgs::describe(cli::Args<AttachArgs>& a) {
    using S = AttachArgs;
    a.pos(&S::database_key, "database_key").value_name("DATABASE_KEY").help(std::string(kDatabaseKeyHelp)).required();
    a.pos(&S::database, "database", shared::ids::parse_database_id_arg)
        .value_name("DATABASE")
        .help("The Vellix data source ID, or a link to the database")
        .required();
    shared::arguments::worker_id_option(a, &S::worker_id, kConfiguredWorkerHelp);
    a.flag(&S::yes, "yes").help("Attach without confirmation");
    a.flatten(&S::output);
    a.command().after_long_help(env_block());
}

void DetachArgs::describe(cli::Args<DetachArgs>& a) {
    using S = DetachArgs;
    // With the conflict declared on data_source this admits exactly one of the two: giving neither
    // fails here, giving both fails there. run_detach relies on that when the key is absent.
    a.pos(&S::database_key, "database_key")
        .value_name("DATABASE_KEY")
        .help(std::string(kDatabaseKeyHelp))
        .required_unless({"data_source"});
    a.opt(&S::data_source, "data_source", shared::ids::parse_database_id_arg)
        .value_name("DATABASE")
        .help("Detach by the attached Vellix data source ID or database link instead of a manifest key")
        .conflicts_with("database_key");
    shared::arguments::worker_id_option(a, &S::worker_id, kConfiguredWorkerHelp);
    a.flag(&S::yes, "yes").help("Detach without confirmation");
    a.flatten(&S::output);
    a.command().after_long_help(env_block());
}

void ListArgs::describe(cli::Args<ListArgs>& a) {
    // The worker can be positional here because list takes no database key.
    shared::arguments::worker_id_positional(a, &ListArgs::worker_id, kConfiguredWorkerHelp);
    a.flatten(&ListArgs::output);
    a.command().after_long_help(env_block());
}

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<AttachArgs>("attach").about("Attach an existing Vellix database to a worker database key");
    set.add<DetachArgs>("detach").about("Detach a bound Vellix database from a worker database key");
    set.add<ListArgs>("list").about("List a worker's declared databases and their binding status").visible_alias("ls");
}

}  // namespace vlx::workers::databases
