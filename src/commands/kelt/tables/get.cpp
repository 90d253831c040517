/*
 * Fetches one table's schema, records the collections its columns relate to, and prints the schema
 * as JSON, plain lines or aligned tables. Columns, options and constraints stay as raw text and
 * are decoded one at a time, so decoding can fail partway through the output. The text forms share
 * write_schema, which hands its pieces to a callback: print_schema sends them to standard output,
 * render_schema gathers them into a string.
 */
#include "commands/kelt/tables/get.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/shared/kelt/caches.h"
#include "commands/shared/kelt/table_rows.h"
#include "util/text_table.h"

namespace vlx::kelt::tables {

namespace {

template <class E>
std::string name(E value) {
    // Makes an owning string, so that enum names can sit beside the other std::string fields of a
    // line.
    return std::string(json::name_of(value));
}

}  // namespace

Status run_get(const TableArgs& args, const PublicApiClient& client, const std::optional<std::string>& workspace,
               Environment environment) {
    VLX_TRY_ASSIGN(TableSchemaResponse schema, shared::kelt::get_table_schema(client, {args.table_id}));
    // Runs before printing and returns nothing to check, so the schema is printed whatever the
    // cache step does.
    if (workspace) record_schema_related_collections(environment, *workspace, schema.columns);
    StdoutLock out;
    return print_schema(out, schema, args.output.mode());
}

void record_schema_related_collections(Environment environment, std::string_view workspace_id,
                                       const json::RawList<SchemaColumn>& columns) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // A column that fails to decode is skipped here, as is one without a collection ID; the
        // Plain printing path returns the same decoding error instead.
        Result<SchemaColumn> column = columns.at(i);
        // The ID can be moved out because at() gave a decoded column local to this pass. Repeated
        // IDs are passed on as they come.
        if (column && column->config.id) ids.push_back(std::move(*column->config.id));
    }
    shared::kelt::record_related_collections(environment, workspace_id, ids);
}

namespace {

// Text handed on in pieces of some 64 KiB of whole lines.
class Pieces {
public:
    // Keeps a reference to the callback, not a copy, so the function must outlive this object.
    explicit Pieces(const std::function<Status(std::string_view)>& put) : put_(put) {}
    std::string& text() { return text_; }
    // Hands the text on once it is long enough.
    Status line_done() { return text_.size() < kPiece ? Status{} : flush(); }
    // Must be called once more after the last line, as line_done leaves a shorter remainder in the
    // buffer. Empty text makes no call to the callback.
    Status flush() {
        if (text_.empty()) return {};
        Status written = put_(text_);
        // Cleared even when the write failed, so a later flush does not send the same text twice.
        text_.clear();
        return written;
    }

private:
    // A threshold, not a cap: the size is tested after a whole line is added, so 65,500 bytes
    // followed by a 200-byte line go out as one piece of 65,700.
    static constexpr std::size_t kPiece = 64 * 1024;
    const std::function<Status(std::string_view)>& put_;
    std::string text_;
};

// The schema for people or as plain lines, in pieces: each column and option decoded from the
// schema's text as its line is written, each table measured first, then written a row at a time.
Status write_schema(const TableSchemaResponse& schema, OutputMode mode,
                    const std::function<Status(std::string_view)>& put) {
    const SchemaTable& t = schema.table;
    Pieces out(put);
    if (mode == OutputMode::Plain) {
        // The first field of each plain line names its kind, which lets a reader tell table,
        // column, option and constraint lines apart.
        std::string table[] = {"table", t.id, t.name, t.title, t.physical_name, name(t.status)};
        append_plain_line(out.text(), table);
        for (std::size_t i = 0; i < schema.columns.size(); ++i) {
            VLX_TRY_ASSIGN(SchemaColumn c, schema.columns.at(i));
            // A column without a related collection still gets an empty last field, so each column
            // line has nine fields.
            std::string column[] = {"column",
                                    c.id,
                                    c.name,
                                    c.title,
                                    c.physical_name,
                                    name(c.type),
                                    name(c.status),
                                    name(c.mutability),
                                    c.config.id.value_or("")};
            append_plain_line(out.text(), column);
            VLX_TRY(out.line_done());
            for (std::size_t j = 0; j < c.select_options.size(); ++j) {
                VLX_TRY_ASSIGN(SelectOption o, c.select_options.at(j));
                // Options follow their own column and repeat its ID, so an option line can be
                // matched to its column without relying on order.
                std::string option[] = {"option", c.id, o.id, o.name, o.title, o.color};
                append_plain_line(out.text(), option);
                VLX_TRY(out.line_done());
            }
        }
        for (std::size_t i = 0; i < schema.unique_constraints.size(); ++i) {
            VLX_TRY_ASSIGN(UniqueConstraint u, schema.unique_constraints.at(i));
            // The column IDs share one field: c1 and c2 become "c1,c2".
            std::string constraint[] = {"unique_constraint", u.id, name(u.status),
                                        shared::kelt::join(u.column_ids, ",")};
            append_plain_line(out.text(), constraint);
            VLX_TRY(out.line_done());
        }
        // Sends the remainder that never reached the threshold; for a small schema that is the
        // whole output.
        return out.flush();
    }
    // The five labels share width 15, which leaves room after the longest, "Physical name", at 13
    // characters.
    append_label_line(out.text(), "ID", 15, t.id);
    append_label_line(out.text(), "Name", 15, t.name);
    append_label_line(out.text(), "Title", 15, t.title);
    append_label_line(out.text(), "Physical name", 15, t.physical_name);
    append_label_line(out.text(), "Status", 15, name(t.status));
    out.text() += '\n';
    // The tables below write straight to the callback and bypass this buffer, so the header must
    // leave it first or it would never be written.
    VLX_TRY(out.flush());
    VLX_TRY(shared::kelt::write_table_rows(
        {"COLUMN ID", "NAME", "TITLE", "PHYSICAL", "TYPE", "MUTABILITY", "STATUS", "RELATED COLLECTION"},
        schema.columns.size(), shared::kelt::rows_of(schema.columns, &shared::kelt::schema_column_row),
        OutputMode::Human, put));
    // Without constraints the report ends after the columns, with no blank line or empty table.
    if (schema.unique_constraints.empty()) return {};
    VLX_TRY(put("\n"));
    return shared::kelt::write_table_rows(
        {"CONSTRAINT ID", "STATUS", "COLUMN IDS"}, schema.unique_constraints.size(),
        shared::kelt::rows_of(schema.unique_constraints, &shared::kelt::unique_constraint_row), OutputMode::Human, put);
}

}  // namespace

std::string render_schema(const TableSchemaResponse& schema, OutputMode mode) {
    // Any mode other than Plain gets the Human layout, so Json has to be handled before this
    // point, as print_schema does.
    return shared::kelt::collected([&](const shared::kelt::TextSink& put) { return write_schema(schema, mode, put); });
}

Status print_schema(StdoutLock& out, const TableSchemaResponse& schema, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, schema, "Failed to serialize Kelt schema");
    return write_schema(schema, mode, [&out, mode](std::string_view piece) {
        // Pieces breaks only after a finished line, so each plain write here consists of whole
        // lines.
        if (mode == OutputMode::Plain) return out.write_exact(Exact::PlainLines, piece);
        return out.write_all(piece);
    });
}

}  // namespace vlx::kelt::tables
