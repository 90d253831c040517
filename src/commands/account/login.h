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

// Makes a remembered workspace the default when its token is still saved
// (true); false, changing nothing, when it has none.
Result<bool> switch_to_saved_workspace(Environment environment, const ProjectConfig& workers_config,
                                       const WorkspaceEntry& entry);

// "vlx login poll", with "--env <name>" for every environment but prod.
std::string login_poll_command(Environment environment);

}  // namespace vlx::account
