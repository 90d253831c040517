/*
 * Plans a SQL view and shows the result as JSON, plain lines or labelled text. run_plan reads the
 * SQL, gets the plan and only then takes standard output, so a failure in either step prints
 * nothing here. render_plan and print_plan share write_plan and differ only in the sink they give
 * it.
 */
#include "commands/kelt/views/plan.h"

#include <string>

#include "commands/kelt/views/views.h"
#include "commands/shared/kelt/table_rows.h"
#include "util/text_table.h"

namespace vlx::kelt::views {

Status run_plan(const PlanArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(std::string sql, read_sql(args.sql, args.file));
    VLX_TRY_ASSIGN(SqlViewPlan plan,
                   plan_view(args.name, sql, args.title, args.description, args.vellix_version, context));
    StdoutLock out;
    return print_plan(out, plan, args.output.mode());
}

std::string render_plan(const SqlViewPlan& plan, OutputMode mode) {
    return shared::kelt::collected([&](const TextSink& sink) { return write_plan(plan, mode, sink); });
}

Status write_plan(const SqlViewPlan& plan, OutputMode mode, const TextSink& sink) {
    std::string out;
    if (mode == OutputMode::Plain) {
        // Plain cells carry no labels, so their order is what a script relies on. The warnings are
        // left out of this form; the return below comes before they are written.
        std::string cells[] = {plan.action, plan.name, std::string(bool_text(plan.has_vlx_id)),
                               std::string(bool_text(plan.breaking))};
        append_plain_line(out, cells);
        VLX_TRY(sink(out));
        return write_plain_column_lines(plan.columns, sink);
    }
    label_line(out, "Action", plan.action);
    label_line(out, "Name", plan.name);
    label_line(out, "Has _vlx_id", bool_text(plan.has_vlx_id));
    label_line(out, "Breaking", bool_text(plan.breaking));
    VLX_TRY(sink(out));
    // The warnings in pieces: a long list of them is not held twice over as lines. Each warning
    // was read as a string, so each decodes.
    VLX_TRY(write_lines_to(
        plan.warnings.size(),
        [&](std::string& lines, std::size_t i) -> Status {
            if (Result<std::string> warning = plan.warnings.at(i)) label_line(lines, "Warning", *warning);
            return {};
        },
        sink));
    return write_human_columns_table(plan.columns, sink);
}

Status print_plan(StdoutLock& out, const SqlViewPlan& plan, OutputMode mode) {
    // Json must be taken out here: write_plan treats every mode other than Plain as the human
    // text.
    if (mode == OutputMode::Json) return write_json(out, plan, "Failed to serialize Kelt SQL view plan");
    return write_plan(plan, mode, stdout_sink(out, mode));
}

}  // namespace vlx::kelt::views
