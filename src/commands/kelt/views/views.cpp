/*
 * Routes a parsed views subcommand to its runner and holds the steps the runners share: reading
 * the SQL, asking for a plan and writing a view's details. The text writers fill a string or pass
 * pieces to a TextSink, so one writer serves both a whole string and standard output. An error
 * from a sink or from decoding a column ends the writing, and pieces already sent stay sent.
 */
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
    // One width for the plan and detail texts keeps their layout alike; "Has _vlx_id", their
    // longest label, takes 11 of the 13.
    append_label_line(out, label, 13, value);
}

// Both results are literals, so the view stays valid for as long as the caller keeps it.
std::string_view bool_text(bool value) { return value ? "true" : "false"; }

Status write_plain_column_lines(const json::RawList<SqlViewColumn>& columns, const TextSink& sink) {
    return write_lines_to(
        columns.size(),
        [&columns](std::string& out, std::size_t i) -> Status {
            VLX_TRY_ASSIGN(SqlViewColumn c, columns.at(i));
            // The leading "column" tells these lines from the first plain line, which starts with
            // the plan's action or the view's ID.
            std::string cells[] = {"column", c.name, c.pg_type, c.kelt_type};
            append_plain_line(out, cells);
            return {};
        },
        sink);
}

Status write_human_columns_table(const json::RawList<SqlViewColumn>& columns, const TextSink& sink) {
    if (columns.empty()) return {};
    // The blank line sets the table off from the text already sent. It comes after the empty
    // check, or a view without columns would end in a stray blank line.
    VLX_TRY(sink("\n"));
    return shared::kelt::write_table_rows(
        {"COLUMN", "PG TYPE", "KELT TYPE"}, columns.size(),
        [&columns](std::size_t i) -> Result<shared::kelt::Row> {
            VLX_TRY_ASSIGN(SqlViewColumn c, columns.at(i));
            return shared::kelt::sql_view_column_row(c);
        },
        OutputMode::Human, sink);
}

TextSink stdout_sink(StdoutLock& out, OutputMode mode) {
    // The lock is held by reference, so the sink must not outlive it.
    return [&out, mode](std::string_view piece) -> Status {
        if (mode == OutputMode::Plain) return out.write_exact(Exact::PlainLines, piece);
        return out.write_all(piece);
    };
}

Status run(const Args& command, const CommandContext& context) {
    // One lambda for each subcommand type; a new subcommand needs its own here.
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
    // Presence decides, not content: an empty --sql is refused below and does not fall through to
    // --file.
    if (sql) {
        text = *sql;
    } else if (file) {
        // Only the exact path "-" means standard input; a file of that name can be given as "./-".
        if (*file == "-") {
            auto read = read_all_stdin();
            if (!read) return CliError::io("Failed to read SQL from standard input", read.error().cause());
            text = std::move(read).value();
        } else {
            auto read = read_text_file(*file);
            if (!read) {
                // The underlying cause is preferred, since the message built here already says
                // that reading the file failed; without a cause the error's own message is used.
                std::string reason = read.error().cause() ? read.error().cause()->text : read.error().message();
                return CliError::usage("Failed to read SQL file " + file->string() + ": " + reason);
            }
            text = std::move(read).value();
        }
    } else {
        return CliError::usage("Provide view SQL via --sql or --file");
    }
    // Trimming serves only this test: "  \n" is refused, while " SELECT 1\n" is returned with its
    // space and line feed.
    if (trim_unicode_whitespace(text).empty()) return CliError::usage("View SQL must not be empty");
    return text;
}

Result<SqlViewPlan> plan_view(const std::string& name, const std::string& sql, const std::optional<std::string>& title,
                              const std::optional<std::string>& description,
                              const std::optional<std::string>& vellix_version, const CommandContext& context) {
    return shared::kelt::plan_sql_view({vellix_version, context}, {name, sql, title, description, false});
}

std::string render_detail(const SqlViewDetail& detail, OutputMode mode) {
    return shared::kelt::collected([&](const TextSink& sink) { return write_detail(detail, mode, sink); });
}

Status write_detail(const SqlViewDetail& detail, OutputMode mode, const TextSink& sink) {
    std::string out;
    if (mode == OutputMode::Plain) {
        // Five cells by position; the title, the _vlx_id state and the SQL are not part of the
        // plain form.
        std::string cells[] = {detail.id, detail.name, detail.physical_name, detail.status,
                               std::to_string(detail.generation)};
        append_plain_line(out, cells);
        VLX_TRY(sink(out));
        return write_plain_column_lines(detail.columns, sink);
    }
    label_line(out, "ID", detail.id);
    label_line(out, "Name", detail.name);
    label_line(out, "Title", detail.title);
    label_line(out, "Physical", detail.physical_name);
    label_line(out, "Status", detail.status);
    label_line(out, "Generation", std::to_string(detail.generation));
    // This tests whether the value is there, not whether it is true: a known false prints "false",
    // an absent one prints no line.
    if (detail.has_vlx_id) label_line(out, "Has _vlx_id", bool_text(*detail.has_vlx_id));
    out += "\nSQL:\n";
    // Line feeds and tabs are kept so that the SQL shows with its own line breaks and indentation.
    out += safe_display_text(detail.physical_sql, KeptControls::LineFeedAndTab);
    out += '\n';
    VLX_TRY(sink(out));
    return write_human_columns_table(detail.columns, sink);
}

Status print_detail(StdoutLock& out, const SqlViewDetail& detail, OutputMode mode) {
    // As in print_plan, Json has to leave before write_detail, which knows only Plain and the
    // human text.
    if (mode == OutputMode::Json) return write_json(out, detail, "Failed to serialize Kelt SQL view");
    return write_detail(detail, mode, stdout_sink(out, mode));
}

}  // namespace vlx::kelt::views
