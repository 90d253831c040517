// Arguments of `vlx kelt columns`: optimize, unoptimize, create, update and
// delete one column of a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/kelt/value_sets.h"
#include "commands/shared/arguments/output_args.h"
#include "commands/shared/ids/ids.h"

namespace vlx::kelt::columns {

// After parsing, dry_run and wait are not both set. Code that fills this struct by hand must keep
// that rule itself.
struct OptimizeArgs {
    std::string table_id;
    std::string column_id;
    bool dry_run = false;
    bool wait = false;
    // In seconds, and without effect unless wait is set.
    std::uint64_t timeout = 300;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<OptimizeArgs>& a);
};

struct UnoptimizeArgs {
    std::string table_id;
    std::string column_id;
    // When false, the command has to ask first, and fails where it cannot ask.
    bool yes = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<UnoptimizeArgs>& a);
};

// The struct itself allows pairs that make no sense, such as a text column with select options.
// Only values that passed validate_create_args should reach add_input.
struct CreateArgs {
    std::string table_id;
    std::string name;
    std::string title;
    // A placeholder until parsing: --type is required, so the command line supplies the value.
    ColumnType column_type = ColumnType::Text;
    // Canonical (lower-case, hyphenated) collection UUID.
    std::optional<std::string> related_collection_id;
    ColumnMutability mutability = ColumnMutability::ReadOnly;
    // In the order given; names may repeat until validate_create_args has run.
    std::vector<shared::ids::SelectOption> options;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<CreateArgs>& a);
};

struct UpdateArgs {
    std::string table_id;
    std::string column_id;
    // Kept as typed, with any surrounding whitespace; run_update does the trimming.
    std::string title;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<UpdateArgs>& a);
};

struct DeleteArgs {
    std::string table_id;
    std::string column_id;
    bool yes = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<DeleteArgs>& a);
};

// `vellix_version` is the group's: accepted before or after the subcommand.
struct Args {
    std::optional<std::string> vellix_version;
    // Holds the arguments of the chosen subcommand, and its type decides which handler run and
    // run_with_client call.
    cli::ChosenSubcommand<OptimizeArgs, UnoptimizeArgs, CreateArgs, UpdateArgs, DeleteArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::kelt::columns
