// Shell completion of Kelt arguments from the completion caches that Kelt listings keep. The
// environment and the workspace are those the command line being completed selects (its raw
// `--env` and `--workers-config-file`, else VELLIX_ENV and VELLIX_WORKERS_CONFIG_FILE); any
// failure offers nothing. Nothing here reaches the network.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace vlx::shared::kelt {

// Table IDs from the table cache; help: the table's title.
std::vector<cli::Candidate> complete_table_ids(std::string_view word, const cli::CompletionContext& ctx);
// Collection IDs from the related-collections cache.
std::vector<cli::Candidate> complete_related_collection_ids(std::string_view word, const cli::CompletionContext& ctx);
// Names, then IDs, of the catalog cache's entries (of `kind` only, when given); help: the kind
// and title.
std::vector<cli::Candidate> complete_catalog_ids(std::string_view word, std::optional<std::string_view> kind);

// Size tiers from the cluster-size cache; `VLX_10` when there are none.
std::vector<cli::Candidate> complete_cluster_sizes(std::string_view word, const cli::CompletionContext& ctx);

}  // namespace vlx::shared::kelt
