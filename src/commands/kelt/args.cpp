#include "commands/kelt/args.h"

#include <string>
#include <string_view>

#include "commands/kelt/args_common.h"
#include "commands/shared/value_sets.h"

namespace vlx::kelt {

namespace {

constexpr std::string_view kSqlHelp = R"(Execution:
  Runs verbatim PostgreSQL against the workspace's read-only kelt_ro role
  with no SQL parsing or query wrapping. Bounded by statement_timeout
  (default 30s, max 60s) and a 16 MiB response limit. Add a LIMIT clause
  for large tables.)";

}  // namespace

void SqlArgs::describe(cli::Args<SqlArgs>& a) {
    a.pos(&SqlArgs::sql, "sql")
        .value_name("SQL")
        .help("Read-only PostgreSQL query to execute verbatim")
        .conflicts_with("file");
    a.opt(&SqlArgs::file, "file", non_empty_path())
        .short_name('f')
        .value_name("FILE")
        .help("Path to a .sql file (or '-' for stdin)");
    a.opt(&SqlArgs::timeout, "timeout", u64_range(1, 60))
        .value_name("TIMEOUT")
        .help("Statement timeout in seconds (default 30, max 60)");
    vellix_version_option(a, &SqlArgs::vellix_version);
    a.flatten(&SqlArgs::output);
    a.command().after_long_help(after_help(kSqlHelp));
}

void Args::describe(cli::Args<Args>& a) {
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

}  // namespace vlx::kelt
