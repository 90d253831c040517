// `vlx kelt views delete`: drops a SQL view once the user agrees (or --yes).
#pragma once

#include <string>
#include <string_view>

#include "commands/kelt/records.h"
#include "commands/kelt/views/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/sql_views.h"

namespace vlx::kelt::views {

Status run_delete(const DeleteArgs& args, const CommandContext& context);

// True with --yes; a usage error (`refusal`, hint "Pass --yes to confirm.") when no question can
// be asked; otherwise "Drop SQL view <id-or-name>? [y/N] " on standard error and one line of
// standard input: "y" or "yes" (any case, blanks around) goes on, anything else warns
// "Aborted." and declines.
Result<bool> confirm_drop(bool yes, bool can_ask, std::string_view refusal, std::string_view id_or_name);

Status print_dropped(StdoutLock& out, const SqlViewSummary& view, OutputMode mode);
// The text form (Human or Plain) of print_dropped.
std::string render_dropped(const SqlViewSummary& view, OutputMode mode);

}  // namespace vlx::kelt::views
