// `vlx workers oauth`: the redirect URL to register with a provider, starting
// a capability's consent flow in the browser, and its current access token.
#pragma once

#include <string>
#include <string_view>

#include "commands/workers/oauth/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers::oauth {

// The former and current domains of the web application, named in the
// notice that `oauth start` prints about the moved redirect URL.
inline constexpr std::string_view FORMER_WEB_APP_DOMAIN = "www.vellix.com";
inline constexpr std::string_view WEB_APP_DOMAIN = "app.vellix.com";

// The redirect URL of a service that cannot tell it: `base_url` without its
// trailing slashes, then "/workers/oauth/callback".
std::string callback_url(std::string_view base_url);

// The notice printed before `oauth start` shows anything.
std::string redirect_moved_notice();

Status run(const Args& command, const CommandContext& ctx);

}  // namespace vlx::workers::oauth
