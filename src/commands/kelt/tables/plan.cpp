/*
 * Reads a table declaration, asks the service for the matching plan and prints it. JSON output
 * goes straight to write_json, while the human and plain forms share write_plan, which hands
 * finished pieces of text to a `put` callback. print_plan supplies a callback that writes to
 * standard output and render_plan one that gathers a string, so both produce the same text.
 */
#include "commands/kelt/tables/plan.h"

#include <functional>
#include <string>
#include <string_view>

#include "commands/kelt/declaration.h"
#include "commands/shared/kelt/table_rows.h"
#include "util/text_table.h"

namespace vlx::kelt::tables {

namespace {

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

Status run_plan(const PlanArgs& args, const PublicApiClient& client) {
    // A declaration that can't be read ends the command here, before the service is called.
    VLX_TRY_ASSIGN(TableDeclaration declaration, read_table_declaration(args.file));
    VLX_TRY_ASSIGN(TablePlanResponse plan, shared::kelt::plan_table(client, {declaration.table}));
    // Taken only once the response has arrived, so standard output isn't held locked during the
    // request.
    StdoutLock out;
    return print_plan(out, plan, args.output.mode());
}

namespace {

// The plan for people or as its plain line, in pieces: each section's table is measured, then
// written a row at a time.
Status write_plan(const TablePlanResponse& plan, OutputMode mode, const std::function<Status(std::string_view)>& put) {
    std::string out;
    if (mode == OutputMode::Plain) {
        // Scripts rely on position: action, then "true" or "false", then the plan fingerprint. The
        // current fingerprint and the individual changes appear only in the human form.
        std::string line[] = {plan.action, std::string(bool_text(plan.destructive)), plan.plan_fingerprint};
        append_plain_line(out, line);
        return put(out);
    }
    // "Current fingerprint" is the longest label with 19 characters, so a width of 21 leaves two
    // blanks before its value; the four labels and "Changes" must share the width to line up.
    append_label_line(out, "Action", 21, plan.action);
    append_label_line(out, "Destructive", 21, bool_text(plan.destructive));
    append_label_line(out, "Current fingerprint", 21, plan.current_fingerprint);
    append_label_line(out, "Plan fingerprint", 21, plan.plan_fingerprint);
    if (plan.no_changes()) {
        append_label_line(out, "Changes", 21, "none");
        return put(out);
    }
    // The summary goes out before the sections below decode their rows, so a change that fails to
    // decode can end the command after this part is already printed.
    VLX_TRY(put(out));
    // Each change is decoded from the plan's text as its row is needed.
    auto section = [&put]<class T>(std::string_view title, const shared::kelt::Headers& headers,
                                   const json::RawList<T>& changes, shared::kelt::Row (*row)(const T&)) -> Status {
        // An empty list leaves out its title as well.
        if (changes.empty()) return {};
        VLX_TRY(put("\n" + std::string(title) + "\n"));
        return shared::kelt::write_table_rows(headers, changes.size(), shared::kelt::rows_of(changes, row),
                                              OutputMode::Human, put);
    };
    // The title is one optional change and not a list, so it becomes a one-row table instead of
    // going through `section`.
    if (plan.table_title_change) {
        const auto& c = *plan.table_title_change;
        VLX_TRY(
            put("\nTable title\n" + shared::kelt::render_table({"CHANGE", "CURRENT", "DESIRED"},
                                                               {{c.action, c.current, c.desired}}, OutputMode::Human)));
    }
    VLX_TRY(section("Columns", {"CHANGE", "CURRENT", "DESIRED"}, plan.changes, &shared::kelt::plan_column_change_row));
    VLX_TRY(section("Select options", {"CHANGE", "COLUMN", "CURRENT", "DESIRED"}, plan.select_option_changes,
                    &shared::kelt::plan_select_option_change_row));
    return section("Unique constraints", {"CHANGE", "COLUMNS"}, plan.unique_constraint_changes,
                   &shared::kelt::unique_constraint_change_row);
}

}  // namespace

// Json isn't told apart here: write_plan tests only for Plain, so it gives the human text.
std::string render_plan(const TablePlanResponse& plan, OutputMode mode) {
    return shared::kelt::collected([&](const shared::kelt::TextSink& put) { return write_plan(plan, mode, put); });
}

Status print_plan(StdoutLock& out, const TablePlanResponse& plan, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, plan, "Failed to serialize Kelt table plan");
    return write_plan(plan, mode, [&out, mode](std::string_view piece) {
        if (mode == OutputMode::Plain) return out.write_exact(Exact::PlainLines, piece);
        return out.write_all(piece);
    });
}

}  // namespace vlx::kelt::tables
