// The completion caches that Kelt commands keep under <cache dir>/kelt/: the tables of a
// workspace (`tables-<workspace>.json`), the collections that relation columns point to
// (`related-collections-<environment>-<workspace>.json`), the cluster size tiers and the
// workspace catalog (`catalog-<environment>-<workspace>.json`).
//
// Caches are compact JSON, replaced atomically, each change under the lock of its directory
// (`completion_cache::with_lock`), and never reported: a cache that cannot be found, read or
// written is simply not used (a lock not had in time is a warning). A file name is made only from a workspace ID of
// letters, digits and hyphens; any other ID has no cache.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/environment.h"
#include "json/raw_value.h"
#include "records/kelt/catalog.h"

namespace vlx::shared::kelt {

// The records of the Kelt service, named here as in the Kelt group.
using namespace vlx::records::kelt;

// Whether the text may name a cache file: not empty, letters, digits and hyphens only.
bool is_safe_cache_id(std::string_view id);

// Writes `content` to the cache file, creating its directory; every failure is ignored.
void write_cache_file(const std::filesystem::path& path, std::string_view content);

// <cache>/kelt/related-collections-<environment>-<workspace>.json, or none.
std::optional<std::filesystem::path> related_collections_cache_path(Environment environment,
                                                                    std::string_view workspace_id);
// The stored IDs in file order; empty when the file is missing or is not a JSON array of strings.
std::vector<std::string> read_related_collections_cache(Environment environment, std::string_view workspace_id);
// Adds the IDs to the cache: kept sorted by bytes, without repeats.
void record_related_collections(Environment environment, std::string_view workspace_id,
                                std::span<const std::string> collection_ids);
inline void record_related_collections(Environment environment, std::string_view workspace_id,
                                       std::string collection_id) {
    record_related_collections(environment, workspace_id, std::span<const std::string>(&collection_id, 1));
}

// <cache>/kelt/cluster-sizes-<environment>-<workspace>.json, or none.
std::optional<std::filesystem::path> cluster_sizes_cache_path(Environment environment, std::string_view workspace_id);
// Replaces the cached size tier names; an empty list leaves the file as it is.
void write_cluster_sizes_cache(Environment environment, std::string_view workspace_id,
                               const json::RawList<std::string>& sizes);

// <cache>/kelt/tables-<workspace>.json, or none.
std::optional<std::filesystem::path> tables_cache_path(std::string_view workspace_id);

// The catalog cache <cache>/kelt/catalog-<environment>-<workspace UUID>.json: a compact JSON
// array of CachedCatalogItem.
// None when the workspace ID is not a UUID or there is no cache directory.
std::optional<std::filesystem::path> catalog_cache_path(Environment environment, std::string_view workspace_id);
// The cached entries; empty when the file is missing or unreadable.
std::vector<CachedCatalogItem> read_catalog_cache(Environment environment, std::string_view workspace_id);
// Merges `items` into the cache when the listing was `restricted` to some kinds, replaces it
// otherwise. Never fails: any failure leaves the cache as it was.
void write_catalog_cache(Environment environment, std::string_view workspace_id,
                         const json::RawList<CatalogItemSummary>& items, bool restricted);

}  // namespace vlx::shared::kelt
