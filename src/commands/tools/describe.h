// A tool's own help (`vlx tools call <NAME> --help`): labelled lines and
// blocks, or the description as JSON.
#pragma once

#include <string>
#include <string_view>

#include "error.h"
#include "records/tools.h"

namespace vlx::tools {

// "<label padded to 11> <value>\n" (a longer label is not cut).
std::string field_line(std::string_view label, std::string_view value);
// "\n<label>\n<text>\n".
std::string field_block(std::string_view label, std::string_view text);
// The same written to standard output.
Status print_field_line(std::string_view label, std::string_view value);
Status print_field_block(std::string_view label, std::string_view text);

// The help view: FUNCTION and ACCESS lines, the DESCRIPTION block, then the
// SIGNATURE block (with its documentation after an empty line) when there is
// a signature, and the DOCUMENTATION block when there is documentation.
std::string tool_help_text(const DescribedFunction& function);

// Prints the help view, or with `json` the description as pretty JSON.
Status print_tool_help(const DescribedFunction& function, bool json);

}  // namespace vlx::tools
