// `vlx workers oauth show-redirect-url`: the redirect URL to register with a
// provider.
#pragma once

#include <string>
#include <string_view>

#include "commands/workers/oauth/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers::oauth {

// The redirect URL of a service that cannot tell it: `base_url` without its
// trailing slashes, then "/workers/oauth/callback".
std::string callback_url(std::string_view base_url);

Status run_show_redirect_url(const ShowRedirectUrlArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::oauth
