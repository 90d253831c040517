/*
 * Declares the options, help and completion of the views subcommands by binding each argument to a
 * struct field. Args::describe registers the five leaves, and each leaf's describe adds its own
 * arguments. Two templates hold what leaves have in common: view_definition for plan and apply,
 * id_or_name_arg for get and delete. They work on field names, so a struct passed to them must
 * have the members they bind.
 */
#include "commands/kelt/views/args.h"

#include "commands/kelt/args_common.h"
#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/kelt/completers.h"

namespace vlx::kelt::views {

namespace {

// NAME, --sql or -f/--file, --title, --description: the definition of a view.
template <class T>
void view_definition(cli::Args<T>& a) {
    a.pos(&T::name, "name").value_name("NAME").help("Stable workspace name for the SQL view").required();
    // --sql and --file exclude each other, but neither is marked required, so giving neither is
    // not refused by these declarations and leaves both fields empty for read_sql to deal with.
    a.opt(&T::sql, "sql").free_text().value_name("SQL").help("SELECT query defining the view").conflicts_with("file");
    a.opt(&T::file, "file", shared::arguments::non_empty_path())
        .short_name('f')
        .value_name("FILE")
        .help("Path to a .sql file (or '-' for stdin)")
        .conflicts_with("sql");
    a.opt(&T::title, "title").value_name("TITLE").help("Display title (defaults to name)");
    a.opt(&T::description, "description").free_text().value_name("DESCRIPTION").help("Optional description");
}

template <class T>
void id_or_name_arg(cli::Args<T>& a) {
    // The completer captures nothing, so it doesn't depend on this call's locals after describe
    // returns. It asks for catalog entries of kind "view" only, so tables aren't offered.
    a.pos(&T::id_or_name, "id_or_name")
        .value_name("ID_OR_NAME")
        .help("SQL view UUID or stable workspace name")
        .required()
        .completer([](std::string_view word, const cli::CompletionContext&) {
            return shared::kelt::complete_catalog_ids(word, "view");
        });
}

}  // namespace

void ListArgs::describe(cli::Args<ListArgs>& a) {
    a.flag(&ListArgs::include_archived, "include_archived").help("Include archived SQL views");
    shared::arguments::add_version_arg(a, &ListArgs::vellix_version);
    a.flatten(&ListArgs::output);
    a.command().after_long_help(after_help());
}

void GetArgs::describe(cli::Args<GetArgs>& a) {
    id_or_name_arg(a);
    shared::arguments::add_version_arg(a, &GetArgs::vellix_version);
    a.flatten(&GetArgs::output);
    a.command().after_long_help(after_help());
}

void PlanArgs::describe(cli::Args<PlanArgs>& a) {
    // Sharing the definition with apply means the same name, SQL and texts can be planned and then
    // applied with unchanged options.
    view_definition(a);
    shared::arguments::add_version_arg(a, &PlanArgs::vellix_version);
    a.flatten(&PlanArgs::output);
    a.command().after_long_help(after_help());
}

void ApplyArgs::describe(cli::Args<ApplyArgs>& a) {
    view_definition(a);
    // run_apply needs this only when the plan is breaking; other changes go through without it.
    a.flag(&ApplyArgs::yes, "yes")
        .help("Confirm breaking column removals or type changes (drops and recreates the view)");
    shared::arguments::add_version_arg(a, &ApplyArgs::vellix_version);
    a.flatten(&ApplyArgs::output);
    a.command().after_long_help(after_help());
}

void DeleteArgs::describe(cli::Args<DeleteArgs>& a) {
    id_or_name_arg(a);
    // Unlike apply's flag of the same name, this one replaces a question that is otherwise asked
    // on every interactive delete.
    a.flag(&DeleteArgs::yes, "yes").help("Skip confirmation prompt");
    shared::arguments::add_version_arg(a, &DeleteArgs::vellix_version);
    a.flatten(&DeleteArgs::output);
    a.command().after_long_help(after_help());
}

void Args::describe(cli::Args<Args>& a) {
    // The types added here must be among those listed in the `command` field, since that field
    // stores the chosen leaf.
    auto set = a.subcommands(&Args::command);
    set.add<ListArgs>("list").about("List PostgreSQL SQL views in the workspace catalog").visible_alias("ls");
    set.add<GetArgs>("get").about("Inspect one SQL view's SQL definition and output columns");
    set.add<PlanArgs>("plan").about("Validate and introspect a SQL view definition without reading rows");
    set.add<ApplyArgs>("apply").about("Create or update a real PostgreSQL SQL view (v_<shortid>)");
    set.add<DeleteArgs>("delete")
        .about("Drop a PostgreSQL SQL view (fails if dependent views exist)")
        .visible_alias("rm");
    // A bare `vlx kelt views` is refused, so code that visits `command` can count on a chosen
    // leaf.
    a.command().subcommand_required();
}

}  // namespace vlx::kelt::views
