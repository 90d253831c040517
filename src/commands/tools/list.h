// `vlx tools list`: the workspace's tools as a table, plain lines or JSON.
#pragma once

#include <string>
#include <vector>

#include "commands/context.h"
#include "commands/tools/args.h"
#include "error.h"
#include "output.h"
#include "records/tools.h"

namespace vlx::tools {

Status run_list(const ListArgs& list, const CommandContext& ctx);

// The table: FUNCTION (at least 8 wide, as wide as the longest name), ACCESS
// (6 wide) and DESCRIPTION, two spaces between columns, a header row first;
// widths in display columns.
std::string list_table(const std::vector<ListFunction>& functions);
// One "<name>\t<access>\t<description>" line per tool, exact text, no header.
std::string list_plain_lines(const std::vector<ListFunction>& functions);

// Prints the list in `mode`; an empty list in Human mode is a notice on
// standard error.
Status print_list(const std::vector<ListFunction>& functions, OutputMode mode);

}  // namespace vlx::tools
