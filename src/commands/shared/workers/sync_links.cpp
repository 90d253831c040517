/*
 * Turns a worker's sync status into database links, where an empty list can mean a failure as well
 * as a worker without synced databases.
 */
#include "commands/shared/workers/sync_links.h"

#include "records/syncs.h"
#include "util/url.h"

namespace vlx::shared::workers {

std::string sync_database_url(std::string_view base_url, std::string_view collection_id) {
    return std::string(base_url) + "/ds/" + encode_path_segment(collection_id);
}

std::vector<shared::deploy::DatabaseLink> fetch_sync_statuses_or_empty(InternalApiClient& client,
                                                                       std::string_view base_url,
                                                                       const std::string& worker_id) {
    std::vector<shared::deploy::DatabaseLink> links;
    auto status = client.get_sync_status(worker_id);
    if (!status) return links;
    for (std::size_t i = 0; i < status->sync_tasks.size(); ++i) {
        Result<SyncTaskStatus> task = status->sync_tasks.at(i);
        // One unreadable entry also discards the links gathered before it, so a partial list is
        // not returned.
        if (!task) return {};
        // Other capability types, and syncs without a collection ID, are passed over without
        // failing the list.
        if (task->capability_type != CapabilityType::Sync || !task->collection_id) continue;
        links.push_back({task->capability_key, sync_database_url(base_url, *task->collection_id)});
    }
    return links;
}

}  // namespace vlx::shared::workers
