/*
 * Binds the `tools` command line to the argument structs: each describe ties names to members, and
 * the subcommand that is parsed becomes the alternative that tools::run visits.
 */
#include "commands/tools/args.h"

#include "commands/shared/arguments/env_help.h"

namespace vlx::tools {

void CallArgs::describe(cli::Args<CallArgs>& a) {
    a.pos(&CallArgs::name, "name").value_name("NAME").help("Quibo 2.0 tool name to call");
    a.opt(&CallArgs::data, "data")
        .free_text()
        .short_name('d')
        .value_name("DATA")
        .help("JSON object input (reads from stdin if not provided and stdin is not a TTY)")
        .requires_arg("name")
        .conflicts_with("help");
    // With the built-in help flag disabled below, this one arrives as plain data, so run_call can
    // choose between the named tool's help and the command's own.
    a.flag(&CallArgs::help, "help")
        .short_name('h')
        .help("Print detailed help for an Quibo 2.0 tool instead of calling it");
    // Tied to both `help` and `name`, since run_call reads it only when it describes a named tool.
    a.flag(&CallArgs::json, "json").help("Output tool help as JSON").requires_arg({"help", "name"});
    a.command()
        .override_usage("vlx tools call <NAME> [--data <DATA>]\n       vlx tools call <NAME> --help [--json]")
        .after_long_help(shared::arguments::api_env_block())
        .disable_help_flag()
        .help_on_empty();
}

void tools::ListArgs::describe(cli::Args<ListArgs>& a) {
    a.flatten(&ListArgs::output);
    a.command().after_long_help(shared::arguments::api_env_block());
}

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<CallArgs>("call").about("Call an Quibo 2.0 tool");
    set.add<tools::ListArgs>("list").about("List available Quibo 2.0 tools").visible_alias("ls");
}

}  // namespace vlx::tools
