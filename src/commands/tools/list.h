// `vlx tools list`: the workspace's tools as a table, plain lines or JSON.
#pragma once

#include <functional>
#include <string_view>

#include "commands/context.h"
#include "commands/tools/args.h"
#include "error.h"
#include "json/raw_value.h"
#include "output.h"
#include "records/tools.h"

namespace vlx::tools {

Status run_list(const ListArgs& list, const CommandContext& ctx);

// The table (Human): FUNCTION (at least 8 wide, as wide as the longest name), ACCESS (6 wide) and
// DESCRIPTION, two spaces between columns, a header row first; widths in display columns. Or
// (Plain) one "<name>\t<access>\t<description>" line per tool, exact text, no header. Handed to
// `sink` in pieces of whole lines, each tool decoded again as it is measured and as it is written.
Status write_list_text(const json::RawList<ListFunction>& functions, OutputMode mode,
                       const std::function<Status(std::string_view)>& sink);

// Prints the list in `mode`; an empty list in Human mode is a notice on
// standard error.
Status print_list(const json::RawList<ListFunction>& functions, OutputMode mode);

}  // namespace vlx::tools
