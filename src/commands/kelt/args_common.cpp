/*
 * Builds the tail of the Kelt help texts: optional sections, styled line by line, with the
 * environment block after them.
 */
#include "commands/kelt/args_common.h"

#include "cli/help.h"
#include "commands/shared/arguments/env_help.h"

namespace vlx::kelt {

std::string env_block() {
    cli::HelpBlock block;
    return shared::arguments::add_kelt_env(block).str();
}

std::string after_help(std::string_view sections, bool plain_headings) {
    if (sections.empty()) return env_block();
    std::string out;
    std::size_t start = 0;
    // `<=` also visits the empty line after a trailing newline: "A:\n", of size 3, gives a heading
    // and then a blank line.
    while (start <= sections.size()) {
        std::size_t end = sections.find('\n', start);
        if (end == std::string_view::npos) end = sections.size();
        std::string_view line = sections.substr(start, end - start);
        bool heading = !line.empty() && line.front() != ' ';
        if (heading && !plain_headings) out += cli::styled(cli::HEADING_START, line);
        else out += line;
        out += '\n';
        start = end + 1;
    }
    return out + "\n" + env_block();
}

}  // namespace vlx::kelt
