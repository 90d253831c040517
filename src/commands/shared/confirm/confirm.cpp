/*
 * Decides whether a command that changes something goes on. The confirm_or_require_yes overloads
 * narrow down to ask_or_require_yes, which looks at the flag first, then at whether asking is
 * possible, and only then calls the question, so a run with the flag never prompts.
 */
#include "commands/shared/confirm/confirm.h"

#include <string>
#include <utility>

#include "output.h"
#include "tui/prompt.h"

namespace vlx::shared::confirm {

CliError cannot_confirm() {
    return CliError::other("Cannot confirm in a non-interactive environment.", std::string(SKIP_PROMPT_HINT));
}

Result<bool> ask_or_require_yes(bool yes, bool can_ask, CliError refusal, const std::function<Result<bool>()>& ask) {
    if (yes) return true;
    if (!can_ask) return refusal;
    return ask();
}

Result<bool> confirm_or_require_yes(bool yes, std::string_view question, CliError refusal, bool can_ask) {
    return ask_or_require_yes(yes, can_ask, std::move(refusal), [&] { return ask_on_terminal(question); });
}

Result<bool> confirm_or_require_yes(bool yes, std::string_view question, CliError refusal) {
    return confirm_or_require_yes(yes, question, std::move(refusal), is_interactive());
}

Status require_yes(bool yes, CliError refusal) {
    if (yes) return {};
    return refusal;
}

Result<bool> ask_on_terminal(std::string_view question) {
    auto answer = tui::confirm(tui::standard_prompt_terminal(), question, false);
    // A failed read comes back as an error, not as "no", so callers can tell it from a declined
    // question.
    if (!answer) return context_read_confirmation(tui::prompt_error_cause(answer.error()));
    return answer.value();
}

}  // namespace vlx::shared::confirm
