// Shell completion requests answered before any parsing: the PowerShell
// payload protocol (`VLX_COMPLETE_PAYLOAD`), its registration script, and the
// raw-argument store through which value completers see the whole command line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "error.h"

namespace vlx::completions {

inline constexpr const char* PAYLOAD_VAR = "VLX_COMPLETE_PAYLOAD";

// The decoded request: protocol version and the words of the command line,
// the command name first and the word under completion last.
struct PowershellCompletionPayload {
    std::uint8_t version = 0;
    std::vector<std::string> args;
};

// Reads Base64 text into a payload; nothing when it is not valid Base64 or
// not a well-formed payload.
std::optional<PowershellCompletionPayload> decode_payload(std::string_view base64_text);

// Answers a payload request when `VLX_COMPLETE_PAYLOAD` is present (even
// empty) and returns true; the caller then ends with status 0. The variable is
// removed from the environment first. `build_tree` builds the command tree
// with the enabled experiments. Writes nothing but the answer lines.
bool run_payload_completion(const std::function<cli::Command()>& build_tree);

// The PowerShell registration script for `name` run as `program_path`.
std::string powershell_registration(std::string_view name, std::string_view program_path);
// Writes it to standard output.
Status print_powershell_registration(std::string_view name, std::string_view program_path);

// `text` as a PowerShell single-quoted literal.
std::string quote_powershell_literal(std::string_view text);

// The words of the command line being completed: the payload's words while a
// payload request runs, otherwise the process arguments after the first "--"
// (lossy UTF-8), or nothing.
std::vector<std::string> raw_completion_words();

// Holds `words` in the raw-argument store of this thread until destroyed.
class RawWordsScope {
public:
    explicit RawWordsScope(std::vector<std::string> words);
    ~RawWordsScope();
    RawWordsScope(const RawWordsScope&) = delete;
    RawWordsScope& operator=(const RawWordsScope&) = delete;
};

}  // namespace vlx::completions
