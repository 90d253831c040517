// Pieces shared by the argument declarations of `vlx datasources` and its
// `subsets` group: the data-source ID argument and the help of the Kelt-backed
// subcommands.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/help.h"
#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/ids/ids.h"

namespace vlx::datasources {

inline constexpr std::string_view KELT_ALPHA_NOTE = "Needs the Kelt alpha: `vlx experiments enable kelt`.";

// The required `<DATA_SOURCE_ID>` argument.
template <class T>
void add_data_source_id_arg(cli::Args<T>& a, std::string T::*member) {
    a.pos(member, "data_source_id", shared::ids::parse_database_or_data_source_id_arg)
        .value_name("DATA_SOURCE_ID")
        .help("Data source ID, or a Vellix link to it")
        .required();
}

// The environment list closing the help of the Kelt-backed subcommands (detach has its own).
void append_kelt_env_rows(cli::HelpBlock& block);

}  // namespace vlx::datasources
