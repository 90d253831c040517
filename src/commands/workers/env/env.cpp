/*
 * Splits KEY=VALUE arguments and hands the chosen env subcommand to its runner, passing the
 * context and target through unchanged.
 */
#include "commands/workers/env/env.h"

#include <string>

#include "commands/workers/env/env_common.h"
#include "util/overloaded.h"

namespace vlx::workers::env {

Result<std::pair<std::string, std::string>> parse_assignment(std::string_view item) {
    // Only the first "=" separates, so "A=b=c" gives key "A" and value "b=c", and "A=" gives an
    // empty value.
    std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
        return CliError::api("Invalid format '" + std::string(item) + "': expected KEY=VALUE");
    }
    if (eq == 0) return CliError::api("Invalid format '" + std::string(item) + "': key must not be empty");
    return std::pair<std::string, std::string>(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
}

Status run(Args& command, const CommandContext& ctx, const Target& target) {
    // The visitor needs a case for each alternative of the command.
    return command.command.visit(Overloaded{
        [&](const SetArgs& args) { return run_env_set(args, ctx, target); },
        [&](const ListArgs& args) { return run_env_list(args, ctx, target); },
        [&](const UnsetArgs& args) { return run_env_unset(args, ctx, target); },
        [&](const PullArgs& args) { return run_pull(args, ctx, target); },
        [&](const PushArgs& args) { return run_push(args, ctx, target); },
    });
}

}  // namespace vlx::workers::env
