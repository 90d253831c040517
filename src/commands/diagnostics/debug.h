// `vlx debug`: a Markdown report of the state a command would act on, for
// support requests. None of its checks fails it (an unreadable file is a line of the report), and
// it never shows a whole token; a report lost to a failing standard output is an error.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/context.h"
#include "commands/diagnostics/args.h"
#include "config/environment.h"
#include "output.h"

namespace vlx::diagnostics {

struct TokenIds {
    std::string token_id;  // "N/A" when absent
    std::string space_id;  // "N/A" when absent
};

// The token ID (second "."-separated segment, verbatim) and the space ID
// (bytes 4..19 of the base64url third segment, as a UUID) of a token.
TokenIds decode_token_ids(std::string_view token);

// The whole report as text.
HumanText debug_report(Environment environment, const std::optional<std::filesystem::path>& project_config);
// Writes the report on standard output; a failed write is "Failed to write output".
Status run_debug(const DebugArgs& args, const CommandContext& ctx);

}  // namespace vlx::diagnostics
