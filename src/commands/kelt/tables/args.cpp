/*
 * Declares the command line of the table subcommands: their positional arguments, flags and long
 * help. Args is the root, and it registers one argument struct per subcommand, whose describe
 * binds the parsed values to its fields. The table ID and the output flags are declared once and
 * flattened into the structs that need them. Several help texts state behaviour that the run
 * functions implement, so the two have to change together.
 */
#include "commands/kelt/tables/args.h"

#include <string>
#include <string_view>

#include "commands/kelt/args_common.h"
#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/kelt/completers.h"

namespace vlx::kelt::tables {

namespace {

// The 1000 pages named here repeat LIST_PAGE_LIMIT from list.h as plain text; changing the
// constant does not update this help.
constexpr std::string_view kTablesListHelp = R"(Pagination:
  Every gateway page is drained into one result; gateway cursors are not
  exposed and --json prints a single array. A listing that needs more than
  1000 pages fails rather than returning partial data.

  Listing also refreshes the local cache that completes <TABLE_ID>
  arguments, so run it once per workspace to get table ID completion.)";

// The last paragraph mirrors write_schema, where the Plain branch writes a line per select option
// and the Human tables have no column for them.
constexpr std::string_view kTablesGetHelp = R"(Schema:
  Tables and columns each carry three names: a stable "name" that
  declarations address, a mutable "title" for display, and the
  "physicalName" used in storage. IDs, not names, are what the imperative
  commands and `vlx kelt rows query` take.

  Human and --plain output show each relation column's related
  collection scope. Only --plain and --json include select options.)";

// The plain output described here is the early return in write_optimization_context, which ends
// the report after the column table in Plain mode.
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

// Shared by plan and apply, so wording has to suit both. As a raw string it ends at the first
// closing parenthesis directly followed by a double quote, a pair that must not appear in the JSON
// sample or the prose. The closing paragraph describes run_apply, which requests a new plan on
// each run and passes its fingerprints with the write.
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

// Used both as the short description and as the opening of the long one, which keeps the two in
// step.
constexpr std::string_view kEnsureModelViewAbout = "Make sure a table has a model view, and print its ID";

}  // namespace

// Reached through flatten from the get, optimizations and ensure-model-view structs, so a change
// to the table ID argument or its completion affects all three.
void TableArgs::describe(cli::Args<TableArgs>& a) {
    a.pos(&TableArgs::table_id, "table_id")
        .value_name("TABLE_ID")
        .help("Table ID")
        .required()
        .completer(shared::kelt::complete_table_ids);
    // Brings in the output flags, so structs that flatten TableArgs must not flatten OutputArgs a
    // second time.
    a.flatten(&TableArgs::output);
}

void ListArgs::describe(cli::Args<ListArgs>& a) {
    a.flatten(&ListArgs::output);
    a.command().after_long_help(after_help(kTablesListHelp));
}

void GetArgs::describe(cli::Args<GetArgs>& a) {
    a.flatten(&GetArgs::table);
    a.command().after_long_help(after_help(kTablesGetHelp));
}

void OptimizationsArgs::describe(cli::Args<OptimizationsArgs>& a) {
    a.flatten(&OptimizationsArgs::table);
    a.command().after_long_help(after_help(kOptimizationsHelp));
}

void PlanArgs::describe(cli::Args<PlanArgs>& a) {
    // Parsing deals with the path alone; the JSON inside is not read while arguments are being
    // described.
    a.opt(&PlanArgs::file, "file", shared::arguments::non_empty_path())
        .value_name("PATH")
        .help("JSON file containing a desired table declaration")
        .required();
    a.flatten(&PlanArgs::output);
    a.command().after_long_help(after_help(kDeclarationHelp));
}

void ApplyArgs::describe(cli::Args<ApplyArgs>& a) {
    // Declared separately from the same option of PlanArgs, so a change to one has to be repeated
    // in the other. run_apply opens the file later, through read_table_declaration.
    a.opt(&ApplyArgs::file, "file", shared::arguments::non_empty_path())
        .value_name("PATH")
        .help("JSON file containing a desired table declaration")
        .required();
    // Stays false unless given, and is consulted only when the plan turns out to be destructive; a
    // harmless plan is applied without a question either way.
    a.flag(&ApplyArgs::yes, "yes").help("Skip confirmation for destructive changes");
    a.flatten(&ApplyArgs::output);
    a.command().after_long_help(after_help(kDeclarationHelp));
}

void EnsureModelViewArgs::describe(cli::Args<EnsureModelViewArgs>& a) {
    a.flatten(&EnsureModelViewArgs::table);
    // No help section is passed here; the longer explanation is in the long_about text set where
    // the subcommand is registered.
    a.command().after_long_help(after_help());
}

void Args::describe(cli::Args<Args>& a) {
    shared::arguments::add_version_arg(a, &Args::vellix_version).global();
    // Binds the choice to the command field. Each type added below is also an alternative of that
    // field's ChosenSubcommand, so a new subcommand needs an entry in both places.
    auto set = a.subcommands(&Args::command);
    set.add<ListArgs>("list").about("List all tables in the current workspace").visible_alias("ls");
    set.add<GetArgs>("get").about("Get a table and its schema");
    set.add<OptimizationsArgs>("optimizations").about("Show columns, existing indexes, and view usage for a table");
    set.add<PlanArgs>("plan").about("Preview creation or changes from a table declaration file");
    set.add<ApplyArgs>("apply").about("Apply a reviewed table declaration");
    // The constant is a string_view, so it is turned into a std::string before the + that appends
    // the second paragraph.
    set.add<EnsureModelViewArgs>("ensure-model-view")
        .about(std::string(kEnsureModelViewAbout))
        .long_about(std::string(kEnsureModelViewAbout) +
                    "\n\nA model view syncs the whole table into a Vellix database. Create that database with "
                    "`vlx datasources create-from-kelt`. Safe to repeat.");
    // Makes a bare group name a usage error, so code that dispatches on the command field can
    // expect a chosen subcommand.
    a.command().subcommand_required();
}

}  // namespace vlx::kelt::tables
