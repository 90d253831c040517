// `vlx kelt views`: list, get, plan, apply and delete the SQL views of the workspace's Kelt
// database, and their printers.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "commands/kelt/views/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/catalog.h"
#include "records/kelt/sql_views.h"

namespace vlx::kelt::views {

Status run(const Args& command, const CommandContext& context);

// The view SQL from --sql, else from --file ("-": standard input), exactly as given; text that
// is blank after trimming is refused.
Result<std::string> read_sql(const std::optional<std::string>& sql, const std::optional<std::filesystem::path>& file);

// The plan of the SQL view `name` with `sql`, title and description.
Result<SqlViewPlan> plan_view(const std::string& name, const std::string& sql, const std::optional<std::string>& title,
                              const std::optional<std::string>& description,
                              const std::optional<std::string>& vellix_version, const CommandContext& context);

// True with --yes; a usage error (`refusal`, hint "Pass --yes to confirm.") when no question can
// be asked; otherwise "Drop SQL view <id-or-name>? [y/N] " on standard error and one line of
// standard input: "y" or "yes" (any case, blanks around) goes on, anything else warns
// "Aborted." and declines.
Result<bool> confirm_drop(bool yes, bool can_ask, std::string_view refusal, std::string_view id_or_name);

Status print_list(StdoutLock& out, std::span<const CatalogItemSummary> items, OutputMode mode);
Status print_plan(StdoutLock& out, const SqlViewPlan& plan, OutputMode mode);
Status print_detail(StdoutLock& out, const SqlViewDetail& detail, OutputMode mode);
Status print_dropped(StdoutLock& out, const SqlViewSummary& view, OutputMode mode);

// The text forms of the printers above (Human or Plain).
std::string render_plan(const SqlViewPlan& plan, OutputMode mode);
std::string render_detail(const SqlViewDetail& detail, OutputMode mode);
std::string render_dropped(const SqlViewSummary& view, OutputMode mode);

}  // namespace vlx::kelt::views
