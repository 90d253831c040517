/*
 * Adds a column: run_create checks the arguments, builds the input, sends it and reports the new
 * column. validate_create_args has to pass before add_input is used, because add_input copies the
 * type, the collection and the options without asking whether they fit together. A failed check
 * returns before the request is sent.
 */
#include "commands/kelt/columns/create.h"

#include <string>
#include <unordered_set>

#include "commands/kelt/columns/columns.h"
#include "util/whitespace.h"

namespace vlx::kelt::columns {

Status run_create(const CreateArgs& args, const PublicApiClient& client) {
    // run makes the same checks before it opens a session; this call covers callers that enter
    // through run_with_client with a client of their own.
    VLX_TRY(validate_create_args(args));
    OutputMode mode = args.output.mode();
    Result<MutationColumn> column = shared::kelt::add_column(client, add_input(args));
    if (!column) return add_outcome_unknown_hint(std::move(column).error(), args.table_id);
    return finish_mutation(*column, mode, "Column created: ");
}

Status validate_create_args(const CreateArgs& args) {
    bool relation = args.column_type == ColumnType::Relation || args.column_type == ColumnType::ArrayRelation;
    if (relation && !args.related_collection_id)
        return CliError::usage("Relation columns require --related-collection-id.");
    if (!relation && args.related_collection_id) {
        return CliError::usage("--related-collection-id requires --type relation or --type array-relation.");
    }
    // Trimmed here only for the test. add_input trims again for the value it sends, so a name of "
    // status " passes and goes out as "status".
    if (trim_unicode_whitespace(args.name).empty()) return CliError::api("Column name cannot be empty.");
    if (trim_unicode_whitespace(args.title).empty()) return CliError::api("Column title cannot be empty.");
    bool select = args.column_type == ColumnType::Select || args.column_type == ColumnType::MultiSelect;
    if (!args.options.empty() && !select)
        return CliError::api("--option requires --type select or --type multi-select.");
    std::unordered_set<std::string> names;
    for (const auto& option : args.options) {
        // insert gives false in `second` when the name is already in the set: for a, b, a the
        // third option fails. The comparison is exact, so a and A count as different names.
        if (!names.insert(option.name).second) return CliError::api("Select option names must be unique.");
    }
    return {};
}

NewColumnInput add_input(const CreateArgs& args) {
    NewColumnInput input;
    input.table_id = args.table_id;
    input.name = std::string(trim_unicode_whitespace(args.name));
    input.title = std::string(trim_unicode_whitespace(args.title));
    input.column_type = args.column_type;
    input.mutability = args.mutability;
    // Once the checks have passed, a collection is present exactly when the type is one of the two
    // relation types, so other columns keep the default config.
    if (args.related_collection_id)
        input.config = ColumnConfig{ConfigEntityType::Collection, args.related_collection_id};
    for (const auto& option : args.options) input.select_options.push_back({option.name, option.title, std::nullopt});
    return input;
}

}  // namespace vlx::kelt::columns
