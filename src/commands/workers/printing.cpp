/*
 * Small output helpers that build or write text for the workers commands.
 */
#include "commands/workers/printing.h"

namespace vlx::workers {

void print_empty_notice(OutputMode mode, std::string_view sentence) {
    if (mode != OutputMode::Human) return;
    write_stderr(std::string(sentence) + "\n");
}

void append_tab_line(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view field : fields) {
        // An empty field keeps its column: "a", "", "c" becomes a, two tabs, c.
        if (!first) out += '\t';
        first = false;
        out += field;
    }
    out += '\n';
}

// The result points into `text`, so it must not outlive that string.
std::string_view text_or_dash(const std::optional<std::string>& text) {
    if (!text || text->empty()) return "-";
    return *text;
}

Status write_table(const TextTable& table) {
    // Held until the last piece is written.
    StdoutLock out;
    return table.write_to([&out](std::string_view piece) { return out.write_all(piece); });
}

}  // namespace vlx::workers
