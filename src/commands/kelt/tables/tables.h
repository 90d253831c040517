// `vlx kelt tables`: list, get, optimizations, plan, apply and ensure-model-view, one body a
// file beside this one; the declaration file of plan and apply is read before anything else.
#pragma once

#include <optional>
#include <string>

#include "commands/kelt/tables/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"

namespace vlx::kelt::tables {

// The body of `vlx kelt tables`: the declaration file of plan and apply is checked first, then
// the workspace is resolved (only the caches need it) and one client built for every call of
// the command.
Status run(const Args& command, const CommandContext& context);

// The same with the client built; without a workspace ID no cache is
// written.
Status run_with_client(const Args& command, const PublicApiClient& client,
                       const std::optional<std::string>& workspace_id, Environment environment);

// The declaration check of plan and apply, before any token is resolved.
Status check_declaration_args(const Args& command);

}  // namespace vlx::kelt::tables
