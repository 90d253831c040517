// `vlx kelt catalog`: the workspace catalog (tables, SQL views, matviews) read through every page
// of the catalog tool, printed, and kept in the catalog completion cache
// <cache>/kelt/catalog-<environment>-<workspace UUID>.json (a compact JSON array of
// CachedCatalogItem).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kelt/catalog/args.h"
#include "commands/kelt/records.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/catalog.h"

namespace vlx::kelt::catalog {

inline constexpr std::size_t PAGE_LIMIT = 1000;

// Every item of every page, in order; afterwards the cache of the resolved workspace is updated
// (merged when `kinds` restricts the listing, replaced otherwise). A failed listing leaves the
// cache alone.
Result<json::RawList<CatalogItemSummary>> list(const std::vector<std::string>& kinds, bool include_archived,
                                               const std::optional<std::string>& vellix_version,
                                               const CommandContext& context);

// Json: the items; Human: the table KIND, NAME, PHYSICAL, ROWS, STATUS, ID, or "No catalog
// items found." on standard error; Plain: the rows.
Status print(StdoutLock& out, const json::RawList<CatalogItemSummary>& items, OutputMode mode);

// `vlx kelt catalog` and `catalog list`.
Status run(const Args& command, const CommandContext& context);

}  // namespace vlx::kelt::catalog
