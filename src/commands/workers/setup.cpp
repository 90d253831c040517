/*
 * Asks the user at the terminal for a new worker's name or for a yes/no confirmation, and returns
 * an error where a name cannot be asked for.
 */
#include "commands/workers/setup.h"

#include "commands/shared/confirm/confirm.h"
#include "output.h"
#include "tui/prompt.h"
#include "util/utf8.h"

namespace vlx::workers {

namespace fs = std::filesystem;

Result<std::string> resolve_new_worker_name() {
    if (!is_interactive()) {
        return CliError::other("A worker name is required to create a new worker.",
                               "Pass `--name <name>` for non-interactive use.");
    }
    tui::InputPrompt prompt;
    prompt.prompt = "Worker name";
    std::error_code ec;
    // The error_code overload keeps an unreadable working directory from throwing. The prompt then
    // has no default, as also happens in a root directory, whose filename is empty.
    fs::path cwd = fs::current_path(ec);
    std::string proposed = ec ? std::string() : utf8_lossy(cwd.filename().string());
    if (!proposed.empty()) prompt.default_value = proposed;
    auto answer = tui::input_text(tui::standard_prompt_terminal(), prompt);
    if (!answer) return context_prompt_failed(tui::prompt_error_cause(answer.error()));
    return std::move(answer).value();
}

Result<bool> confirm_action(bool yes, std::string_view question) {
    // Takes interactivity from the current process; the longer overload lets the caller decide it.
    return confirm_action(yes, question, is_interactive());
}

Result<bool> confirm_action(bool yes, std::string_view question, bool interactive) {
    return shared::confirm::confirm_or_require_yes(yes, question, shared::confirm::cannot_confirm(), interactive);
}

}  // namespace vlx::workers
