#include "commands/kelt/tables/get.h"

#include <string>
#include <vector>

#include "commands/shared/kelt/caches.h"
#include "commands/shared/kelt/table_rows.h"
#include "util/text_table.h"

namespace vlx::kelt::tables {

namespace {

template <class E>
std::string name(E value) {
    return std::string(json::name_of(value));
}

}  // namespace

Status run_get(const TableArgs& args, const PublicApiClient& client, const std::optional<std::string>& workspace,
               Environment environment) {
    VLX_TRY_ASSIGN(TableSchemaResponse schema, shared::kelt::get_table_schema(client, {args.table_id}));
    if (workspace) record_schema_related_collections(environment, *workspace, schema.columns);
    StdoutLock out;
    return print_schema(out, schema, args.output.mode());
}

void record_schema_related_collections(Environment environment, std::string_view workspace_id,
                                       std::span<const SchemaColumn> columns) {
    std::vector<std::string> ids;
    for (const SchemaColumn& column : columns) {
        if (column.config.id) ids.push_back(*column.config.id);
    }
    shared::kelt::record_related_collections(environment, workspace_id, ids);
}

std::string render_schema(const TableSchemaResponse& schema, OutputMode mode) {
    std::string out;
    const SchemaTable& t = schema.table;
    if (mode == OutputMode::Plain) {
        std::string table[] = {"table", t.id, t.name, t.title, t.physical_name, name(t.status)};
        append_plain_line(out, table);
        for (const SchemaColumn& c : schema.columns) {
            std::string column[] = {"column",
                                    c.id,
                                    c.name,
                                    c.title,
                                    c.physical_name,
                                    name(c.type),
                                    name(c.status),
                                    name(c.mutability),
                                    c.config.id.value_or("")};
            append_plain_line(out, column);
            for (const SelectOption& o : c.select_options) {
                std::string option[] = {"option", c.id, o.id, o.name, o.title, o.color};
                append_plain_line(out, option);
            }
        }
        for (const UniqueConstraint& u : schema.unique_constraints) {
            std::string constraint[] = {"unique_constraint", u.id, name(u.status),
                                        shared::kelt::join(u.column_ids, ",")};
            append_plain_line(out, constraint);
        }
        return out;
    }
    append_label_line(out, "ID", 15, t.id);
    append_label_line(out, "Name", 15, t.name);
    append_label_line(out, "Title", 15, t.title);
    append_label_line(out, "Physical name", 15, t.physical_name);
    append_label_line(out, "Status", 15, name(t.status));
    shared::kelt::Rows columns;
    shared::kelt::schema_column_rows(schema.columns, columns);
    out += '\n';
    out += shared::kelt::render_table(
        {"COLUMN ID", "NAME", "TITLE", "PHYSICAL", "TYPE", "MUTABILITY", "STATUS", "RELATED COLLECTION"}, columns,
        OutputMode::Human);
    if (!schema.unique_constraints.empty()) {
        shared::kelt::Rows constraints;
        shared::kelt::unique_constraint_rows(schema.unique_constraints, constraints);
        out += '\n';
        out += shared::kelt::render_table({"CONSTRAINT ID", "STATUS", "COLUMN IDS"}, constraints, OutputMode::Human);
    }
    return out;
}

Status print_schema(StdoutLock& out, const TableSchemaResponse& schema, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, schema, "Failed to serialize Kelt schema");
    return shared::kelt::write_rendered(out, render_schema(schema, mode), mode);
}

}  // namespace vlx::kelt::tables
