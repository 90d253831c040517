// expect: .vlx::tui::PromptTerminal. has no member named .output_fd.
// A prompt's terminal keeps its descriptors to the prompts: the program's own, standard error,
// cannot be read out of it as an int and written with write(2).
#include <unistd.h>

#include <string_view>

#include "tui/prompt.h"

namespace vlx {

Result<bool> ask(std::string_view text) {
    tui::PromptTerminal terminal = tui::standard_prompt_terminal();
#ifdef VLX_PLANT
    int out = terminal.output_fd;
    (void)::write(out, text.data(), text.size());
#endif
    return tui::confirm(terminal, text, false);
}

}  // namespace vlx
