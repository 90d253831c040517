// `vlx workers oauth start`: starting a capability's consent flow in the browser.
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

// The notice printed before `oauth start` shows anything.
std::string redirect_moved_notice();

Status run_start(const StartArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::oauth
