/*
 * Declares the `vlx kelt` subcommands and the options of `sql`, and builds the long help of the
 * group. Args::describe hands each sub-group to the argument type of its own folder, so only
 * SqlArgs is described here. The `sql` help goes through after_help(), which styles it and appends
 * the environment block, while help_block() lays out its own sections and environment rows.
 */
#include "commands/kelt/args.h"

#include <string>
#include <string_view>

#include "cli/help.h"
#include "commands/kelt/args_common.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/shared/arguments/value_sets.h"

namespace vlx::kelt {

namespace {

// after_help() takes a line that starts in the first column for a heading, so `Execution:` is
// styled and the body must keep its indent. The text opens right after the parenthesis and ends
// without a newline, since either would show as an additional blank line.
constexpr std::string_view kSqlHelp = R"(Execution:
  Runs verbatim PostgreSQL against the workspace's read-only kelt_ro role
  with no SQL parsing or query wrapping. Bounded by statement_timeout
  (default 30s, max 60s) and a 16 MiB response limit. Add a LIMIT clause
  for large tables.)";

}  // namespace

void SqlArgs::describe(cli::Args<SqlArgs>& a) {
    // The query comes from the command line or from --file, not both. Neither is marked required
    // here, so both members can still be empty after parsing.
    a.pos(&SqlArgs::sql, "sql")
        .value_name("SQL")
        .help("Read-only PostgreSQL query to execute verbatim")
        .conflicts_with("file");
    a.opt(&SqlArgs::file, "file", shared::arguments::non_empty_path())
        .short_name('f')
        .value_name("FILE")
        .help("Path to a .sql file (or '-' for stdin)");
    // The upper bound matches the 60-second maximum named in the help texts. No default is
    // declared, so without the option the member stays empty and the 30 seconds is only text here.
    a.opt(&SqlArgs::timeout, "timeout", shared::arguments::u64_range(1, 60))
        .value_name("TIMEOUT")
        .help("Statement timeout in seconds (default 30, max 60)");
    shared::arguments::add_version_arg(a, &SqlArgs::vellix_version);
    a.flatten(&SqlArgs::output);
    a.command().after_long_help(after_help(kSqlHelp));
}

void Args::describe(cli::Args<Args>& a) {
    // A new sub-group needs both a line here and its type in the ChosenSubcommand list of Args.
    auto set = a.subcommands(&Args::command);
    set.add<cluster::Args>("cluster").about("Provision and inspect the workspace's Kelt Postgres cluster");
    set.add<catalog::Args>("catalog").about("Browse the unified Kelt catalog (tables, SQL views, matviews)");
    set.add<tables::Args>("tables").about("List, inspect, plan, apply, and optimize Kelt tables");
    set.add<columns::Args>("columns").about("Create, update, delete, and optimize Kelt table columns");
    set.add<rows::Args>("rows").about("Query Kelt rows");
    set.add<SqlArgs>("sql").about("Run verbatim read-only PostgreSQL against the workspace's kelt_ro role");
    set.add<views::Args>("views").about("List, inspect, plan, apply, and delete Kelt SQL views");
    set.add<jobs::Args>("jobs").about("Inspect and wait on Kelt background jobs");
}

std::string help_block() {
    // Line breaks are set by hand, one call for each line, so rewording a sentence can mean
    // rewrapping its neighbours. The environment rows must follow the section() that opens their
    // heading.
    return cli::HelpBlock()
        .heading("Scope:")
        .line("A narrow control surface over Vellix KELT for scripts and agents:")
        .line("cluster provisioning and status, catalog and schema inspection,")
        .line("name-addressed table declarations, column management and optimization,")
        .line("SQL views (`vlx kelt views`), read-only SQL queries (`vlx kelt sql`),")
        .line("background jobs, and row reads. There is no single-row write; `rows")
        .line("import` is the only command that writes row data.")
        .section("Alpha Access:")
        .line("The command is unrecognized until the local experiment is enabled:")
        .blank()
        .raw("    vlx experiments enable kelt")
        .blank()
        .line("Agent environments may instead set VELLIX_CLI_EXPERIMENTS=kelt, which")
        .line("overrides the user config. Local enablement never grants server access;")
        .line("the workspace also needs the kelt feature gate.")
        .section("Output:")
        .line("Structured commands print human tables on a terminal, tab-separated")
        .line("records with --plain, and stable pretty-printed JSON with --json. Piped")
        .line("output defaults to --plain. Data goes to stdout; confirmations,")
        .line("continuation hints, and errors go to stderr.")
        .section(shared::arguments::ENV_HEADING)
        .env_rows(28, {shared::arguments::API_BASE_URL_KELT_GROUP_ROW, shared::arguments::API_TOKEN_ROW,
                       shared::arguments::API_VERSION_OVERRIDE_ROW, shared::arguments::CLI_EXPERIMENTS_KELT_ROW,
                       shared::arguments::ENV_ROW, shared::arguments::KEYRING_ROW,
                       shared::arguments::WORKERS_CONFIG_FILE_ROW, shared::arguments::WORKSPACE_ID_ROW})
        .str();
}

}  // namespace vlx::kelt
