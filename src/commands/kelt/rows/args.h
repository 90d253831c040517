// Arguments of `vlx kelt rows`: get one row, query a table or view, import
// rows from a CSV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/kelt/value_sets.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::kelt::rows {

struct GetArgs {
    std::string table_id;
    std::string row_id;
    std::optional<std::string> view_id;
    shared::arguments::OutputArgs output;
    // The group's `--vellix-version`, handed down by the group before the body runs.
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<GetArgs>& a);
};

// Exactly one of `table_id` and `view_id` is set.
struct QueryArgs {
    std::optional<std::string> table_id;
    std::optional<std::string> view_id;
    std::optional<std::string> query;
    std::optional<std::filesystem::path> query_file;
    std::optional<std::filesystem::path> filter_file;
    std::optional<std::filesystem::path> sort_file;
    std::vector<std::string> columns;
    std::optional<std::string> cursor;
    std::optional<std::uint64_t> offset;
    std::optional<std::uint64_t> limit;
    bool all = false;
    shared::arguments::OutputArgs output;
    // The group's `--vellix-version`, handed down by the group before the body runs.
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<QueryArgs>& a);
};

struct ImportArgs {
    std::string table_id;
    std::filesystem::path file;
    std::optional<std::filesystem::path> mapping;
    // `--map DESTINATION=HEADER` and `--date-format DESTINATION=FORMAT`, as typed.
    std::vector<std::string> mappings;
    std::vector<std::string> date_formats;
    bool ignore_unmapped = false;
    bool dry_run = false;
    std::optional<InputFormat> input_format;
    // The group's `--vellix-version`, handed down by the group before the body runs.
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<ImportArgs>& a);
};

// `vellix_version` is the group's: accepted before or after the subcommand.
struct Args {
    std::optional<std::string> vellix_version;
    cli::ChosenSubcommand<GetArgs, QueryArgs, ImportArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::kelt::rows
