// `vlx workers webhooks list`: the URL of each webhook capability of a worker.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "commands/workers/setup.h"
#include "commands/workers/webhooks/args.h"
#include "error.h"
#include "output.h"
#include "records/capabilities.h"

namespace vlx::workers::webhooks {

// One webhook capability and the URL shown for it.
struct WebhookUrlEntry {
    const Capability* capability;
    std::string url;
};

// For each capability of kind "webhook" with at least one URL, in order, the
// capability and its first URL.
std::vector<WebhookUrlEntry> webhook_capability_urls(const std::vector<Capability>& capabilities);

// The --json form of the list: one object per entry with "key", "url",
// "worker_id", "worker_name" (only when known) and "workspace_id".
nlohmann::json webhook_list_json(const std::vector<WebhookUrlEntry>& entries, std::string_view worker_id,
                                 const std::optional<std::string>& worker_name, std::string_view workspace_id);

// The --verbose lines about the URLs of every webhook capability.
HumanText webhook_debug_lines(const std::vector<Capability>& capabilities);

Status run_list(const ListArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::webhooks
