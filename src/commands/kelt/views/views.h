// `vlx kelt views`: list, get, plan, apply and delete the SQL views of the workspace's Kelt
// database, one body a file beside this one; what plan, apply and get share: the SQL read
// from the options, the plan request and the detail printer.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/kelt/records.h"
#include "commands/kelt/views/args.h"
#include "commands/shared/kelt/table_rows.h"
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

// Where the plan and detail texts go, a piece of whole lines at a time.
using shared::kelt::TextSink;

Status print_detail(StdoutLock& out, const SqlViewDetail& detail, OutputMode mode);
// The text form (Human or Plain) of print_detail, whole, and in pieces.
std::string render_detail(const SqlViewDetail& detail, OutputMode mode);
Status write_detail(const SqlViewDetail& detail, OutputMode mode, const TextSink& sink);

// What the plan and detail texts are made of: a label line of the views' width, "true"/"false",
// the plain "column" lines and the human table of the columns (nothing for no columns), each
// column decoded as it is measured or written.
void label_line(std::string& out, std::string_view label, std::string_view value);
std::string_view bool_text(bool value);
Status write_plain_column_lines(const json::RawList<SqlViewColumn>& columns, const TextSink& sink);
Status write_human_columns_table(const json::RawList<SqlViewColumn>& columns, const TextSink& sink);
// The sink onto standard output for text of `mode`: plain lines exact, other text for people.
TextSink stdout_sink(StdoutLock& out, OutputMode mode);

}  // namespace vlx::kelt::views
