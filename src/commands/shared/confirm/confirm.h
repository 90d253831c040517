// Confirming a command that changes or removes something: --yes goes on, a person at a terminal
// is asked, and where no one can be asked the command stops with an error that names --yes.
#pragma once

#include <functional>
#include <string_view>

#include "error.h"

namespace vlx::shared::confirm {

inline constexpr std::string_view SKIP_PROMPT_HINT = "Use --yes to skip the confirmation prompt.";

// The refusal most commands give where no one can be asked: "Cannot confirm in a non-interactive
// environment." with the hint SKIP_PROMPT_HINT.
CliError cannot_confirm();

// Whether the command goes on: true with `yes`; else `refusal` where `can_ask` is false; else the
// answer of `ask`, which is called only then.
Result<bool> ask_or_require_yes(bool yes, bool can_ask, CliError refusal, const std::function<Result<bool>()>& ask);

// The same, where `ask` puts `question` on the terminal. `can_ask` is `is_interactive()` unless
// given.
Result<bool> confirm_or_require_yes(bool yes, std::string_view question, CliError refusal, bool can_ask);
Result<bool> confirm_or_require_yes(bool yes, std::string_view question, CliError refusal);

// For a command that never asks: nothing with `yes`, else `refusal`.
Status require_yes(bool yes, CliError refusal);

// `question` on the terminal, "no" by default; a failed read is "Failed to read confirmation".
Result<bool> ask_on_terminal(std::string_view question);

}  // namespace vlx::shared::confirm
