#include "commands/kelt/args.h"

#include <string>
#include <string_view>

#include "commands/kelt/completers.h"
#include "commands/kelt/args_common.h"
#include "commands/shared/value_sets.h"

namespace vlx {

namespace kelt {

namespace {

constexpr std::string_view kProvisionHelp = R"(Idempotency:
  If the cluster is already ready, provision returns its current state
  without starting a new job. If provisioning is in progress, it returns
  the active job ID. Run `vlx kelt cluster sizes` to see available tiers.)";

constexpr std::string_view kStatusHelp = R"(Statuses:
  not_provisioned  Kelt storage has not been created for this workspace
  provisioning     Storage is being created
  ready            Storage is available
  failed           Provisioning failed

  --check exits non-zero unless the status is ready. The status is still
  written to stdout, so a script can read it and branch on the exit code.)";

constexpr std::string_view kCatalogHelp = R"(Catalog:
  Lists tables, SQL views, and matviews in one unified listing, including
  each object's physical Postgres name. Filter with --kind
  (repeatable) or include archived objects with --include-archived.)";

constexpr std::string_view kTablesListHelp = R"(Pagination:
  Every gateway page is drained into one result; gateway cursors are not
  exposed and --json prints a single array. A listing that needs more than
  1000 pages fails rather than returning partial data.

  Listing also refreshes the local cache that completes <TABLE_ID>
  arguments, so run it once per workspace to get table ID completion.)";

constexpr std::string_view kTablesGetHelp = R"(Schema:
  Tables and columns each carry three names: a stable "name" that
  declarations address, a mutable "title" for display, and the
  "physicalName" used in storage. IDs, not names, are what the imperative
  commands and `vlx kelt rows query` take.

  Human and --plain output show each relation column's related
  collection scope. Only --plain and --json include select options.)";

constexpr std::string_view kOptimizationsHelp = R"(Response:
  compatibleIndexTypes lists physical index types supported for each
  column. JSON includes all columns, indexes, resolved views, and column
  usage. The API returns complete arrays or fails at the Kelt transport
  limit; it does not return truncated results. Each index has an ordered
  columns array. Every entry includes target; B-tree entries also include
  sortDirection and nullsPosition.

Plain Output:
  Plain output lists compatible index types only. Use --json for existing
  indexes, resolved views, column usage, and table counts.)";

constexpr std::string_view kDeclarationHelp = R"(Table Declaration Format:
  --file is a JSON object declaring the table's desired end state:

  {
    "table": {
      "name": "accounts",
      "title": "Accounts",
      "schema": {
        "columns": [
          { "name": "account_name", "title": "Account name", "type": "text",
            "mutability": "read_write" },
          { "name": "priority", "title": "Priority", "type": "select",
            "selectOptions": [ { "name": "high", "title": "High" },
                               { "name": "low", "title": "Low" } ] }
        ],
        "uniqueConstraints": [ { "columns": ["account_name"] } ]
      }
    }
  }

  Every "name" is a stable identifier: the table name matches the same table
  across applies. Table and column IDs never appear in declarations; related
  collection scopes use a collection ID. Every "title" is
  mutable display text. "uniqueConstraints" lists column names and may be
  omitted; a later declaration may add a constraint, but constraints cannot
  be removed. Column "mutability" is "read_only" by default and may be set
  to "read_write". "selectOptions" is valid only for select and
  multi-select columns; each option accepts an optional "color". Both
  relation and array_relation columns must set "config" to
  { "entity_type": "collection", "id": "<COLLECTION_ID>" }
  to restrict values to rows in that Vellix collection. Surrounding
  whitespace is trimmed from collection IDs. IDs must be non-nil UUIDs;
  dashed or dashless IDs are normalized to lowercase dashed form.
  Declarations are validated before authentication.

Column Types:
  text number checkbox date timestamp select multi_select person relation json
  array_text array_number array_checkbox array_date array_timestamp array_person
  array_relation

  Declarations use these snake_case names; the --type flag on
  `kelt columns create` uses kebab-case (multi-select, array-text). Its
  --mutability flag accepts read-only or read-write.

Workflow:
  Run `plan` to preview changes, then `apply`. Apply creates a fresh plan
  immediately before writing; the server rejects the write if the table
  changes after that fresh plan.)";

constexpr std::string_view kSqlHelp = R"(Execution:
  Runs verbatim PostgreSQL against the workspace's read-only kelt_ro role
  with no SQL parsing or query wrapping. Bounded by statement_timeout
  (default 30s, max 60s) and a 16 MiB response limit. Add a LIMIT clause
  for large tables.)";

constexpr std::string_view kJobsHelp = R"(Jobs:
  Lists and inspects background jobs across provisioning, index builds,
  backfills, and syncs. `jobs wait` polls until completion and exits
  non-zero on failure, printing raw pg_sqlstate and error details.)";

constexpr std::string_view kEnsureModelViewAbout = "Make sure a table has a model view, and print its ID";

}  // namespace

void TableArgs::describe(cli::Args<TableArgs>& a) {
    a.pos(&TableArgs::table_id, "table_id").value_name("TABLE_ID").help("Table ID").required().completer(complete_kelt_table_ids);
    a.flatten(&TableArgs::output);
}

void ClusterProvisionArgs::describe(cli::Args<ClusterProvisionArgs>& a) {
    using S = ClusterProvisionArgs;
    a.opt(&S::size, "size")
        .value_name("TIER")
        .help("Cluster size tier (for example VLX_10); defaults to the workspace default")
        .completer(complete_kelt_cluster_sizes);
    a.flag(&S::wait, "wait").help("Wait until the cluster and read-only role are ready");
    a.opt(&S::timeout, "timeout", u64_range(1))
        .value_name("TIMEOUT")
        .help("Maximum wait in seconds when --wait is set")
        .default_value("600")
        .requires_arg("wait");
    vellix_version_option(a, &S::vellix_version);
    a.flatten(&S::output);
    a.command().after_long_help(after_help(kProvisionHelp));
}

void ClusterStatusArgs::describe(cli::Args<ClusterStatusArgs>& a) {
    a.flag(&ClusterStatusArgs::check, "check").help("Exit non-zero unless the Kelt cluster status is ready");
    vellix_version_option(a, &ClusterStatusArgs::vellix_version);
    a.flatten(&ClusterStatusArgs::output);
    a.command().after_long_help(after_help(kStatusHelp));
}

void ClusterSizesArgs::describe(cli::Args<ClusterSizesArgs>& a) {
    vellix_version_option(a, &ClusterSizesArgs::vellix_version);
    a.flatten(&ClusterSizesArgs::output);
    a.command().after_long_help(after_help());
}

void ClusterCommand::describe(cli::Args<ClusterCommand>& a) {
    auto set = a.subcommands(&ClusterCommand::command);
    set.add<ClusterProvisionArgs>("provision").about("Provision the workspace's Kelt Postgres cluster");
    set.add<ClusterStatusArgs>("status").about("Show the workspace's Kelt Postgres cluster status");
    set.add<ClusterSizesArgs>("sizes").about("List entitled Kelt Postgres cluster size tiers");
    a.command().subcommand_required();
}

void CatalogListArgs::describe(cli::Args<CatalogListArgs>& a) {
    a.opt(&CatalogListArgs::kinds, "kinds", catalog_kind_parser())
        .long_name("kind")
        .value_name("KINDS")
        .help("Filter by catalog item kind (repeatable)");
    a.flag(&CatalogListArgs::include_archived, "include_archived").help("Include archived catalog items");
    vellix_version_option(a, &CatalogListArgs::vellix_version);
    a.flatten(&CatalogListArgs::output);
    a.command().after_long_help(after_help(kCatalogHelp));
}

void CatalogCommand::describe(cli::Args<CatalogCommand>& a) {
    a.subcommands(&CatalogCommand::command)
        .add<CatalogListArgs>("list")
        .about("List tables, SQL views, and matviews in the workspace catalog")
        .visible_alias("ls");
    a.flatten(&CatalogCommand::list_args);
    a.command().args_conflict_with_subcommands();
}

void TablesListArgs::describe(cli::Args<TablesListArgs>& a) {
    a.flatten(&TablesListArgs::output);
    a.command().after_long_help(after_help(kTablesListHelp));
}

void TablesGetArgs::describe(cli::Args<TablesGetArgs>& a) {
    a.flatten(&TablesGetArgs::table);
    a.command().after_long_help(after_help(kTablesGetHelp));
}

void TablesOptimizationsArgs::describe(cli::Args<TablesOptimizationsArgs>& a) {
    a.flatten(&TablesOptimizationsArgs::table);
    a.command().after_long_help(after_help(kOptimizationsHelp));
}

void TablePlanArgs::describe(cli::Args<TablePlanArgs>& a) {
    a.opt(&TablePlanArgs::file, "file", non_empty_path())
        .value_name("PATH")
        .help("JSON file containing a desired table declaration")
        .required();
    a.flatten(&TablePlanArgs::output);
    a.command().after_long_help(after_help(kDeclarationHelp));
}

void TableApplyArgs::describe(cli::Args<TableApplyArgs>& a) {
    a.opt(&TableApplyArgs::file, "file", non_empty_path())
        .value_name("PATH")
        .help("JSON file containing a desired table declaration")
        .required();
    a.flag(&TableApplyArgs::yes, "yes").help("Skip confirmation for destructive changes");
    a.flatten(&TableApplyArgs::output);
    a.command().after_long_help(after_help(kDeclarationHelp));
}

void TablesEnsureModelViewArgs::describe(cli::Args<TablesEnsureModelViewArgs>& a) {
    a.flatten(&TablesEnsureModelViewArgs::table);
    a.command().after_long_help(after_help());
}

void TablesCommand::describe(cli::Args<TablesCommand>& a) {
    vellix_version_option(a, &TablesCommand::vellix_version).global();
    auto set = a.subcommands(&TablesCommand::command);
    set.add<TablesListArgs>("list").about("List all tables in the current workspace").visible_alias("ls");
    set.add<TablesGetArgs>("get").about("Get a table and its schema");
    set.add<TablesOptimizationsArgs>("optimizations")
        .about("Show columns, existing indexes, and view usage for a table");
    set.add<TablePlanArgs>("plan").about("Preview creation or changes from a table declaration file");
    set.add<TableApplyArgs>("apply").about("Apply a reviewed table declaration");
    set.add<TablesEnsureModelViewArgs>("ensure-model-view")
        .about(std::string(kEnsureModelViewAbout))
        .long_about(std::string(kEnsureModelViewAbout) +
                    "\n\nA model view syncs the whole table into a Vellix database. Create that database with "
                    "`vlx datasources create-from-kelt`. Safe to repeat.");
    a.command().subcommand_required();
}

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

void JobsListArgs::describe(cli::Args<JobsListArgs>& a) {
    a.opt(&JobsListArgs::statuses, "statuses", job_status_parser())
        .long_name("status")
        .value_name("STATUSES")
        .help("Filter by job status (repeatable)");
    a.opt(&JobsListArgs::kinds, "kinds", job_kind_parser())
        .long_name("kind")
        .value_name("KINDS")
        .help("Filter by job kind (repeatable)");
    a.opt(&JobsListArgs::limit, "limit", u32_from_signed_range(1, 50))
        .value_name("LIMIT")
        .help("Maximum number of jobs to return (1-50)");
    vellix_version_option(a, &JobsListArgs::vellix_version);
    a.flatten(&JobsListArgs::output);
    a.command().after_long_help(after_help(kJobsHelp));
}

void JobsGetArgs::describe(cli::Args<JobsGetArgs>& a) {
    a.pos(&JobsGetArgs::job_id, "job_id").value_name("JOB_ID").help("Job UUID").required();
    vellix_version_option(a, &JobsGetArgs::vellix_version);
    a.flatten(&JobsGetArgs::output);
    a.command().after_long_help(after_help(kJobsHelp));
}

void JobsWaitArgs::describe(cli::Args<JobsWaitArgs>& a) {
    a.pos(&JobsWaitArgs::job_id, "job_id").value_name("JOB_ID").help("Job UUID").required();
    a.opt(&JobsWaitArgs::timeout, "timeout", u64_range(1))
        .value_name("TIMEOUT")
        .help("Maximum wait in seconds")
        .default_value("300");
    vellix_version_option(a, &JobsWaitArgs::vellix_version);
    a.flatten(&JobsWaitArgs::output);
    a.command().after_long_help(after_help(kJobsHelp));
}

void JobsCommand::describe(cli::Args<JobsCommand>& a) {
    auto set = a.subcommands(&JobsCommand::command);
    set.add<JobsListArgs>("list").about("List Kelt background jobs in the workspace").visible_alias("ls");
    set.add<JobsGetArgs>("get").about("Inspect one Kelt background job by ID");
    set.add<JobsWaitArgs>("wait").about("Wait for an Kelt background job to complete");
    a.command().subcommand_required();
}

}  // namespace kelt

void KeltCommand::describe(cli::Args<KeltCommand>& a) {
    auto set = a.subcommands(&KeltCommand::command);
    set.add<kelt::ClusterCommand>("cluster").about("Provision and inspect the workspace's Kelt Postgres cluster");
    set.add<kelt::CatalogCommand>("catalog").about("Browse the unified Kelt catalog (tables, SQL views, matviews)");
    set.add<kelt::TablesCommand>("tables").about("List, inspect, plan, apply, and optimize Kelt tables");
    set.add<kelt::ColumnsCommand>("columns").about("Create, update, delete, and optimize Kelt table columns");
    set.add<kelt::RowsCommand>("rows").about("Query Kelt rows");
    set.add<kelt::SqlArgs>("sql").about("Run verbatim read-only PostgreSQL against the workspace's kelt_ro role");
    set.add<kelt::ViewsCommand>("views").about("List, inspect, plan, apply, and delete Kelt SQL views");
    set.add<kelt::JobsCommand>("jobs").about("Inspect and wait on Kelt background jobs");
}

}  // namespace vlx
