// Pieces shared by the argument declarations of `vlx kelt`: the API-version
// option and the after-help blocks that end with the Kelt environment block.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"

namespace vlx::kelt {

// `--vellix-version <VERSION>`, falling back to VELLIX_API_VERSION.
template <class T>
cli::ArgRef vellix_version_option(cli::Args<T>& a, std::optional<std::string> T::*member) {
    return a.opt(member, "vellix_version")
        .value_name("VERSION")
        .help("Override the Vellix-Version header")
        .env("VELLIX_API_VERSION");
}

// "Environment Variables:" with the variables every Kelt command reads.
std::string env_block();

// A long after-help: `sections` as written, each line at the left margin a
// heading (bold and underlined unless `plain_headings`), then an empty line and
// the environment block. Without sections, the environment block alone.
std::string after_help(std::string_view sections = {}, bool plain_headings = false);

}  // namespace vlx::kelt
