#include "commands/kelt/views/views.h"

#include "commands/kelt/read_input.h"
#include "commands/kelt/views/apply.h"
#include "commands/kelt/views/delete.h"
#include "commands/kelt/views/get.h"
#include "commands/kelt/views/list.h"
#include "commands/kelt/views/plan.h"
#include "commands/shared/kelt/table_rows.h"
#include "util/display_text.h"
#include "util/overloaded.h"
#include "util/text_table.h"
#include "util/whitespace.h"

namespace vlx::kelt::views {

void label_line(std::string& out, std::string_view label, std::string_view value) {
    append_label_line(out, label, 13, value);
}

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

void plain_column_lines(std::string& out, std::span<const SqlViewColumn> columns) {
    for (const SqlViewColumn& c : columns) {
        std::string cells[] = {"column", c.name, c.pg_type, c.kelt_type};
        append_plain_line(out, cells);
    }
}

void human_columns_table(std::string& out, std::span<const SqlViewColumn> columns) {
    if (columns.empty()) return;
    shared::kelt::Rows rows;
    shared::kelt::sql_view_column_rows(columns, rows);
    out += '\n';
    out += shared::kelt::render_table({"COLUMN", "PG TYPE", "KELT TYPE"}, rows, OutputMode::Human);
}

Status run(const Args& command, const CommandContext& context) {
    return command.command.visit(Overloaded{
        [&](const ListArgs& args) { return run_list(args, context); },
        [&](const GetArgs& args) { return run_get(args, context); },
        [&](const PlanArgs& args) { return run_plan(args, context); },
        [&](const ApplyArgs& args) { return run_apply(args, context); },
        [&](const DeleteArgs& args) { return run_delete(args, context); },
    });
}

Result<std::string> read_sql(const std::optional<std::string>& sql, const std::optional<std::filesystem::path>& file) {
    std::string text;
    if (sql) {
        text = *sql;
    } else if (file) {
        if (*file == "-") {
            auto read = read_all_stdin();
            if (!read) return CliError::io("Failed to read SQL from standard input", read.error().cause());
            text = std::move(read).value();
        } else {
            auto read = read_text_file(*file);
            if (!read) {
                std::string reason = read.error().cause() ? read.error().cause()->text : read.error().message();
                return CliError::usage("Failed to read SQL file " + file->string() + ": " + reason);
            }
            text = std::move(read).value();
        }
    } else {
        return CliError::usage("Provide view SQL via --sql or --file");
    }
    if (trim_unicode_whitespace(text).empty()) return CliError::usage("View SQL must not be empty");
    return text;
}

Result<SqlViewPlan> plan_view(const std::string& name, const std::string& sql, const std::optional<std::string>& title,
                              const std::optional<std::string>& description,
                              const std::optional<std::string>& vellix_version, const CommandContext& context) {
    return shared::kelt::plan_sql_view({vellix_version, context}, {name, sql, title, description, false});
}

std::string render_detail(const SqlViewDetail& detail, OutputMode mode) {
    std::string out;
    if (mode == OutputMode::Plain) {
        std::string cells[] = {detail.id, detail.name, detail.physical_name, detail.status,
                               std::to_string(detail.generation)};
        append_plain_line(out, cells);
        plain_column_lines(out, detail.columns);
        return out;
    }
    label_line(out, "ID", detail.id);
    label_line(out, "Name", detail.name);
    label_line(out, "Title", detail.title);
    label_line(out, "Physical", detail.physical_name);
    label_line(out, "Status", detail.status);
    label_line(out, "Generation", std::to_string(detail.generation));
    if (detail.has_vlx_id) label_line(out, "Has _vlx_id", bool_text(*detail.has_vlx_id));
    out += "\nSQL:\n";
    out += safe_display_text(detail.physical_sql, KeptControls::LineFeedAndTab);
    out += '\n';
    human_columns_table(out, detail.columns);
    return out;
}

Status print_detail(StdoutLock& out, const SqlViewDetail& detail, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, detail, "Failed to serialize Kelt SQL view");
    return shared::kelt::write_rendered(out, render_detail(detail, mode), mode);
}

}  // namespace vlx::kelt::views
