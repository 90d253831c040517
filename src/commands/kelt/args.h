// The `vlx kelt` command tree: `Args`, the parsed form of one `vlx kelt …` command line, with
// the `sql` leaf declared here and each sub-group (cluster, catalog, tables, columns, rows,
// views, jobs) in its own folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/kelt/catalog/args.h"
#include "commands/kelt/cluster/args.h"
#include "commands/kelt/columns/args.h"
#include "commands/kelt/jobs/args.h"
#include "commands/kelt/rows/args.h"
#include "commands/kelt/tables/args.h"
#include "commands/kelt/views/args.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::kelt {

// -- sql ------------------------------------------------------------------------

struct SqlArgs {
    std::optional<std::string> sql;
    // "-" stands for standard input.
    std::optional<std::filesystem::path> file;
    std::optional<std::uint64_t> timeout;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<SqlArgs>& a);
};

// The parsed `vlx kelt` command line. The `kelt` command itself (about, help
// block, experiment gate) is declared with the top-level tree.
struct Args {
    cli::ChosenSubcommand<cluster::Args, catalog::Args, tables::Args, columns::Args, rows::Args, SqlArgs, views::Args,
                          jobs::Args>
        command;
    static void describe(cli::Args<Args>& a);
};

// The help text after `vlx kelt --help`: what the group covers, the alpha access, output, environment.
std::string help_block();

}  // namespace vlx::kelt
