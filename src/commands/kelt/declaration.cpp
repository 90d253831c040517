/*
 * Reads a table declaration from a file or from text and checks the config of its columns.
 * read_table_declaration loads the file and passes the text to parse_table_declaration, which
 * decodes the JSON and runs check_column on the columns in order. The first failure ends the work,
 * so a declaration that is returned has passed for each column.
 */
#include "commands/kelt/declaration.h"

#include "commands/kelt/read_input.h"
#include "commands/shared/ids/ids.h"
#include "util/whitespace.h"

namespace vlx::kelt {

namespace {

constexpr std::string_view kNilUuid = "00000000-0000-0000-0000-000000000000";

bool is_relation(ColumnType type) { return type == ColumnType::Relation || type == ColumnType::ArrayRelation; }

// Changes the column in place: on success, a relation column's config.id holds the normalized ID.
// Other types must have an empty config and are left as they are.
Status check_column(DesiredColumn& column) {
    const std::string& n = column.name;
    if (!is_relation(column.type)) {
        if (!column.config.empty()) {
            return CliError::usage("Column '" + n +
                                   "' has relation config, but its type is not relation or array_relation.");
        }
        return {};
    }
    // The ID's presence is tested before it is read, so the order of these conditions matters.
    if (column.config.entity_type != ConfigEntityType::Collection || !column.config.id ||
        trim_unicode_whitespace(*column.config.id).empty()) {
        return CliError::usage("Column '" + n + "' requires config with entity_type 'collection' and a non-empty id.");
    }
    auto normalized = shared::ids::normalize_id(*column.config.id);
    // Comparing after normalizing also catches other spellings that normalize to the nil UUID.
    if (!normalized || *normalized == kNilUuid) {
        return CliError::usage("Column '" + n + "' config: Invalid collection ID `" + *column.config.id +
                               "`. Expected a non-nil UUID.");
    }
    // Stored only now, because the error above quotes the ID as it was written.
    column.config.id = std::move(normalized);
    return {};
}

}  // namespace

// `shown_path` is used only in the parse error; no file is opened here.
Result<TableDeclaration> parse_table_declaration(std::string_view text, std::string_view shown_path) {
    auto declaration = json::deserialize<TableDeclaration>(text);
    if (!declaration) {
        return CliError::json("Failed to parse table declaration " + std::string(shown_path),
                              make_cause(declaration.error().message()));
    }
    for (DesiredColumn& column : declaration->table.schema.columns) VLX_TRY(check_column(column));
    return declaration;
}

Result<TableDeclaration> read_table_declaration(const std::filesystem::path& path) {
    auto text = read_text_file(path);
    if (!text) return CliError::io("Failed to read table declaration " + path.string(), text.error().cause());
    return parse_table_declaration(*text, path.string());
}

}  // namespace vlx::kelt
