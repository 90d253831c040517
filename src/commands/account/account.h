// The account commands: `whoami`, `auth token` and `logout`.
#pragma once

#include <optional>
#include <string>

#include "commands/context.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx::account {

struct VerboseFlags {
    bool verbose = false;
    bool unsafe_verbose = false;
};

struct WhoamiOptions {
    bool json = false;
    bool plain = false;
    // --vellix-version / VELLIX_API_VERSION.
    std::optional<std::string> vellix_version;
};

Status run_whoami(const WhoamiOptions& options, const CommandContext& ctx);
Status run_auth_token(bool json, bool plain, const CommandContext& ctx);
Status run_logout(Environment environment, bool all_environments);

}  // namespace vlx::account
