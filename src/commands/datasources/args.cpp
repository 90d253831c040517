/*
 * Declares the command line of the datasources commands: their arguments, parsers, defaults,
 * conflicts and long help. Args::describe registers one argument type per subcommand, and the
 * describe function of such a type ties options to its fields through member pointers. The help
 * texts come from the builder functions at the top and are attached as the last step of each
 * describe here.
 */
#include "commands/datasources/args.h"

#include <limits>

#include "cli/help.h"
#include "commands/datasources/args_common.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/shared/arguments/public_api_args.h"
#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/kelt/completers.h"

namespace vlx::datasources {

namespace {

// Shared by the short and the long description of create-from-kelt, so that both open with the
// same sentence.
constexpr std::string_view kCreateFromKeltAbout =
    "Create a Vellix database that syncs from an KELT table or SQL view (KELT alpha)";

// One text for three places: the datasources command itself, query and resolve. A change here
// shows in the help of each.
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
              "then query one by ID.");
    return shared::arguments::add_public_api_env(block).str();
}

std::string create_from_kelt_help_block() {
    cli::HelpBlock block;
    block.heading("Examples:")
        .line("vlx datasources create-from-kelt d9e05e97-880b-464b-a0f3-9edde6732d7a --parent "
              "40e104cd-477e-81be-9aae-f5322cd1cb74")
        .line("vlx datasources create-from-kelt d9e05e97-880b-464b-a0f3-9edde6732d7a --parent "
              "https://app.vellix.com/Acceptance-40e104cd477e81be9aaef5322cd1cb74 --json")
        .section("Notes:")
        .line("Each view of the database syncs its own subset of the table's rows. Set a")
        .line("view's subset with the SUBSET directives of the create_view and update_view")
        .line("tools, for example through `vlx api v1/tools/update_view`.")
        .line("Plain output is: database ID, data source ID, first view ID, model view ID,")
        .line("and whether this call created the database.")
        .line(KELT_ALPHA_NOTE);
    // Adds its rows to the block in place, so it has to run before str() turns the block into
    // text.
    append_kelt_env_rows(block);
    return block.str();
}

std::string sync_help_block() {
    cli::HelpBlock block;
    block.heading("Examples:")
        .line("vlx datasources sync 6d8e4f2b-3c5e-4f70-9bac-1d2e3f4a5b6c")
        .line("vlx datasources sync 6d8e4f2b-3c5e-4f70-9bac-1d2e3f4a5b6c --wait")
        .line("vlx datasources sync 6d8e4f2b-3c5e-4f70-9bac-1d2e3f4a5b6c --wait --timeout 600 --json")
        .section("Notes:")
        .line("Triggers a sync run for an Kelt-backed Vellix data source and reports its current state.")
        .line("Pass --wait to poll until the sync succeeds or fails.")
        .line(KELT_ALPHA_NOTE);
    append_kelt_env_rows(block);
    return block.str();
}

std::string detach_help_block() {
    cli::HelpBlock block;
    block.heading("Effect:")
        .line("The Vellix data source stops syncing from Kelt. The database and its")
        .line("pages stay, and their properties become editable in Vellix. The")
        .line("underlying Kelt table or SQL view is unchanged. There is no reattach.")
        .section("Confirmation:")
        .line("Requires --yes in both interactive and non-interactive environments.")
        .section("Retries:")
        .line("Detach is safe to repeat. If it fails partway, run it again to finish.")
        .line("A data source that is already detached reports `alreadyDetached`.");
    return shared::arguments::add_kelt_env(block).str();
}

// A whole number of seconds, at least 1.
ValueOrMessage<std::uint64_t> parse_timeout_seconds(std::string_view text) {
    auto number = shared::ids::parse_unsigned(text);
    // Zero parses as a number, so it is turned away here with a message naming the range
    // 1..=18446744073709551615. A failure of parse_unsigned is returned with its own message.
    if (number && number.value() == 0) {
        return ValueOrMessage<std::uint64_t>::failure("0 is not in 1..=" +
                                                      std::to_string(std::numeric_limits<std::uint64_t>::max()));
    }
    return number;
}

}  // namespace

void QueryArgs::describe(cli::Args<QueryArgs>& a) {
    a.pos(&QueryArgs::id, "id", shared::ids::parse_database_or_data_source_id_arg)
        .value_name("ID_OR_URL")
        .help("Data source ID, database ID, or Vellix URL")
        .required();
    // The default is written as text, the form a user would type.
    a.opt(&QueryArgs::limit, "limit", shared::ids::parse_limit_arg)
        .value_name("LIMIT")
        .help("Maximum number of results to return")
        .default_value("25");
    a.opt(&QueryArgs::start_cursor, "start_cursor").value_name("START_CURSOR").help("Cursor to resume pagination from");
    a.opt(&QueryArgs::sort, "sort", shared::ids::parse_sort_arg)
        .short_name('s')
        .value_name("SPEC")
        .help("Sort by `<property> [asc|desc]` (default asc). Repeat for multiple sorts; order matters");
    // The conflict is stated once, on this side, and names the other option by the string given to
    // its opt call below. The two strings have to stay the same.
    a.opt(&QueryArgs::filter, "filter")
        .free_text()
        .value_name("JSON")
        .help("Raw Vellix filter JSON passed through verbatim")
        .conflicts_with("filter_file");
    a.opt(&QueryArgs::filter_file, "filter_file", cli::non_empty_path())
        .value_name("PATH")
        .help("Path to a file containing raw Vellix filter JSON. Use `-` for stdin");
    shared::arguments::add_version_arg(a, &QueryArgs::vellix_version);
    a.flatten(&QueryArgs::output);
    a.command().after_long_help(datasources_help_block());
}

void ResolveArgs::describe(cli::Args<ResolveArgs>& a) {
    // No parser is named here, unlike for the ID of query, so this declaration puts no check of
    // its own on the form of the ID.
    a.pos(&ResolveArgs::id, "id").value_name("ID").help("Vellix database ID").required();
    shared::arguments::add_version_arg(a, &ResolveArgs::vellix_version);
    a.flatten(&ResolveArgs::output);
    a.command().after_long_help(datasources_help_block());
}

void CreateFromKeltArgs::describe(cli::Args<CreateFromKeltArgs>& a) {
    // A workspace name is accepted as well as a UUID, so no ID parser is set; one that insisted on
    // the UUID form would turn names away. The completer works from the typed word alone and
    // ignores the completion context.
    a.pos(&CreateFromKeltArgs::table_id, "table_id")
        .value_name("ID_OR_NAME")
        .help("Kelt table or SQL view UUID or stable workspace name")
        .completer([](std::string_view word, const cli::CompletionContext&) {
            return shared::kelt::complete_catalog_ids(word, std::nullopt);
        })
        .required();
    // Written as an option but required, so the command line has to name the parent page. The help
    // example shows both a bare ID and a page URL for it.
    a.opt(&CreateFromKeltArgs::parent, "parent", shared::ids::parse_page_id_arg).value_name("PAGE").required();
    a.opt(&CreateFromKeltArgs::idempotency_key, "idempotency_key")
        .value_name("KEY")
        .help("Reuse this key to retry a call that failed partway");
    shared::arguments::add_version_arg(a, &CreateFromKeltArgs::vellix_version);
    a.flatten(&CreateFromKeltArgs::output);
    a.command().after_long_help(create_from_kelt_help_block());
}

void SyncArgs::describe(cli::Args<SyncArgs>& a) {
    // Declared through the same helper as in detach, so both commands take the data source ID in
    // the same way.
    add_data_source_id_arg(a, &SyncArgs::data_source_id);
    a.flag(&SyncArgs::wait, "wait").help("Poll until the sync finishes (succeeded or failed)");
    // A time limit has a use only while polling, so it is tied to the wait flag, by the string
    // that flag is declared with. The default of 300 seconds is five minutes, and
    // parse_timeout_seconds refuses 0.
    a.opt(&SyncArgs::timeout, "timeout", parse_timeout_seconds)
        .value_name("TIMEOUT")
        .help("Maximum seconds to wait when --wait is set")
        .default_value("300")
        .requires_arg("wait");
    shared::arguments::add_version_arg(a, &SyncArgs::vellix_version);
    a.flatten(&SyncArgs::output);
    a.command().after_long_help(sync_help_block());
}

void DetachArgs::describe(cli::Args<DetachArgs>& a) {
    add_data_source_id_arg(a, &DetachArgs::data_source_id);
    // An optional flag to the parser: a command line without --yes still parses, and the field
    // carries the answer on to the code that runs the command.
    a.flag(&DetachArgs::yes, "yes").help("Confirm detaching the data source");
    shared::arguments::add_version_arg(a, &DetachArgs::vellix_version);
    a.flatten(&DetachArgs::output);
    a.command().after_long_help(detach_help_block());
}

// Each add call ties a subcommand name to the type that declares its arguments; subsets brings an
// Args type of its own from the nested namespace.
void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<QueryArgs>("query").about("Query pages in a data source");
    set.add<ResolveArgs>("resolve").about("Resolve a Vellix database ID to its data source IDs");
    // create-from-kelt, subsets, sync and detach are marked hidden; query and resolve are not, and
    // the group's help examples show just those two. The string_view constant is made a
    // std::string first so that the extra text can be joined to it with +.
    set.add<CreateFromKeltArgs>("create-from-kelt")
        .about(std::string(kCreateFromKeltAbout))
        .long_about(std::string(kCreateFromKeltAbout) + "\n\nAccepts a table or SQL view UUID or workspace name.")
        .hidden();
    set.add<subsets::Args>("subsets").about("Read each view's KELT subset and sync state (KELT alpha)").hidden();
    set.add<SyncArgs>("sync").about("Trigger or watch an KELT data source sync (KELT alpha)").hidden();
    set.add<DetachArgs>("detach").about("Detach a synced Vellix data source from KELT (KELT alpha)").hidden();
    // The group does nothing by itself, so a subcommand has to follow it.
    a.command().subcommand_required().after_long_help(datasources_help_block());
}

}  // namespace vlx::datasources
