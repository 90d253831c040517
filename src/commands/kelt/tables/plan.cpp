#include "commands/kelt/tables/plan.h"

#include <string>

#include "commands/kelt/declaration.h"
#include "commands/shared/kelt/table_rows.h"
#include "util/text_table.h"

namespace vlx::kelt::tables {

namespace {

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

Status run_plan(const PlanArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(TableDeclaration declaration, read_table_declaration(args.file));
    VLX_TRY_ASSIGN(TablePlanResponse plan, shared::kelt::plan_table(client, {declaration.table}));
    StdoutLock out;
    return print_plan(out, plan, args.output.mode());
}

std::string render_plan(const TablePlanResponse& plan, OutputMode mode) {
    std::string out;
    if (mode == OutputMode::Plain) {
        std::string line[] = {plan.action, std::string(bool_text(plan.destructive)), plan.plan_fingerprint};
        append_plain_line(out, line);
        return out;
    }
    append_label_line(out, "Action", 21, plan.action);
    append_label_line(out, "Destructive", 21, bool_text(plan.destructive));
    append_label_line(out, "Current fingerprint", 21, plan.current_fingerprint);
    append_label_line(out, "Plan fingerprint", 21, plan.plan_fingerprint);
    if (plan.no_changes()) {
        append_label_line(out, "Changes", 21, "none");
        return out;
    }
    auto section = [&out](std::string_view title, const shared::kelt::Headers& headers,
                          const shared::kelt::Rows& rows) {
        out += '\n';
        out += title;
        out += '\n';
        out += shared::kelt::render_table(headers, rows, OutputMode::Human);
    };
    if (plan.table_title_change) {
        const auto& c = *plan.table_title_change;
        section("Table title", {"CHANGE", "CURRENT", "DESIRED"}, {{c.action, c.current, c.desired}});
    }
    if (!plan.changes.empty()) {
        shared::kelt::Rows rows;
        shared::kelt::plan_column_change_rows(plan.changes, rows);
        section("Columns", {"CHANGE", "CURRENT", "DESIRED"}, rows);
    }
    if (!plan.select_option_changes.empty()) {
        shared::kelt::Rows rows;
        shared::kelt::plan_select_option_change_rows(plan.select_option_changes, rows);
        section("Select options", {"CHANGE", "COLUMN", "CURRENT", "DESIRED"}, rows);
    }
    if (!plan.unique_constraint_changes.empty()) {
        shared::kelt::Rows rows;
        shared::kelt::unique_constraint_change_rows(plan.unique_constraint_changes, rows);
        section("Unique constraints", {"CHANGE", "COLUMNS"}, rows);
    }
    return out;
}

Status print_plan(StdoutLock& out, const TablePlanResponse& plan, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, plan, "Failed to serialize Kelt table plan");
    return shared::kelt::write_rendered(out, render_plan(plan, mode), mode);
}

}  // namespace vlx::kelt::tables
