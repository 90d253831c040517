// `vlx kelt tables list`: every table of the workspace, kept in the table-ID completion cache.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "commands/kelt/records.h"
#include "commands/kelt/tables/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/tables.h"

namespace vlx::kelt::tables {

inline constexpr std::size_t LIST_PAGE_LIMIT = 1000;

// Without a workspace ID no cache is written.
Status run_list(const ListArgs& args, const PublicApiClient& client, const std::optional<std::string>& workspace);

// Every table of every page of the table list, in order, each kept as text.
Result<json::RawList<TableSummary>> list(const PublicApiClient& client);

// Writes the table cache (compact JSON array); failures are ignored.
void write_cache(std::string_view workspace_id, const json::RawList<TableSummary>& tables);

// Prints the tables one at a time: none is held decoded beside its text.
Status print_list(StdoutLock& out, const json::RawList<TableSummary>& tables, OutputMode mode);

}  // namespace vlx::kelt::tables
