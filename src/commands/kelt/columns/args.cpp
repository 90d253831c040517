/*
 * Declares the command line of the column commands: each describe binds the fields of its argument
 * struct to positionals, flags and options, with their help, defaults and parsers. Args::describe
 * ties them together by registering the structs as subcommands next to the shared version option.
 * Rules about a single option, or about two that exclude each other, are stated here. Rules that
 * depend on the column type appear here only as help text and are enforced by
 * validate_create_args.
 */
#include "commands/kelt/columns/args.h"

#include <string_view>

#include "commands/kelt/args_common.h"
#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/kelt/completers.h"

namespace vlx::kelt::columns {

namespace {

// The headings of these two blocks are plain text.
constexpr std::string_view kOptimizeHelp = R"(Response:
  JSON has tableId, columnId, ready, and indexes. Each index has id when
  assigned, name, accessMethod, target, and status.

Coverage:
  Creates or reuses the indexes for supported filters and sorting.
  Select and multi-select columns may need two indexes. Text search and
  substring filters are not covered. Compound view optimization is separate.

Execution:
  Runs by default. --dry-run only reads the plan and current build status.
  --wait polls until ready; --timeout sets the wait budget in seconds.
  A timeout does not cancel the background build. Repeat optimize to retry.)";

constexpr std::string_view kUnoptimizeHelp = R"(Confirmation:
  Removes only the column optimization indexes, preserving column data and
  unrelated indexes. Use --yes to skip confirmation. Repeating is safe.)";

// The type rules here repeat those in validate_create_args, and the advice on retries repeats the
// hint from add_outcome_unknown_hint, so a change to either needs one here too.
constexpr std::string_view kCreateHelp = R"(Names and Titles:
  --name is a stable identifier that cannot be changed later; --title is
  mutable display text that `vlx kelt columns update` rewrites. Each
  --option NAME=TITLE pair splits the same way, and NAME is what row
  values and select filters use.

Select Options:
  --option is repeatable and valid only with --type select or
  multi-select. No imperative command changes a column's options after
  creation; use a table declaration (`vlx kelt tables plan`).

Mutability:
  --mutability defaults to read-only and records whether a column's cells
  may be updated after they are written. Changing it later is a
  declaration change (`vlx kelt tables plan`), not a `columns update`.

Related Collection:
  --related-collection-id is required for relation and
  array-relation columns. It restricts values to rows in that Vellix
  collection. Pass a non-nil collection UUID; dashed or dashless IDs are
  normalized to lowercase dashed form. Change it later with a table
  declaration. Successful column creation and `tables get` calls cache
  related collection IDs for
  shell completion in the selected workspace.

Retries:
  If the response is lost the outcome is unknown. Read
  `vlx kelt tables get <TABLE_ID>` before retrying.)";

// The behaviour described here comes from run_delete: its confirmation step decides between prompt
// and failure, and --yes is handed to that step.
constexpr std::string_view kDeleteHelp = R"(Confirmation:
  Deletion is destructive. Without --yes it prompts with both IDs and
  defaults to no; --json and --plain do not bypass the prompt. Piped, CI,
  and agent callers have no terminal, so the command fails there unless
  --yes is passed.

Retries:
  If the response is lost the outcome is unknown. Re-read the resource
  before retrying.)";

// TABLE_ID and COLUMN_ID, the first two positionals of most column commands.
template <class T>
void table_and_column(cli::Args<T>& a) {
    // T must have members named table_id and column_id, since they are bound through pointers to
    // members; a struct without them fails to compile when it calls this.
    a.pos(&T::table_id, "table_id")
        .value_name("TABLE_ID")
        .help("Table ID")
        .required()
        .completer(shared::kelt::complete_table_ids);
    a.pos(&T::column_id, "column_id").value_name("COLUMN_ID").help("Column ID").required();
}

}  // namespace

void OptimizeArgs::describe(cli::Args<OptimizeArgs>& a) {
    using S = OptimizeArgs;
    table_and_column(a);
    // Because --wait is excluded, the polling in run_optimize only follows a request to optimize,
    // not the plain read a dry run makes.
    a.flag(&S::dry_run, "dry_run")
        .help("Show required indexes and their current status without changing anything")
        .conflicts_with("wait");
    a.flag(&S::wait, "wait").help("Wait until all required indexes are ready");
    // The lower bound of 1 refuses a wait of 0 seconds. The default of 300 is also the initial
    // value of OptimizeArgs::timeout, so change the two together. Tying the option to --wait fits
    // run_optimize, which reads the timeout only in its wait branch.
    a.opt(&S::timeout, "timeout", shared::arguments::u64_range(1))
        .value_name("TIMEOUT")
        .help("Maximum wait in seconds; a timeout does not cancel the background build")
        .default_value("300")
        .requires_arg("wait");
    a.flatten(&S::output);
    a.command().after_long_help(after_help(kOptimizeHelp, true));
}

void UnoptimizeArgs::describe(cli::Args<UnoptimizeArgs>& a) {
    table_and_column(a);
    a.flag(&UnoptimizeArgs::yes, "yes").help("Skip confirmation; this removes optimization indexes, not column data");
    a.flatten(&UnoptimizeArgs::output);
    a.command().after_long_help(after_help(kUnoptimizeHelp, true));
}

void CreateArgs::describe(cli::Args<CreateArgs>& a) {
    using S = CreateArgs;
    a.pos(&S::table_id, "table_id").value_name("TABLE_ID").help("Table ID").required();
    // required() asks that the option be given, not that it hold visible text; a name or title
    // made of spaces is refused later by validate_create_args.
    a.opt(&S::name, "name").value_name("NAME").help("Stable column name").required();
    a.opt(&S::title, "title").value_name("TITLE").help("Human-readable column title").required();
    // The flag is --type although the field is column_type. The messages in validate_create_args
    // spell out --type, so they must follow if the flag is renamed.
    a.opt(&S::column_type, "column_type", column_type_parser())
        .long_name("type")
        .value_name("COLUMN_TYPE")
        .help("Column type")
        .required();
    // Not marked as required, because the need for it depends on --type: validate_create_args
    // demands it for the two relation types and refuses it for the others.
    a.opt(&S::related_collection_id, "related_collection_id", shared::ids::parse_collection_id_arg)
        .value_name("COLLECTION_ID")
        .help("Required non-nil collection UUID for relation and array-relation columns")
        .completer(shared::kelt::complete_related_collection_ids);
    // The default goes through word(), so its text follows the enum's own spelling; that spelling
    // must be one the parser accepts. It agrees with the initial value of CreateArgs::mutability.
    a.opt(&S::mutability, "mutability", column_mutability_parser())
        .value_name("MUTABILITY")
        .help("Whether cells in the column can be updated")
        .default_value(std::string(word(ColumnMutability::ReadOnly)));
    // Each use adds one entry: --option open=Open --option done=Done gives two options, in that
    // order. Repeated names are not looked for until validate_create_args.
    a.opt(&S::options, "options", shared::ids::parse_select_option)
        .long_name("option")
        .value_name("NAME=TITLE")
        .help("Select option as stable-name=Display title; repeat for multiple options; requires --type select or "
              "multi-select");
    a.flatten(&S::output);
    a.command().after_long_help(after_help(kCreateHelp));
}

void UpdateArgs::describe(cli::Args<UpdateArgs>& a) {
    table_and_column(a);
    // A title of spaces still satisfies required(); run_update trims it and refuses an empty
    // result.
    a.opt(&UpdateArgs::title, "title").value_name("TITLE").help("New human-readable column title").required();
    a.flatten(&UpdateArgs::output);
    a.command().after_long_help(after_help());
}

void DeleteArgs::describe(cli::Args<DeleteArgs>& a) {
    table_and_column(a);
    a.flag(&DeleteArgs::yes, "yes").help("Skip the confirmation prompt");
    a.flatten(&DeleteArgs::output);
    a.command().after_long_help(after_help(kDeleteHelp));
}

void Args::describe(cli::Args<Args>& a) {
    // The subcommand structs have no version field of their own, so code that needs the version
    // reads it from the group's Args.
    shared::arguments::add_version_arg(a, &Args::vellix_version).global();
    // The types added here must match the list in Args::command. A new subcommand therefore needs
    // an entry there, one here, and a handler in both visits in columns.cpp.
    auto set = a.subcommands(&Args::command);
    set.add<OptimizeArgs>("optimize").about("Make a column faster for supported filters and sorting");
    set.add<UnoptimizeArgs>("unoptimize").about("Remove a column's optimization indexes while preserving its data");
    set.add<CreateArgs>("create").about("Create a column");
    set.add<UpdateArgs>("update").about("Update a column's display title");
    set.add<DeleteArgs>("delete").about("Delete a column").visible_alias("rm");
    // Naming the group alone is refused, so run can count on a chosen subcommand when it visits
    // the command.
    a.command().subcommand_required();
}

}  // namespace vlx::kelt::columns
