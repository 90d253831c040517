// The databases that a worker's sync capabilities write to, as links.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/shared/deploy/deploy.h"
#include "rpc/client.h"

namespace vlx::shared::workers {

// "<base>/ds/<collectionId>": the web address of a sync's database.
std::string sync_database_url(std::string_view base_url, std::string_view collection_id);

// One link per sync capability with a database, in the service's order; any
// failure of the request gives the empty list.
std::vector<shared::deploy::DatabaseLink> fetch_sync_statuses_or_empty(InternalApiClient& client,
                                                                       std::string_view base_url,
                                                                       const std::string& worker_id);

}  // namespace vlx::shared::workers
