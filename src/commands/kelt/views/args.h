// Arguments of `vlx kelt views`: list, get, plan, apply and delete SQL views.
// Each leaf carries its own `--vellix-version`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::kelt::views {

struct ListArgs {
    bool include_archived = false;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

// A view UUID or its stable workspace name.
struct GetArgs {
    std::string id_or_name;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<GetArgs>& a);
};

// At most one of `sql` and `file` ("-" stands for standard input).
struct PlanArgs {
    std::string name;
    std::optional<std::string> sql;
    std::optional<std::filesystem::path> file;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<PlanArgs>& a);
};

struct ApplyArgs {
    std::string name;
    std::optional<std::string> sql;
    std::optional<std::filesystem::path> file;
    std::optional<std::string> title;
    std::optional<std::string> description;
    bool yes = false;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ApplyArgs>& a);
};

struct DeleteArgs {
    std::string id_or_name;
    bool yes = false;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<DeleteArgs>& a);
};

struct Args {
    cli::ChosenSubcommand<ListArgs, GetArgs, PlanArgs, ApplyArgs, DeleteArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::kelt::views
