// Arguments of `vlx kelt columns`: optimize, unoptimize, create, update and
// delete one column of a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "commands/kelt/value_sets.h"
#include "commands/shared/ids.h"
#include "commands/shared/output_args.h"

namespace vlx::kelt {

struct OptimizeColumnArgs {
    std::string table_id;
    std::string column_id;
    bool dry_run = false;
    bool wait = false;
    std::uint64_t timeout = 300;
    OutputArgs output;
    static void describe(cli::Args<OptimizeColumnArgs>& a);
};

struct UnoptimizeColumnArgs {
    std::string table_id;
    std::string column_id;
    bool yes = false;
    OutputArgs output;
    static void describe(cli::Args<UnoptimizeColumnArgs>& a);
};

struct CreateColumnArgs {
    std::string table_id;
    std::string name;
    std::string title;
    ColumnType column_type = ColumnType::Text;
    // Canonical (lower-case, hyphenated) collection UUID.
    std::optional<std::string> related_collection_id;
    ColumnMutability mutability = ColumnMutability::ReadOnly;
    std::vector<ids::SelectOption> options;
    OutputArgs output;
    static void describe(cli::Args<CreateColumnArgs>& a);
};

struct UpdateColumnArgs {
    std::string table_id;
    std::string column_id;
    std::string title;
    OutputArgs output;
    static void describe(cli::Args<UpdateColumnArgs>& a);
};

struct DeleteColumnArgs {
    std::string table_id;
    std::string column_id;
    bool yes = false;
    OutputArgs output;
    static void describe(cli::Args<DeleteColumnArgs>& a);
};

// `vellix_version` is the group's: accepted before or after the subcommand.
struct ColumnsCommand {
    std::optional<std::string> vellix_version;
    std::variant<OptimizeColumnArgs, UnoptimizeColumnArgs, CreateColumnArgs, UpdateColumnArgs, DeleteColumnArgs>
        command;
    static void describe(cli::Args<ColumnsCommand>& a);
};

}  // namespace vlx::kelt
