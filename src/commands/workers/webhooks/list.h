// `vlx workers webhooks list`: the URL of each webhook capability of a worker.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/workers/setup.h"
#include "commands/workers/webhooks/args.h"
#include "error.h"
#include "output.h"
#include "records/capabilities.h"

namespace vlx::workers::webhooks {

// One webhook capability's key and the URL shown for it.
struct WebhookUrlEntry {
    std::string key;
    std::string url;
};

// For each capability of kind "webhook" with at least one URL, in order, its
// key and its first URL.
std::vector<WebhookUrlEntry> webhook_capability_urls(const std::vector<Capability>& capabilities);

// The --json form of the list, handed to `sink` in pieces as the tree of it
// would be printed (without the final line feed): one object per entry with
// "key", "url", "worker_id", "worker_name" (only when known) and
// "workspace_id".
Status write_webhook_list_json(const std::vector<WebhookUrlEntry>& entries, std::string_view worker_id,
                               const std::optional<std::string>& worker_name, std::string_view workspace_id,
                               const std::function<Status(std::string_view)>& sink);

// The --verbose lines about the URLs of every webhook capability.
HumanText webhook_debug_lines(const std::vector<Capability>& capabilities);

Status run_list(const ListArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::webhooks
