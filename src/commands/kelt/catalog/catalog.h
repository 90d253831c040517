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
#include "commands/shared/kelt_tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/catalog.h"

namespace vlx::kelt::catalog {

inline constexpr std::size_t PAGE_LIMIT = 1000;

// Every item of every page, in order; afterwards the cache of the resolved workspace is updated
// (merged when `kinds` restricts the listing, replaced otherwise). A failed listing leaves the
// cache alone.
Result<std::vector<CatalogItemSummary>> list(const std::vector<std::string>& kinds, bool include_archived,
                                             const std::optional<std::string>& vellix_version,
                                             const CommandContext& context);

// Json: the items; Human: the table KIND, NAME, PHYSICAL, ROWS, STATUS, ID, or "No catalog
// items found." on standard error; Plain: the rows.
Status print(StdoutLock& out, std::span<const CatalogItemSummary> items, OutputMode mode);

std::vector<CachedCatalogItem> to_cached_items(std::span<const CatalogItemSummary> items);
// None when the workspace ID is not a UUID or there is no cache directory.
std::optional<std::filesystem::path> cache_path(Environment environment, std::string_view workspace_id);
// The cached entries; empty when the file is missing or unreadable.
std::vector<CachedCatalogItem> read_cache(Environment environment, std::string_view workspace_id);
// Never fails: any failure leaves the cache as it was.
void write_cache(Environment environment, std::string_view workspace_id, std::span<const CatalogItemSummary> items,
                 bool restricted);

// `vlx kelt catalog` and `catalog list`.
Status run(const Args& command, const CommandContext& context);

}  // namespace vlx::kelt::catalog
