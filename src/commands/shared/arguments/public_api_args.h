// `--vellix-version`, with VELLIX_API_VERSION as fallback, of the public API
// commands.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"

namespace vlx::shared::arguments {

template <class T>
cli::ArgRef add_version_arg(cli::Args<T>& a, std::optional<std::string> T::*version) {
    return a.opt(version, "vellix_version")
        .value_name("VERSION")
        .help("Override the Vellix-Version header")
        .env("VELLIX_API_VERSION");
}

}  // namespace vlx::shared::arguments
