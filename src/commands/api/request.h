// `vlx api <path>`: a raw request to any public API path, and the pieces of its body and
// method.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/api/args.h"
#include "commands/api/request_input.h"
#include "commands/context.h"
#include "config/environment.h"
#include "error.h"

namespace vlx::api {

// The request `vlx api <path>` sends, and its answer on standard output.
Status run_raw_request(const Args& args, const CommandContext& ctx);

// The inline inputs, or CliError::Api "Failed to parse inline request input: <reason>".
Result<InlineRequestInputs> parse_inline_inputs(const std::vector<std::string>& inputs);

// The `--data` source: inline JSON text, `@path` or `@-`.
Result<std::optional<nlohmann::json>> read_data_body(const std::optional<std::string>& data);

// At most one of the three sources may hold a body.
Result<std::optional<nlohmann::json>> choose_request_body(std::optional<nlohmann::json> from_stdin,
                                                          std::optional<nlohmann::json> from_data,
                                                          std::optional<nlohmann::json> from_inputs);

// `-X` upper-cased when it is an HTTP token, else POST with a body or file, else GET.
Result<std::string> resolve_request_method(const std::optional<std::string>& method, bool has_body, bool has_file);

}  // namespace vlx::api
