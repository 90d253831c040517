// Argument pieces that recur across command groups: the `--json`/`--plain`
// pair and the worker ID argument in its positional and option forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "commands/shared/ids.h"
#include "commands/shared/value_sets.h"

namespace vlx {

inline constexpr std::string_view JSON_FLAG_HELP = "Output as JSON";
inline constexpr std::string_view PLAIN_FLAG_HELP = "Output as tab-separated values with no headers";
inline constexpr std::string_view WORKER_ID_ARG_HELP = "The ID of the worker (reads from workers.json if omitted)";

// `--json` then `--plain`, excluding each other.
template <class T>
void output_flags(cli::Args<T>& a, bool T::*json, bool T::*plain, std::string_view json_help = JSON_FLAG_HELP,
                  std::string_view plain_help = PLAIN_FLAG_HELP) {
    a.flag(json, "json").help(std::string(json_help)).conflicts_with("plain");
    a.flag(plain, "plain").help(std::string(plain_help)).conflicts_with("json");
}

// `--worker-id <WORKER_ID>`, checked as a worker ID.
template <class T>
cli::ArgRef worker_id_option(cli::Args<T>& a, std::optional<std::string> T::*member,
                             std::string_view help = WORKER_ID_ARG_HELP) {
    return a.opt(member, "worker_id", ids::parse_worker_id_arg).value_name("WORKER_ID").help(std::string(help));
}

// An optional positional `[WORKER_ID]`, checked as a worker ID.
template <class T>
cli::ArgRef worker_id_positional(cli::Args<T>& a, std::optional<std::string> T::*member,
                                 std::string_view help = WORKER_ID_ARG_HELP) {
    return a.pos(member, "worker_id", ids::parse_worker_id_arg).value_name("WORKER_ID").help(std::string(help));
}

}  // namespace vlx
