/*
 * Renders the description of one tool, either as labelled text or as JSON. tool_help_text joins
 * the pieces built by field_line and field_block into one string and passes it through
 * safe_display_text at the end, so a new field has to be added before that last step.
 * print_tool_help chooses the form and writes it to standard output.
 */
#include "commands/tools/describe.h"

#include "commands/tools/tools.h"
#include "output.h"
#include "records/tools.h"
#include "util/display_text.h"

namespace vlx::tools {

std::string field_line(std::string_view label, std::string_view value) {
    std::string out(label);
    // Pads to 11 and adds one space, so values start in the same column: FUNCTION gets 3 + 1
    // spaces, ACCESS 5 + 1.
    if (out.size() < 11) out.append(11 - out.size(), ' ');
    out += ' ';
    out += value;
    out += '\n';
    return out;
}

std::string field_block(std::string_view label, std::string_view text) {
    std::string out = "\n";
    out += label;
    out += '\n';
    out += text;
    out += '\n';
    return out;
}

Status print_field_line(std::string_view label, std::string_view value) {
    return write_stdout(field_line(label, value));
}

Status print_field_block(std::string_view label, std::string_view text) {
    return write_stdout(field_block(label, text));
}

std::string tool_help_text(const DescribedFunction& function) {
    std::string out = field_line("FUNCTION", function.function_name);
    out += field_line("ACCESS", tool_access_word(function.mutating));
    out += field_block("DESCRIPTION", function.description);
    if (!function.signature.empty()) {
        std::string signature = function.signature;
        // Joined to the signature's own block, so documentation that comes without a signature is
        // not shown.
        if (function.signature_documentation) signature += "\n\n" + *function.signature_documentation;
        out += field_block("SIGNATURE", signature);
    }
    if (!function.documentation.empty()) out += field_block("DOCUMENTATION", function.documentation);
    // The values are the service's text; the labels hold no control but the line feed.
    return safe_display_text(out, KeptControls::LineFeedAndTab);
}

Status print_tool_help(const DescribedFunction& function, bool json) {
    if (json) return print_json(function, "Failed to serialize tool details");
    // Built whole and written once, so that a failed write leaves no half view.
    return write_stdout(tool_help_text(function));
}

}  // namespace vlx::tools
