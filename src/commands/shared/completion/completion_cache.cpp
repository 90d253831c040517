/*
 * Keeps completion values in small JSON files, one string array for each combination of value
 * kind, environment and worker. Reads take no lock and turn a missing or malformed file into an
 * empty list. Changes run under a lock shared by the files of one directory, and the new content
 * is put in place atomically. Some recorders replace a whole list, while others read the old one
 * under the lock and merge into it, so that additions by parallel commands are kept.
 */
#include "commands/shared/completion/completion_cache.h"

#include <algorithm>
#include <system_error>

#include "config/paths.h"
#include "json/json.h"
#include "status.h"
#include "util/atomic_file.h"
#include "util/file_lock.h"
#include "util/file_read.h"
#include "util/working_names.h"

namespace vlx::shared::completion {

namespace {

std::optional<std::filesystem::path> cache_file(std::string_view dir, std::string_view prefix, Environment environment,
                                                std::string_view worker_id) {
    // The worker ID becomes part of a file name, so one with a slash or a dot gives no path, and
    // the callers then skip the cache.
    if (!is_safe_id(worker_id)) return std::nullopt;
    auto root = cache_dir();
    if (!root || root->empty()) return std::nullopt;
    // With prefix "webhook-keys", environment text "prod" and worker "w1", the name is
    // "webhook-keys-prod-w1.json".
    std::string name(prefix);
    name += '-';
    name += environment.as_str();
    name += '-';
    name += worker_id;
    name += ".json";
    return *root / std::string(dir) / name;
}

// Sorting has to come first, because std::unique drops only adjacent repeats: b, a, b becomes a,
// b, b and then a, b.
std::vector<std::string> sorted_unique(std::vector<std::string> items) {
    std::stable_sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

void front_merge_into(Kind kind, Environment environment, std::string_view worker_id,
                      std::span<const std::string> fresh) {
    auto file = path(kind, environment, worker_id);
    if (!file) return;
    // The old list is read inside the lock; read outside, it could miss IDs that another process
    // writes before this write.
    with_lock(*file, [&] { write_file(*file, string_array_json(front_merge(fresh, read_string_array(*file)))); });
}

}  // namespace

// These names are part of the cache file names, so changing one leaves the lists already stored
// under it unread.
std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::WorkflowKeys: return "workflow-keys";
        case Kind::ManualWorkflowKeys: return "manual-workflow-keys";
        case Kind::WorkflowRunIds: return "workflow-run-ids";
        case Kind::WorkflowAttemptRunIds: return "workflow-attempt-run-ids";
    }
    return "workflow-keys";
}

bool is_safe_id(std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        // Ranges are spelled out to accept ASCII only, independent of the locale.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Runs `change` only once the lock is held. Without a parent directory, or when it cannot be
// created, the change is dropped silently; a failed lock prints a warning. In no case does the
// command itself fail.
void with_lock(const std::filesystem::path& target, const std::function<void()>& change) {
    if (!target.has_parent_path()) return;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return;
    // The lock file sits beside the target under a fixed name, so writers of different caches in
    // one directory also wait for each other.
    auto lock = FileLock::acquire(target.parent_path() / kDirectoryLockName, "the completion caches");
    if (!lock) {
        print_warning("Completion cache not updated: " + lock.error().message());
        return;
    }
    change();
}

void write_file(const std::filesystem::path& target, std::string_view content) {
    // The result is discarded on purpose: a lost cache write costs only candidates.
    with_lock(target, [&] { (void)write_file_atomically(target, content); });
}

std::vector<std::string> read_string_array(const std::filesystem::path& file) {
    auto text = read_file_or_nothing(file);
    if (!text) return {};
    auto items = json::deserialize<std::vector<std::string>>(*text);
    // A file that is not an array of strings counts as empty, so the next merge replaces it with
    // the fresh items alone.
    if (!items) return {};
    return std::move(items).value();
}

std::string string_array_json(std::span<const std::string> items) {
    auto text = json::serialize(std::vector<std::string>(items.begin(), items.end()));
    return text ? std::move(text).value() : std::string("[]");
}

// Puts fresh items first, then the current ones, skipping repeats, until `limit` is reached. Fresh
// c, a and current a, b give c, a, b; with a limit of 2 they give c, a. Items at the end of the
// current list are thus the first to go.
std::vector<std::string> front_merge(std::span<const std::string> fresh, std::span<const std::string> current,
                                     std::size_t limit) {
    std::vector<std::string> out;
    auto take = [&](const std::string& id) {
        if (out.size() < limit && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    };
    for (const std::string& id : fresh) take(id);
    for (const std::string& id : current) take(id);
    return out;
}

std::optional<std::filesystem::path> path(Kind kind, Environment environment, std::string_view worker_id) {
    return cache_file("apps", kind_name(kind), environment, worker_id);
}

std::vector<std::string> read_ids(Kind kind, Environment environment, std::string_view worker_id) {
    auto file = path(kind, environment, worker_id);
    return file ? read_string_array(*file) : std::vector<std::string>{};
}

void write_ids(Kind kind, Environment environment, std::string_view worker_id, std::span<const std::string> ids) {
    if (auto file = path(kind, environment, worker_id)) write_file(*file, string_array_json(ids));
}

std::optional<std::filesystem::path> webhook_keys_path(Environment environment, std::string_view worker_id) {
    return cache_file("workers", "webhook-keys", environment, worker_id);
}

std::vector<std::string> read_webhook_keys(Environment environment, std::string_view worker_id) {
    auto file = webhook_keys_path(environment, worker_id);
    return file ? read_string_array(*file) : std::vector<std::string>{};
}

void write_webhook_keys(Environment environment, std::string_view worker_id, std::span<const std::string> keys) {
    if (auto file = webhook_keys_path(environment, worker_id)) write_file(*file, string_array_json(keys));
}

void record_workflow_keys(Environment environment, std::string_view worker_id, std::vector<std::string> keys,
                          std::vector<std::string> manual_keys) {
    // Both lists are replaced, not merged, so keys that are no longer passed in disappear from
    // completion.
    write_ids(Kind::WorkflowKeys, environment, worker_id, sorted_unique(std::move(keys)));
    write_ids(Kind::ManualWorkflowKeys, environment, worker_id, sorted_unique(std::move(manual_keys)));
}

void record_attempt_run_ids(Environment environment, std::string_view worker_id,
                            std::span<const std::string> attempt_run_ids) {
    // Reversed so that the last ID given is offered first and is the last to be cut by the limit:
    // r1, r2, r3 is merged as r3, r2, r1.
    std::vector<std::string> ids(attempt_run_ids.rbegin(), attempt_run_ids.rend());
    front_merge_into(Kind::WorkflowAttemptRunIds, environment, worker_id, ids);
}

void record_run_attempt_id(Environment environment, std::string_view worker_id,
                           const std::optional<std::string>& attempt_run_id, const std::string& latest_attempt_run_id) {
    // Without an attempt ID both entries are the latest one, and the merge drops the repeat.
    std::vector<std::string> ids{attempt_run_id.value_or(latest_attempt_run_id), latest_attempt_run_id};
    front_merge_into(Kind::WorkflowAttemptRunIds, environment, worker_id, ids);
}

void add_ids(Kind kind, Environment environment, std::string_view worker_id, const std::string& id) {
    // Views the single string as a span of one; no copy is needed, as `id` outlives the call.
    add_ids(kind, environment, worker_id, std::span<const std::string>(&id, 1));
}

void add_ids(Kind kind, Environment environment, std::string_view worker_id, std::span<const std::string> ids) {
    front_merge_into(kind, environment, worker_id, ids);
}

// Keeps the order and any repeats of the capabilities; sorting and removal of repeats are left to
// the caller.
std::vector<std::string> collect_webhook_keys(std::span<const Capability> capabilities) {
    std::vector<std::string> keys;
    for (const Capability& capability : capabilities) {
        if (capability.tag == "webhook") keys.push_back(capability.key);
    }
    return keys;
}

void record_webhook_keys(Environment environment, std::string_view worker_id,
                         std::span<const Capability> capabilities) {
    write_webhook_keys(environment, worker_id, sorted_unique(collect_webhook_keys(capabilities)));
}

void add_webhook_key(Environment environment, std::string_view worker_id, const std::string& key) {
    auto file = webhook_keys_path(environment, worker_id);
    if (!file) return;
    // Reading, adding and writing form one change under the lock. The list stays sorted and has no
    // size limit here, unlike the run ID lists: adding b to a, c gives a, b, c, and adding a key
    // already there changes nothing.
    with_lock(*file, [&] {
        std::vector<std::string> keys = read_string_array(*file);
        keys.push_back(key);
        write_file(*file, string_array_json(sorted_unique(std::move(keys))));
    });
}

}  // namespace vlx::shared::completion
