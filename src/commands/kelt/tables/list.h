// `vlx kelt tables list`: every table of the workspace, kept in the table-ID completion cache.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kelt/tables/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/tables.h"

namespace vlx::kelt::tables {

inline constexpr std::size_t LIST_PAGE_LIMIT = 1000;

// Without a workspace ID no cache is written.
Status run_list(const ListArgs& args, const PublicApiClient& client, const std::optional<std::string>& workspace);

// Every table of every page of the table list, in order.
Result<std::vector<TableSummary>> list(const PublicApiClient& client);

// Writes the table cache (compact JSON array); failures are ignored.
void write_cache(std::string_view workspace_id, std::span<const TableSummary> tables);

Status print_list(StdoutLock& out, std::span<const TableSummary> tables, OutputMode mode);

}  // namespace vlx::kelt::tables
