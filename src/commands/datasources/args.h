// Arguments of `vlx datasources`.
#pragma once

#include <variant>

#include "cli/command.h"

namespace vlx {

struct QueryArgs {};
struct ResolveArgs {};
struct CreateFromKeltArgs {};
struct SubsetsArgs {};
struct SyncDataSourceArgs {};
struct DetachDataSourceArgs {};

using DatasourcesCommand = std::variant<QueryArgs, ResolveArgs, CreateFromKeltArgs, SubsetsArgs, SyncDataSourceArgs,
                                        DetachDataSourceArgs>;

struct DatasourcesArgs {
    DatasourcesCommand command;
    static void describe(cli::Args<DatasourcesArgs>& a);
};

}  // namespace vlx
