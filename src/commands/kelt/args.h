// The `vlx kelt` command tree: the cluster, catalog, tables, SQL and jobs
// commands declared here, the columns, rows and views groups in their own
// files, and `KeltCommand`, the parsed form of one `vlx kelt …` command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "commands/kelt/columns/args.h"
#include "commands/kelt/rows/args.h"
#include "commands/kelt/value_sets.h"
#include "commands/kelt/views/args.h"
#include "commands/shared/output_args.h"

namespace vlx {

namespace kelt {

// One table selected by its ID, and the output flags.
struct TableArgs {
    std::string table_id;
    OutputArgs output;
    static void describe(cli::Args<TableArgs>& a);
};

// -- cluster --------------------------------------------------------------------

struct ClusterProvisionArgs {
    std::optional<std::string> size;
    bool wait = false;
    std::uint64_t timeout = 600;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<ClusterProvisionArgs>& a);
};

struct ClusterStatusArgs {
    bool check = false;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<ClusterStatusArgs>& a);
};

struct ClusterSizesArgs {
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<ClusterSizesArgs>& a);
};

struct ClusterCommand {
    std::variant<ClusterProvisionArgs, ClusterStatusArgs, ClusterSizesArgs> command;
    static void describe(cli::Args<ClusterCommand>& a);
};

// -- catalog --------------------------------------------------------------------

struct CatalogListArgs {
    std::vector<CatalogKind> kinds;
    bool include_archived = false;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<CatalogListArgs>& a);
};

// `vlx kelt catalog` lists by itself or through `list`: its own options
// (`list_args`) and a subcommand exclude each other.
struct CatalogCommand {
    std::optional<std::variant<CatalogListArgs>> command;
    CatalogListArgs list_args;
    static void describe(cli::Args<CatalogCommand>& a);

    // The listing asked for, whichever way it was written.
    const CatalogListArgs& listing() const { return command ? std::get<CatalogListArgs>(*command) : list_args; }
};

// -- tables ---------------------------------------------------------------------

struct TablesListArgs {
    OutputArgs output;
    static void describe(cli::Args<TablesListArgs>& a);
};

struct TablesGetArgs {
    TableArgs table;
    static void describe(cli::Args<TablesGetArgs>& a);
};

struct TablesOptimizationsArgs {
    TableArgs table;
    static void describe(cli::Args<TablesOptimizationsArgs>& a);
};

struct TablePlanArgs {
    std::filesystem::path file;
    OutputArgs output;
    static void describe(cli::Args<TablePlanArgs>& a);
};

struct TableApplyArgs {
    std::filesystem::path file;
    bool yes = false;
    OutputArgs output;
    static void describe(cli::Args<TableApplyArgs>& a);
};

struct TablesEnsureModelViewArgs {
    TableArgs table;
    static void describe(cli::Args<TablesEnsureModelViewArgs>& a);
};

// `vellix_version` is the group's: accepted before or after the subcommand.
struct TablesCommand {
    std::optional<std::string> vellix_version;
    std::variant<TablesListArgs, TablesGetArgs, TablesOptimizationsArgs, TablePlanArgs, TableApplyArgs,
                 TablesEnsureModelViewArgs>
        command;
    static void describe(cli::Args<TablesCommand>& a);
};

// -- sql ------------------------------------------------------------------------

struct SqlArgs {
    std::optional<std::string> sql;
    // "-" stands for standard input.
    std::optional<std::filesystem::path> file;
    std::optional<std::uint64_t> timeout;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<SqlArgs>& a);
};

// -- jobs -----------------------------------------------------------------------

struct JobsListArgs {
    std::vector<JobStatus> statuses;
    std::vector<JobKind> kinds;
    std::optional<std::uint32_t> limit;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<JobsListArgs>& a);
};

struct JobsGetArgs {
    std::string job_id;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<JobsGetArgs>& a);
};

struct JobsWaitArgs {
    std::string job_id;
    std::uint64_t timeout = 300;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<JobsWaitArgs>& a);
};

struct JobsCommand {
    std::variant<JobsListArgs, JobsGetArgs, JobsWaitArgs> command;
    static void describe(cli::Args<JobsCommand>& a);
};

}  // namespace kelt

// The parsed `vlx kelt` command line. The `kelt` command itself (about, help
// block, experiment gate) is declared with the top-level tree.
struct KeltCommand {
    std::variant<kelt::ClusterCommand, kelt::CatalogCommand, kelt::TablesCommand, kelt::ColumnsCommand,
                 kelt::RowsCommand, kelt::SqlArgs, kelt::ViewsCommand, kelt::JobsCommand>
        command;
    static void describe(cli::Args<KeltCommand>& a);
};

}  // namespace vlx
