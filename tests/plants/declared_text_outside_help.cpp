// expect: HumanText vlx::HumanText::declared\(std::string_view\).* is private
// Text that keeps its escape sequences is made only by the help renderer: a command cannot hand
// its own string to HumanText::declared.
#include <string>

#include "cli/help.h"
#include "output.h"

namespace vlx {

Status print_help(const cli::Command& command, const std::string& text) {
#ifdef VLX_PLANT
    return write_stdout(HumanText::declared(text));
#else
    (void)text;
    return write_stdout(cli::help_text(command, cli::HelpKind::Long));
#endif
}

}  // namespace vlx
