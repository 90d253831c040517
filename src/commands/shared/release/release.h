// The newest released version of the program, from the release host.
#pragma once

#include <string>

#include "error.h"

namespace vlx {
struct CommandContext;
}

namespace vlx::shared::release {

// The release host's base URL, without a trailing slash. A test build takes
// VLX_TEST_RELEASE_BASE_URL from the environment when it is set.
std::string release_base_url();

// GET <release base URL>/latest.txt with a 5-second time-out: the version text, trimmed and
// without leading letters v ("v0.24.0\n" gives "0.24.0"; it may be empty).
Result<std::string> fetch_latest_version(const CommandContext& ctx);

}  // namespace vlx::shared::release
