// Arguments of `vlx kelt views`: list, get, plan, apply and delete SQL views.
// Each leaf carries its own `--vellix-version`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"
#include "commands/shared/output_args.h"

namespace vlx::kelt {

struct ViewListArgs {
    bool include_archived = false;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<ViewListArgs>& a);
};

// A view UUID or its stable workspace name.
struct ViewArgs {
    std::string id_or_name;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<ViewArgs>& a);
};

// At most one of `sql` and `file` ("-" stands for standard input).
struct ViewPlanArgs {
    std::string name;
    std::optional<std::string> sql;
    std::optional<std::filesystem::path> file;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<ViewPlanArgs>& a);
};

struct ViewApplyArgs {
    std::string name;
    std::optional<std::string> sql;
    std::optional<std::filesystem::path> file;
    std::optional<std::string> title;
    std::optional<std::string> description;
    bool yes = false;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<ViewApplyArgs>& a);
};

struct ViewDeleteArgs {
    std::string id_or_name;
    bool yes = false;
    std::optional<std::string> vellix_version;
    OutputArgs output;
    static void describe(cli::Args<ViewDeleteArgs>& a);
};

struct ViewsCommand {
    std::variant<ViewListArgs, ViewArgs, ViewPlanArgs, ViewApplyArgs, ViewDeleteArgs> command;
    static void describe(cli::Args<ViewsCommand>& a);
};

}  // namespace vlx::kelt
