// The output flags of every command that prints records: `--json` and
// `--plain`, which exclude each other, and the output mode they select.
#pragma once

#include <string_view>

#include "cli/command.h"
#include "output.h"

namespace vlx::shared::arguments {

// Also the help of a lone `--json` that has no `--plain` beside it.
inline constexpr std::string_view JSON_FLAG_HELP = "Output as JSON";

struct OutputArgs {
    bool json = false;
    bool plain = false;

    OutputMode mode() const { return output_mode(json, plain); }

    // The flags' help texts; a command whose output says more than the usual
    // words gives its own (an empty text leaves the flag without help).
    struct Help {
        std::string_view json = JSON_FLAG_HELP;
        std::string_view plain = "Output as tab-separated values with no headers";
    };

    static void describe(cli::Args<OutputArgs>& a) { describe_with(a, Help{}); }
    static void describe_with(cli::Args<OutputArgs>& a, Help help);

    // A describe with these help texts, for `a.flatten(&T::output, OutputArgs::with_help({…}))`.
    static auto with_help(Help help) {
        return [help](cli::Args<OutputArgs>& a) { describe_with(a, help); };
    }
};

}  // namespace vlx::shared::arguments
