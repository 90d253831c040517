// Pieces shared by the env subcommands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/workers/env/env.h"
#include "util/dotenv.h"

namespace vlx::workers::env {

// The key=value pair of one `env set` argument: split at the first "=", the
// key not empty, neither part trimmed.
Result<std::pair<std::string, std::string>> parse_assignment(std::string_view item);

// The remote variables of the worker (workersPullEnv); a later entry of a key wins.
Result<EnvMap> pull_remote(InternalApiClient& client, const std::string& worker_id);

// "  + KEY" (green) for each added key, then "  ~ KEY" (yellow) for each
// changed one, on standard error; never a value.
void print_changes(const EnvChanges& changes);

Status run_env_set(const SetArgs& args, const CommandContext& ctx, const Target& target);
Status run_env_unset(const UnsetArgs& args, const CommandContext& ctx, const Target& target);
Status run_env_list(const ListArgs& args, const CommandContext& ctx, const Target& target);
Status run_pull(const PullArgs& args, const CommandContext& ctx, const Target& target);
Status run_push(const PushArgs& args, const CommandContext& ctx, const Target& target);

}  // namespace vlx::workers::env
