// `vlx kelt views`: list, get, plan, apply and delete the SQL views of the workspace's Kelt
// database, one body a file beside this one; what plan, apply and get share: the SQL read
// from the options, the plan request and the detail printer.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/kelt/records.h"
#include "commands/kelt/views/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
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

Status print_detail(StdoutLock& out, const SqlViewDetail& detail, OutputMode mode);
// The text form (Human or Plain) of print_detail.
std::string render_detail(const SqlViewDetail& detail, OutputMode mode);

// What the plan and detail texts are made of: a label line of the views' width, "true"/"false",
// the plain "column" lines and the human table of the columns (nothing for no columns).
void label_line(std::string& out, std::string_view label, std::string_view value);
std::string_view bool_text(bool value);
void plain_column_lines(std::string& out, std::span<const SqlViewColumn> columns);
void human_columns_table(std::string& out, std::span<const SqlViewColumn> columns);

}  // namespace vlx::kelt::views
