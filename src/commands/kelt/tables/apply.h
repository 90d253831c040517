// `vlx kelt tables apply`: applies a declaration file, asking first when the plan is destructive.
#pragma once

#include "commands/kelt/tables/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"

namespace vlx::kelt::tables {

Status run_apply(const ApplyArgs& args, const PublicApiClient& client);

// True with --yes; asks when standard input and standard error are terminals; otherwise the
// non-interactive refusal.
Result<bool> confirm_destructive_changes(const ApplyArgs& args);

}  // namespace vlx::kelt::tables
