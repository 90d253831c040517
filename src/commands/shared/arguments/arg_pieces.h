// Argument pieces that recur across command groups: the worker ID argument in
// its positional and option forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/ids/ids.h"

namespace vlx::shared::arguments {

inline constexpr std::string_view WORKER_ID_ARG_HELP = "The ID of the worker (reads from workers.json if omitted)";

// `--worker-id <WORKER_ID>`, checked as a worker ID.
template <class T>
cli::ArgRef worker_id_option(cli::Args<T>& a, std::optional<std::string> T::*member,
                             std::string_view help = WORKER_ID_ARG_HELP) {
    return a.opt(member, "worker_id", shared::ids::parse_worker_id_arg).value_name("WORKER_ID").help(std::string(help));
}

// An optional positional `[WORKER_ID]`, checked as a worker ID.
template <class T>
cli::ArgRef worker_id_positional(cli::Args<T>& a, std::optional<std::string> T::*member,
                                 std::string_view help = WORKER_ID_ARG_HELP) {
    return a.pos(member, "worker_id", shared::ids::parse_worker_id_arg).value_name("WORKER_ID").help(std::string(help));
}

}  // namespace vlx::shared::arguments
