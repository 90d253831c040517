// The question before a deploy that may release the databases the worker is linked to.
#pragma once

#include <string_view>
#include <vector>

#include "commands/shared/deploy/deploy.h"
#include "error.h"

namespace vlx::shared::deploy {

// Asks on the terminal whether to go on with a deploy that may release the
// linked databases (default no); without a terminal, the error that asks for --yes.
Result<bool> confirm_release_linked_databases(const std::vector<DatabaseLink>& links, std::string_view worker_id,
                                              DeployKind kind);

}  // namespace vlx::shared::deploy
