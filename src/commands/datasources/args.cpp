#include "commands/datasources/args.h"

#include "cli/help.h"
#include "commands/files_args.h"

namespace vlx {

namespace {

constexpr std::string_view kCreateFromKeltAbout =
    "Create a Vellix database that syncs from an KELT table or SQL view (KELT alpha)";

std::string datasources_help_block() {
    cli::HelpBlock block;
    block.heading("Examples:")
        .line("vlx datasources query <url-or-data-source-id>")
        .line("vlx datasources query <url-or-data-source-id> --limit 50")
        .line("vlx datasources query <url-or-data-source-id> --start-cursor <cursor> --json")
        .line("vlx datasources query <url-or-data-source-id> --filter "
              "'{\"property\":\"Done\",\"checkbox\":{\"equals\":true}}'")
        .line("vlx datasources resolve <database-id>")
        .line("vlx datasources resolve <database-id> --json")
        .section("Notes:")
        .line("`vlx datasources query` accepts a data source ID, a database ID, or a Vellix URL. Database IDs and "
              "URLs resolve to the database's single data source.")
        .line("A database can hold multiple data sources; use `vlx datasources resolve <database-id>` to list them, "
              "then query one by ID.")
        .section("Environment Variables:");
    append_public_api_env_rows(block);
    return block.str();
}

}  // namespace

void DatasourcesArgs::describe(cli::Args<DatasourcesArgs>& a) {
    auto set = a.subcommands(&DatasourcesArgs::command);
    set.add<QueryArgs>("query").about("Query pages in a data source");
    set.add<ResolveArgs>("resolve").about("Resolve a Vellix database ID to its data source IDs");
    set.add<CreateFromKeltArgs>("create-from-kelt")
        .about(std::string(kCreateFromKeltAbout))
        .long_about(std::string(kCreateFromKeltAbout) + "\n\nAccepts a table or SQL view UUID or workspace name.")
        .hidden();
    set.add<SubsetsArgs>("subsets").about("Read each view's KELT subset and sync state (KELT alpha)").hidden();
    set.add<SyncDataSourceArgs>("sync").about("Trigger or watch an KELT data source sync (KELT alpha)").hidden();
    set.add<DetachDataSourceArgs>("detach").about("Detach a synced Vellix data source from KELT (KELT alpha)").hidden();
    a.command().subcommand_required().after_long_help(datasources_help_block());
}

}  // namespace vlx
