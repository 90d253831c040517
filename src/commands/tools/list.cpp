#include "commands/tools/list.h"

#include <algorithm>

#include "commands/tools/call.h"
#include "records/tools.h"

namespace vlx::tools {

namespace {

void pad_to(std::string& out, std::string_view text, std::size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

}  // namespace

std::string list_table(const std::vector<ListFunction>& functions) {
    std::vector<std::string> names;
    names.reserve(functions.size());
    std::size_t width = 8;
    for (const ListFunction& f : functions) {
        names.push_back(tool_display_text(f.function_name));
        width = std::max(width, names.back().size());
    }
    std::string out;
    pad_to(out, "FUNCTION", width);
    out += "  ACCESS  DESCRIPTION\n";
    for (std::size_t i = 0; i < functions.size(); ++i) {
        pad_to(out, names[i], width);
        out += "  ";
        pad_to(out, tool_access_word(functions[i].mutating), 6);
        out += "  ";
        out += tool_display_text(functions[i].description);
        out += '\n';
    }
    return out;
}

std::string list_plain_lines(const std::vector<ListFunction>& functions) {
    std::string out;
    for (const ListFunction& f : functions) {
        out += f.function_name;
        out += '\t';
        out += tool_access_word(f.mutating);
        out += '\t';
        out += f.description;
        out += '\n';
    }
    return out;
}

Status print_list(const std::vector<ListFunction>& functions, OutputMode mode) {
    if (mode == OutputMode::Json) return print_json(functions, "Failed to serialize tools");
    if (functions.empty()) {
        if (mode == OutputMode::Human) write_stderr("No tools found in this workspace.\n");
        return {};
    }
    if (mode == OutputMode::Plain) return write_stdout_exact(list_plain_lines(functions));
    return write_stdout(list_table(functions));
}

}  // namespace vlx::tools
