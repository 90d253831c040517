/*
 * Keeps small JSON files of names and IDs that completion can offer later without asking the
 * service. Path functions turn an environment and a workspace ID into a file name and give none
 * when the ID is unfit, and the readers and writers stop quietly at that point. Readers turn a
 * missing or undecodable file into an empty list, so callers can't tell it from an empty cache.
 * The two merging writers read the old file, combine and write it back inside one lock, so that
 * two commands running at once don't lose each other's entries.
 */
#include "commands/shared/kelt/caches.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <unordered_map>

#include "commands/shared/completion/completion_cache.h"
#include "commands/shared/ids/ids.h"
#include "config/paths.h"
#include "json/json.h"
#include "util/file_read.h"

namespace vlx::shared::kelt {

namespace {

// An empty cache directory is refused like a missing one, because joining onto an empty path would
// give the relative path "kelt/..." and put the file under the current directory.
std::optional<std::filesystem::path> kelt_cache_file(const std::string& name) {
    auto dir = cache_dir();
    if (!dir || dir->empty()) return std::nullopt;
    return *dir / "kelt" / name;
}

}  // namespace

bool is_safe_cache_id(std::string_view id) { return shared::completion::is_safe_id(id); }

void write_cache_file(const std::filesystem::path& path, std::string_view content) {
    shared::completion::write_file(path, content);
}

std::optional<std::filesystem::path> related_collections_cache_path(Environment environment,
                                                                    std::string_view workspace_id) {
    // The ID becomes part of a file name, so this check must come before the name is built: a
    // separator or dots in the ID could otherwise lead out of the cache directory.
    if (!is_safe_cache_id(workspace_id)) return std::nullopt;
    return kelt_cache_file("related-collections-" + std::string(environment.as_str()) + "-" +
                           std::string(workspace_id) + ".json");
}

std::vector<std::string> read_related_collections_cache(Environment environment, std::string_view workspace_id) {
    auto path = related_collections_cache_path(environment, workspace_id);
    if (!path) return {};
    auto text = read_file_or_nothing(*path);
    if (!text) return {};
    auto ids = json::deserialize<std::vector<std::string>>(*text);
    if (!ids) return {};
    return std::move(ids).value();
}

void record_related_collections(Environment environment, std::string_view workspace_id,
                                std::span<const std::string> collection_ids) {
    auto path = related_collections_cache_path(environment, workspace_id);
    if (!path) return;
    shared::completion::with_lock(*path, [&] {
        // The read has to happen inside the lock; done before it, an ID that another process added
        // in between would be overwritten. An unreadable file counts as empty here and is replaced
        // by the new IDs alone.
        std::vector<std::string> stored = read_related_collections_cache(environment, workspace_id);
        // The set both sorts and drops repeats: stored ["b","a"] with new IDs "a" and "c" is
        // written as ["a","b","c"].
        std::set<std::string> ids(std::make_move_iterator(stored.begin()), std::make_move_iterator(stored.end()));
        ids.insert(collection_ids.begin(), collection_ids.end());
        auto text = json::serialize(std::vector<std::string>(ids.begin(), ids.end()), json::Layout::Compact);
        if (text) write_cache_file(*path, *text);
    });
}

std::optional<std::filesystem::path> cluster_sizes_cache_path(Environment environment, std::string_view workspace_id) {
    if (!is_safe_cache_id(workspace_id)) return std::nullopt;
    return kelt_cache_file("cluster-sizes-" + std::string(environment.as_str()) + "-" + std::string(workspace_id) +
                           ".json");
}

void write_cluster_sizes_cache(Environment environment, std::string_view workspace_id,
                               const json::RawList<std::string>& sizes) {
    // A listing without tiers keeps the earlier names, so completion goes on offering them.
    if (sizes.empty()) return;
    auto path = cluster_sizes_cache_path(environment, workspace_id);
    if (!path) return;
    // The list's text is the compact JSON of its names.
    write_cache_file(*path, sizes.compact());
}

std::optional<std::filesystem::path> tables_cache_path(std::string_view workspace_id) {
    if (!is_safe_cache_id(workspace_id)) return std::nullopt;
    return kelt_cache_file("tables-" + std::string(workspace_id) + ".json");
}

namespace {

// The cache entry of item i; none for an item that does not decode (each was read as one).
std::optional<CachedCatalogItem> cached_catalog_item(const json::RawList<CatalogItemSummary>& items, std::size_t i) {
    auto item = items.at(i);
    // The callers skip an empty result, so one bad item costs its own entry and not the whole
    // cache.
    if (!item) return std::nullopt;
    return CachedCatalogItem{std::move(item->id), std::move(item->name), std::move(item->title), std::move(item->kind)};
}

}  // namespace

// The canonical form goes into the name, so the compact and the hyphenated spelling of one
// workspace ID share a file. The text is not trimmed first: an ID with spaces around it has no
// cache.
std::optional<std::filesystem::path> catalog_cache_path(Environment environment, std::string_view workspace_id) {
    auto workspace = shared::ids::canonical_uuid(workspace_id);
    if (!workspace) return std::nullopt;
    auto dir = cache_dir();
    if (!dir || dir->empty()) return std::nullopt;
    return *dir / "kelt" / ("catalog-" + std::string(environment.as_str()) + "-" + *workspace + ".json");
}

std::vector<CachedCatalogItem> read_catalog_cache(Environment environment, std::string_view workspace_id) {
    auto path = catalog_cache_path(environment, workspace_id);
    if (!path) return {};
    auto text = read_file_or_nothing(*path);
    if (!text) return {};
    auto entries = json::deserialize<std::vector<CachedCatalogItem>>(*text);
    if (!entries) return {};
    return std::move(entries).value();
}

void write_catalog_cache(Environment environment, std::string_view workspace_id,
                         const json::RawList<CatalogItemSummary>& items, bool restricted) {
    auto path = catalog_cache_path(environment, workspace_id);
    if (!path) return;
    shared::completion::with_lock(*path, [&] {
        if (!restricted) {
            // The whole listing replaces the cache: written entry by entry, none held beside its text.
            std::string text = "[";
            for (std::size_t i = 0; i < items.size(); ++i) {
                auto entry = cached_catalog_item(items, i);
                if (!entry) continue;
                auto compact = json::serialize(*entry, json::Layout::Compact);
                // Leaving before the write keeps the old file whole; nothing reaches the disk
                // until the closing bracket is in the text.
                if (!compact) return;
                // The comma depends on the text and not on i, since the first items may have been
                // skipped: if item 0 is dropped, item 1 still follows "[" directly. An empty
                // listing gives "[]".
                if (text.size() > 1) text += ',';
                text += *compact;
            }
            text += ']';
            write_cache_file(*path, text);
            return;
        }
        // Merged by ID (the first entry of an ID replaced), found through an index rather than a
        // search per item.
        std::vector<CachedCatalogItem> entries = read_catalog_cache(environment, workspace_id);
        std::unordered_map<std::string, std::size_t> index;
        // emplace keeps the position already stored, so when the file holds an ID twice the index
        // points to the first of them and the later one stays as it is.
        for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].id, i);
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto item = cached_catalog_item(items, i);
            if (!item) continue;
            // entries.size() is the position the item gets if it is new, so it must be taken
            // before push_back. With A and B cached, a listing of B, C and C again replaces
            // position 1, appends C at 2, then replaces position 2. Cached entries that the
            // listing lacks stay, as it covered only some kinds. The ID is copied into the index
            // here because the item is moved away just below.
            auto [at, added] = index.emplace(item->id, entries.size());
            if (added) {
                entries.push_back(std::move(*item));
            } else {
                entries[at->second] = std::move(*item);
            }
        }
        auto text = json::serialize(entries, json::Layout::Compact);
        if (text) write_cache_file(*path, *text);
    });
}

}  // namespace vlx::shared::kelt
