// `vlx kelt rows`: query, get and import the rows of a Kelt table or view; what the query and
// the lookup of one row share: the row printer and the errors of a refused query.
#pragma once

#include <string>
#include <string_view>

#include "commands/kelt/records.h"
#include "commands/kelt/rows/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "json/raw_value.h"
#include "output.h"
#include "records/kelt/queries.h"

namespace vlx::kelt::rows {

inline constexpr std::string_view QUERY_INVALID_HINT = "Use table and column IDs returned by `vlx kelt tables get`.";

// The table text of one cell: empty for none or null, a string as itself, other values as
// compact JSON; tabs, line feeds and carriage returns made blanks.
std::string cell_text(const json::RawValue* cell);

Status print_query_response(StdoutLock& out, const kelt::QueryResponse& response, OutputMode mode);

CliError query_rejected_error(const kelt::QueryRejected& rejected);
CliError add_query_invalid_hint(CliError error);

// `vlx kelt rows`: the subcommand's body, given the group's Vellix-Version.
Status run(const Args& command, const CommandContext& context);

}  // namespace vlx::kelt::rows
