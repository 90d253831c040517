// A command's JSON input: what --data gives, else what is piped to standard input. A terminal on
// standard input means nothing was piped, so nothing is read from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.h"

namespace vlx::shared::arguments {

// Standard input read whole, trimmed of white space: none when it is a terminal or holds only
// white space. `read_failure` is the message of a failed read.
Result<std::optional<std::string>> read_stdin_json_text(std::string_view read_failure);

// The same, parsed; "Invalid JSON from stdin" when it is not JSON.
Result<std::optional<nlohmann::json>> read_stdin_json(std::string_view read_failure);

// `data` parsed when given ("Invalid JSON in --data"), else standard input parsed; {} when
// neither holds anything.
Result<nlohmann::json> read_json_input(const std::optional<std::string>& data);

}  // namespace vlx::shared::arguments
