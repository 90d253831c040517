// Arguments of `vlx kelt tables`: list, get, optimizations, plan, apply and
// ensure-model-view.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::kelt::tables {

// One table selected by its ID, and the output flags.
struct TableArgs {
    std::string table_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<TableArgs>& a);
};

struct ListArgs {
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

struct GetArgs {
    TableArgs table;
    static void describe(cli::Args<GetArgs>& a);
};

struct OptimizationsArgs {
    TableArgs table;
    static void describe(cli::Args<OptimizationsArgs>& a);
};

struct PlanArgs {
    std::filesystem::path file;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<PlanArgs>& a);
};

struct ApplyArgs {
    std::filesystem::path file;
    bool yes = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ApplyArgs>& a);
};

struct EnsureModelViewArgs {
    TableArgs table;
    static void describe(cli::Args<EnsureModelViewArgs>& a);
};

// `vellix_version` is the group's: accepted before or after the subcommand.
struct Args {
    std::optional<std::string> vellix_version;
    cli::ChosenSubcommand<ListArgs, GetArgs, OptimizationsArgs, PlanArgs, ApplyArgs, EnsureModelViewArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::kelt::tables
