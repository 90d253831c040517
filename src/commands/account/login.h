// `vlx login`: the interactive login (workspace picker, browser), the
// two-step login for scripts and agents, and `vlx login poll`.
#pragma once

#include <string_view>

#include "commands/account/args.h"
#include "commands/context.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "config/workspaces.h"
#include "error.h"

namespace vlx::account {

// --no-browser: the two-step login even at a terminal; `vlx login poll` finishes one.
Status run_login(const LoginArgs& args, const CommandContext& ctx);

// The browser login: start a session, open its page, wait for the
// confirmation and save the login. Also used by commands that need a
// workspace before they can start.
Status login_with_browser(const ExplicitConfigPath& workers_config, Environment environment);

// Stores the token, remembers the workspace and makes it the environment's
// default, stopping at the first error.
Status save_login(Environment environment, std::string_view workspace_id, std::string_view workspace_name,
                  std::string_view token);

// Makes a remembered workspace the default when its token is still saved
// (true); false, changing nothing, when it has none.
Result<bool> switch_to_saved_workspace(Environment environment, const ExplicitConfigPath& workers_config,
                                       const WorkspaceEntry& entry);

// "vlx login poll", with "--env <name>" for every environment but prod.
std::string login_poll_command(Environment environment);

}  // namespace vlx::account
