// `vlx tools`: list the workspace's agent tools, show one tool's help, or call
// a tool with a JSON object as input. Each runs one internal RPC operation.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/tools/args.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx::tools {

// The input of a tool: a JSON object, its keys in byte order (a repeated key
// keeps its last value).
using ToolInput = std::map<std::string, nlohmann::json>;

// The `tools` branch of the dispatcher.
Status run(const Args& command, const CommandContext& ctx);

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

// Service text made safe for a terminal: control characters (but line feeds
// and tabs), DEL and invalid UTF-8 become U+FFFD.
std::string tool_display_text(std::string_view text);

// "write" for a tool that changes things, else "read".
std::string_view tool_access_word(bool mutating);

}  // namespace vlx::tools
