/*
 * Declares the options of the catalog listing and binds them twice: under `list`, and directly on
 * `vlx kelt catalog` through the flattened list_args.
 */
#include "commands/kelt/catalog/args.h"

#include <string>
#include <string_view>

#include "commands/kelt/args_common.h"
#include "commands/shared/arguments/value_sets.h"

namespace vlx::kelt::catalog {

namespace {

constexpr std::string_view kCatalogHelp = R"(Catalog:
  Lists tables, SQL views, and matviews in one unified listing, including
  each object's physical Postgres name. Filter with --kind
  (repeatable) or include archived objects with --include-archived.)";

}  // namespace

void ListArgs::describe(cli::Args<ListArgs>& a) {
    // The argument is registered as `kinds`, but the user types --kind.
    a.opt(&ListArgs::kinds, "kinds", catalog_kind_parser())
        .long_name("kind")
        .value_name("KINDS")
        .help("Filter by catalog item kind (repeatable)");
    a.flag(&ListArgs::include_archived, "include_archived").help("Include archived catalog items");
    shared::arguments::add_version_arg(a, &ListArgs::vellix_version);
    a.flatten(&ListArgs::output);
    a.command().after_long_help(after_help(kCatalogHelp));
}

void Args::describe(cli::Args<Args>& a) {
    a.subcommands(&Args::command)
        .add<ListArgs>("list")
        .about("List tables, SQL views, and matviews in the workspace catalog")
        .visible_alias("ls");
    a.flatten(&Args::list_args);
    // Args::listing() ignores list_args once a subcommand is chosen, so options written before
    // `list` would be dropped silently without this exclusion.
    a.command().args_conflict_with_subcommands();
}

}  // namespace vlx::kelt::catalog
