// The completion caches of apps workflows and worker webhooks: small JSON
// arrays of strings under the cache directory that listing commands keep and
// shell completion reads, so completing a key or run ID never reaches the
// network.
//
//     <cache>/apps/<kind>-<environment>-<worker>.json
//     <cache>/workers/webhook-keys-<environment>-<worker>.json
//
// A cache is a convenience: no failure fails a command. A missing or
// damaged file reads as an empty list and the next recording replaces it. A
// file name is made only from an ID of letters, digits and hyphens; any other
// ID has no cache. Files are compact JSON, replaced atomically, each change
// (a merge from its read to its write) holding the lock of the caches of its
// directory (`.lock` there) against other processes; a lock that cannot be had
// (in time) is a warning, and the cache is left as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/environment.h"
#include "records/capabilities.h"
#include "records/workflow_runs.h"
#include "records/workflows.h"

namespace vlx::shared::completion {

enum class Kind : std::uint8_t { WorkflowKeys, ManualWorkflowKeys, WorkflowRunIds, WorkflowAttemptRunIds };

// "workflow-keys", "manual-workflow-keys", "workflow-run-ids", "workflow-attempt-run-ids".
std::string_view kind_name(Kind kind);

// Run-ID lists keep this many, most recently recorded first.
inline constexpr std::size_t MAX_RECENT_IDS = 200;

// Whether the text may name a cache file: not empty, letters, digits and hyphens only.
bool is_safe_id(std::string_view id);
// Runs `change` (which reads and writes the cache file `path`) holding the lock of the caches of its
// directory, which is created. A directory that cannot be made skips `change`; a lock that cannot
// be had (another process keeps it too long) skips it with a warning line.
void with_lock(const std::filesystem::path& path, const std::function<void()>& change);
// Writes `content` over the file (atomically) under its lock, creating its directory; every
// failure is ignored.
void write_file(const std::filesystem::path& path, std::string_view content);
// The file's strings; empty when it is missing, unreadable or not a JSON array of strings.
std::vector<std::string> read_string_array(const std::filesystem::path& path);
// Compact JSON array of the strings.
std::string string_array_json(std::span<const std::string> items);

std::optional<std::filesystem::path> path(Kind kind, Environment environment, std::string_view worker_id);
std::vector<std::string> read_ids(Kind kind, Environment environment, std::string_view worker_id);
void write_ids(Kind kind, Environment environment, std::string_view worker_id, std::span<const std::string> ids);

std::optional<std::filesystem::path> webhook_keys_path(Environment environment, std::string_view worker_id);
std::vector<std::string> read_webhook_keys(Environment environment, std::string_view worker_id);
void write_webhook_keys(Environment environment, std::string_view worker_id, std::span<const std::string> keys);

// The keys of the workflows into workflow-keys, those of the workflows with a manual input schema
// into manual-workflow-keys; both sorted, unique, replaced every time.
void record_workflow_keys(Environment environment, std::string_view worker_id, std::vector<std::string> keys,
                          std::vector<std::string> manual_keys);
// The attempts' run IDs, listed in order, front-merged into workflow-attempt-run-ids the last
// listed first.
void record_attempt_run_ids(Environment environment, std::string_view worker_id,
                            std::span<const std::string> attempt_run_ids);
// A run's attempt run ID (its latest when none) and its latest, front-merged.
void record_run_attempt_id(Environment environment, std::string_view worker_id,
                           const std::optional<std::string>& attempt_run_id, const std::string& latest_attempt_run_id);
// One ID front-merged into the kind's list; several, in their order (a page's run IDs or its
// runs' latest attempt run IDs).
void add_ids(Kind kind, Environment environment, std::string_view worker_id, const std::string& id);
void add_ids(Kind kind, Environment environment, std::string_view worker_id, std::span<const std::string> ids);

// The keys of the capabilities whose kind is "webhook", in their order.
std::vector<std::string> collect_webhook_keys(std::span<const Capability> capabilities);
// Those keys, sorted and unique, replacing the webhook-key file.
void record_webhook_keys(Environment environment, std::string_view worker_id, std::span<const Capability> capabilities);
// The current keys plus `key`, sorted and unique.
void add_webhook_key(Environment environment, std::string_view worker_id, const std::string& key);

// `fresh` in order, then `current`, each ID once, at most `limit`.
std::vector<std::string> front_merge(std::span<const std::string> fresh, std::span<const std::string> current,
                                     std::size_t limit = MAX_RECENT_IDS);

}  // namespace vlx::shared::completion
