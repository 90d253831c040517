// Interactive prompts on the terminal: a single choice from a list, a yes/no
// question with a default, and a line of text.
//
// Each prompt reads keys from the input terminal in raw mode and draws on the
// output terminal (standard input and standard error by default); the
// terminal is restored on every way out, also when a signal ends the process.
// Callers take an interactive path only when both are terminals.
//
// A prompt that ends without an answer (Esc, Ctrl-C, Ctrl-D, the input
// closed, a failed read or write) gives a CliError of kind Io whose message
// says why; callers wrap it in their own error with `prompt_error_cause`.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "output.h"

namespace vlx::tui {

struct SelectPrompt;
struct InputPrompt;

// The terminal a prompt asks on: its input and output descriptors and whether it colours. A test
// gives descriptors of its own; the program's, standard input and standard error, keep their
// number to the prompts (`standard_prompt_terminal`).
class PromptTerminal {
public:
    PromptTerminal(int input_fd, int output_fd, bool colored)
        : input_fd_(input_fd), output_fd_(output_fd), colored_(colored) {}
    PromptTerminal(int input_fd, StdStreamFd output, bool colored)
        : PromptTerminal(input_fd, output.number(), colored) {}

private:
    friend Result<std::size_t> select(const PromptTerminal& terminal, const SelectPrompt& prompt);
    friend Result<bool> confirm(const PromptTerminal& terminal, std::string_view prompt, bool default_answer);
    friend Result<std::string> input_text(const PromptTerminal& terminal, const InputPrompt& prompt);

    int input_fd_;
    int output_fd_;
    bool colored_;
};

// Standard input and standard error, with the colours standard error keeps.
PromptTerminal standard_prompt_terminal();

struct SelectPrompt {
    std::string prompt;
    std::vector<std::string> items;
    std::size_t default_index = 0;
};

// The chosen item's index. Arrows (and k/j, Tab), Home/End and Page Up/Down
// move the highlighted item, marked "❯" in bold green; Enter chooses.
Result<std::size_t> select(const PromptTerminal& terminal, const SelectPrompt& prompt);

// y or n answers at once; Enter gives `default_answer`.
Result<bool> confirm(const PromptTerminal& terminal, std::string_view prompt, bool default_answer);

struct InputPrompt {
    std::string prompt;
    // Shown in brackets and given when Enter is pressed on an empty line.
    std::optional<std::string> default_value;
    bool allow_empty = false;
    // A message when the text is refused; the prompt then stays open.
    std::function<std::optional<std::string>(std::string_view)> validate;
};

Result<std::string> input_text(const PromptTerminal& terminal, const InputPrompt& prompt);

// The prompt's error as the cause of the caller's own error
// ("Prompt failed", "Failed to read confirmation").
CausePtr prompt_error_cause(const CliError& error);

}  // namespace vlx::tui
