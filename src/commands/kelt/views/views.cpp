#include "commands/kelt/views/views.h"

#include <variant>

#include "commands/kelt/catalog/catalog.h"
#include "commands/kelt/read_input.h"
#include "commands/shared/confirm/confirm.h"
#include "commands/shared/kelt/table_rows.h"
#include "status.h"
#include "util/display_text.h"
#include "util/overloaded.h"
#include "util/text_table.h"
#include "util/whitespace.h"

namespace vlx::kelt::views {

namespace {

constexpr std::string_view kDropRefusal = "Cannot confirm dropping a SQL view in a non-interactive environment.";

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

Status run_list(const ListArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(auto listed, catalog::list({"view"}, args.include_archived, args.vellix_version, context));
    VLX_TRY_ASSIGN(std::vector<CatalogItemSummary> items, listed.decoded());
    StdoutLock out;
    return print_list(out, items, args.output.mode());
}

Status run_get(const GetArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(SqlViewDetail detail, shared::kelt::get_sql_view({args.vellix_version, context}, {args.id_or_name}));
    StdoutLock out;
    return print_detail(out, detail, args.output.mode());
}

Status run_plan(const PlanArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(std::string sql, read_sql(args.sql, args.file));
    VLX_TRY_ASSIGN(SqlViewPlan plan,
                   plan_view(args.name, sql, args.title, args.description, args.vellix_version, context));
    StdoutLock out;
    return print_plan(out, plan, args.output.mode());
}

Status run_apply(const ApplyArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(std::string sql, read_sql(args.sql, args.file));
    VLX_TRY_ASSIGN(SqlViewPlan plan,
                   plan_view(args.name, sql, args.title, args.description, args.vellix_version, context));
    if (plan.breaking) {
        if (!args.yes) {
            write_stderr("Breaking SQL view change for '" + HumanText::one_line(args.name) +
                         "' (removes or retypes existing columns). Re-run with --yes to drop and recreate the view.\n");
        }
        VLX_TRY(shared::confirm::require_yes(args.yes,
                                             CliError::usage("Breaking SQL view update requires --yes confirmation")));
    }
    VLX_TRY_ASSIGN(SqlViewDetail detail,
                   shared::kelt::apply_sql_view({args.vellix_version, context},
                                                {args.name, std::move(sql), args.title, args.description, args.yes}));
    StdoutLock out;
    return print_detail(out, detail, args.output.mode());
}

Status run_delete(const DeleteArgs& args, const CommandContext& context) {
    bool can_ask = is_interactive();
    VLX_TRY_ASSIGN(bool confirmed, confirm_drop(args.yes, can_ask, kDropRefusal, args.id_or_name));
    if (!confirmed) return {};
    VLX_TRY_ASSIGN(SqlViewSummary view,
                   shared::kelt::delete_sql_view({args.vellix_version, context}, {args.id_or_name}));
    StdoutLock out;
    return print_dropped(out, view, args.output.mode());
}

}  // namespace

Status run(const Args& command, const CommandContext& context) {
    return std::visit(Overloaded{
                          [&](const ListArgs& args) { return run_list(args, context); },
                          [&](const GetArgs& args) { return run_get(args, context); },
                          [&](const PlanArgs& args) { return run_plan(args, context); },
                          [&](const ApplyArgs& args) { return run_apply(args, context); },
                          [&](const DeleteArgs& args) { return run_delete(args, context); },
                      },
                      command.command);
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

Result<bool> confirm_drop(bool yes, bool can_ask, std::string_view refusal, std::string_view id_or_name) {
    CliError refused = CliError::usage(std::string(refusal)).with_hint("Pass --yes to confirm.");
    return shared::confirm::ask_or_require_yes(yes, can_ask, std::move(refused), [&]() -> Result<bool> {
        VLX_TRY(styled_stderr().write_all("Drop SQL view " + HumanText::one_line(id_or_name) + "? [y/N] "));
        auto line = read_stdin_line();
        if (!line) return CliError::io("Failed to read confirmation", line.error().cause());
        std::string answer(line.value() ? trim_unicode_whitespace(*line.value()) : std::string_view());
        for (char& c : answer) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (answer == "y" || answer == "yes") return true;
        print_warning("Aborted.");
        return false;
    });
}

Status print_list(StdoutLock& out, std::span<const CatalogItemSummary> items, OutputMode mode) {
    if (mode == OutputMode::Json) {
        return write_json(out, std::vector<CatalogItemSummary>(items.begin(), items.end()),
                          "Failed to serialize Kelt SQL views");
    }
    if (mode == OutputMode::Human && items.empty()) return out.write_all("No Kelt SQL views found.\n");
    shared::kelt::Rows rows;
    shared::kelt::sql_view_list_rows(items, rows);
    return shared::kelt::print_table(out, {"NAME", "PHYSICAL", "STATUS", "GEN", "ID"}, rows, mode);
}

std::string render_plan(const SqlViewPlan& plan, OutputMode mode) {
    std::string out;
    if (mode == OutputMode::Plain) {
        std::string cells[] = {plan.action, plan.name, std::string(bool_text(plan.has_vlx_id)),
                               std::string(bool_text(plan.breaking))};
        append_plain_line(out, cells);
        plain_column_lines(out, plan.columns);
        return out;
    }
    label_line(out, "Action", plan.action);
    label_line(out, "Name", plan.name);
    label_line(out, "Has _vlx_id", bool_text(plan.has_vlx_id));
    label_line(out, "Breaking", bool_text(plan.breaking));
    for (const std::string& warning : plan.warnings) label_line(out, "Warning", warning);
    human_columns_table(out, plan.columns);
    return out;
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
    out += safe_display_text(detail.physical_sql, "\n\t");
    out += '\n';
    human_columns_table(out, detail.columns);
    return out;
}

std::string render_dropped(const SqlViewSummary& view, OutputMode mode) {
    std::string out;
    if (mode == OutputMode::Plain) {
        std::string cells[] = {view.id, view.name, view.status};
        append_plain_line(out, cells);
        return out;
    }
    return "Dropped SQL view '" + safe_display_text(view.name) + "' (" + safe_display_text(view.physical_name) + ")\n";
}

Status print_plan(StdoutLock& out, const SqlViewPlan& plan, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, plan, "Failed to serialize Kelt SQL view plan");
    return shared::kelt::write_rendered(out, render_plan(plan, mode), mode);
}

Status print_detail(StdoutLock& out, const SqlViewDetail& detail, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, detail, "Failed to serialize Kelt SQL view");
    return shared::kelt::write_rendered(out, render_detail(detail, mode), mode);
}

Status print_dropped(StdoutLock& out, const SqlViewSummary& view, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, view, "Failed to serialize deleted view");
    return shared::kelt::write_rendered(out, render_dropped(view, mode), mode);
}

}  // namespace vlx::kelt::views
