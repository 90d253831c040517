// The three arguments that close every public API command with output:
// `--vellix-version` (with VELLIX_API_VERSION as fallback), `--json` and
// `--plain` (which conflict).
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"

namespace vlx {

template <class T>
void add_version_arg(cli::Args<T>& a, std::optional<std::string> T::*version) {
    a.opt(version, "vellix_version")
        .value_name("VERSION")
        .help("Override the Vellix-Version header")
        .env("VELLIX_API_VERSION");
}

template <class T>
void add_output_args(cli::Args<T>& a, bool T::*json, bool T::*plain) {
    a.flag(json, "json").help("Output as JSON").conflicts_with("plain");
    a.flag(plain, "plain").help("Output as tab-separated values with no headers");
}

template <class T>
void add_version_and_output_args(cli::Args<T>& a, std::optional<std::string> T::*version, bool T::*json,
                                 bool T::*plain) {
    add_version_arg(a, version);
    add_output_args(a, json, plain);
}

}  // namespace vlx
