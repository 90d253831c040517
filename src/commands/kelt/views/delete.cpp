/*
 * Drops a SQL view after confirmation and reports what was dropped. run_delete first gets a
 * decision from confirm_drop, and only a yes leads to the service call, whose returned summary is
 * printed. The prompt and warning stay apart from the result, which alone goes to standard output.
 */
#include "commands/kelt/views/delete.h"

#include <string>

#include "commands/kelt/read_input.h"
#include "commands/shared/confirm/confirm.h"
#include "commands/shared/kelt/table_rows.h"
#include "status.h"
#include "util/display_text.h"
#include "util/text_table.h"
#include "util/whitespace.h"

namespace vlx::kelt::views {

namespace {

constexpr std::string_view kDropRefusal = "Cannot confirm dropping a SQL view in a non-interactive environment.";

}  // namespace

Status run_delete(const DeleteArgs& args, const CommandContext& context) {
    bool can_ask = is_interactive();
    VLX_TRY_ASSIGN(bool confirmed, confirm_drop(args.yes, can_ask, kDropRefusal, args.id_or_name));
    // Declining is a normal outcome: the command succeeds without calling the service.
    if (!confirmed) return {};
    VLX_TRY_ASSIGN(SqlViewSummary view,
                   shared::kelt::delete_sql_view({args.vellix_version, context}, {args.id_or_name}));
    StdoutLock out;
    return print_dropped(out, view, args.output.mode());
}

Result<bool> confirm_drop(bool yes, bool can_ask, std::string_view refusal, std::string_view id_or_name) {
    CliError refused = CliError::usage(std::string(refusal)).with_hint("Pass --yes to confirm.");
    return shared::confirm::ask_or_require_yes(yes, can_ask, std::move(refused), [&]() -> Result<bool> {
        // Written to standard error so that redirected output holds only the result. The name is
        // put on one line to keep the question whole.
        VLX_TRY(styled_stderr().write_all("Drop SQL view " + HumanText::one_line(id_or_name) + "? [y/N] "));
        auto line = read_stdin_line();
        if (!line) return CliError::io("Failed to read confirmation", line.error().cause());
        // End of input yields no line and becomes an empty answer, which declines. The trimmed
        // view is copied into a string because the loop below changes it.
        std::string answer(line.value() ? trim_unicode_whitespace(*line.value()) : std::string_view());
        for (char& c : answer) {
            // Lowercases ASCII letters only, which is enough for the two accepted words: " YES "
            // becomes "yes".
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (answer == "y" || answer == "yes") return true;
        print_warning("Aborted.");
        return false;
    });
}

std::string render_dropped(const SqlViewSummary& view, OutputMode mode) {
    std::string out;
    if (mode == OutputMode::Plain) {
        // Plain output gives ID, name and status; the physical name appears only in the human
        // sentence.
        std::string cells[] = {view.id, view.name, view.status};
        append_plain_line(out, cells);
        return out;
    }
    return "Dropped SQL view '" + safe_display_text(view.name) + "' (" + safe_display_text(view.physical_name) + ")\n";
}

Status print_dropped(StdoutLock& out, const SqlViewSummary& view, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, view, "Failed to serialize deleted view");
    return shared::kelt::write_rendered(out, render_dropped(view, mode), mode);
}

}  // namespace vlx::kelt::views
