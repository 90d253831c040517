// `vlx tools call`: call a tool with a JSON object as input, or show the help
// of the command or of one tool.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/tools/args.h"
#include "error.h"

namespace vlx::tools {

// The input of a tool: a JSON object, its keys in byte order (a repeated key
// keeps its last value).
using ToolInput = std::map<std::string, nlohmann::json>;

Status run_call(const CallArgs& call, const CommandContext& ctx);

// The input of `tools call`: the --data text when given; otherwise the empty
// object when standard input is a terminal, else standard input, trimmed (an
// empty text is the empty object).
Result<ToolInput> read_tool_input(const std::optional<std::string>& data);

// Parses one JSON value that must be an object. Text that is not JSON is
// CliError::Json with `context` as message; any other JSON value is the Api
// error "Tool input must be a JSON object." with an example as hint.
Result<ToolInput> parse_tool_input(std::string_view text, std::string_view context);

// The long help of `vlx tools call` on standard output.
Status print_call_help(const CommandContext& ctx);

}  // namespace vlx::tools
