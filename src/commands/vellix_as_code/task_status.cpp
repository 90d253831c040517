#include "commands/vellix_as_code/task_status.h"

#include <cmath>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/infra_as_code.h"

namespace vlx::vellix_as_code {

namespace {

constexpr double kMaxPollWaitSeconds = 300.0;

std::string prefix(std::string_view task_id) { return "Vellix-as-Code task " + std::string(task_id); }

// Whether `value`, a member of a status answer, reads as T; the value read into `out`.
template <class T>
bool read_as(const nlohmann::json& value, T& out) {
    auto read = json::from_json_value<T>(value, json::Reading::Answer);
    if (!read) return false;
    out = std::move(read).value();
    return true;
}

// The same of a member kept as its text.
template <class T>
bool read_as(std::string_view text, T& out) {
    auto read = json::deserialize<T>(text, json::Reading::Answer);
    if (!read) return false;
    out = std::move(read).value();
    return true;
}

std::string failure_detail(const std::optional<json::RawValue>& error) {
    InfraTaskError parts;
    // Always reads: each part is kept only when it is text.
    if (error) (void)read_as(error->compact(), parts);
    std::string detail;
    for (const std::optional<std::string>* part : {&parts.code, &parts.message}) {
        if (!*part || (*part)->empty()) continue;
        if (!detail.empty()) detail += ": ";
        detail += **part;
    }
    if (!detail.empty()) return detail;
    return std::string(error ? error->compact() : std::string_view("null"));
}

// Whether the result object (kept as its text) has member `key`, null included.
bool has_member(const json::RawValue& result, std::string_view key) {
    return object_member(result.compact(), key).has_value();
}

// The pointers of the two older maps: a table pointer per resource, and a property ID per
// property resource (in the workspace of the task). A resource in both is malformed.
bool read_older_pointers(const json::RawValue& value, const InfraTaskResult& result, std::string_view workspace_id,
                         RunResult& out) {
    const bool has_pointers = has_member(value, "resourceIdToPointerMappings");
    const bool has_properties = has_member(value, "resourceIdToPropertyIdMappings");
    if (!has_pointers && !has_properties) return false;
    PointerMap pointers;
    json::RawMap<std::string> properties;
    if (has_pointers && !read_as(result.pointer_mappings.compact(), pointers)) return false;
    if (has_properties && !read_as(result.property_mappings.compact(), properties)) return false;
    PointerMap& converted = out.resource_pointers;
    converted.clear();
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        LegacyResourcePointer read;
        if (!read_as(pointers.compact(i), read) || read.table.empty()) return false;
        const std::string id = pointers.key(i);
        if (properties.find(id)) return false;
        // It read as a record with members: an object.
        auto members = json::deserialize_own_text<PointerMap>(pointers.compact(i));
        if (!members) return false;
        converted.open_entry(id);
        converted.value_text() += current_pointer(*members);
    }
    for (std::size_t i = 0; i < properties.size(); ++i) {
        converted.open_entry(properties.key(i));
        converted.value_text() += pointer_text(properties.compact(i), workspace_id, "collection_property");
    }
    converted.close();
    return true;
}

std::optional<RunResult> read_result(const json::RawValue& value, std::string_view workspace_id) {
    // The result is kept as this program's own text: its members kept as text are taken as they stand.
    auto read = json::deserialize_own_text<InfraTaskResult>(value.compact(), json::Reading::Answer);
    if (!read) return std::nullopt;
    InfraTaskResult result = std::move(read).value();
    if (result.object != "infra_as_code_result") return std::nullopt;
    RunResult out;
    if (const auto pointers_text = object_member(value.compact(), "resourceIdToResourcePointers")) {
        if (result.resource_pointers.compact().front() != '{') return std::nullopt;
        // The map is read from the result's own text, the record's copy of it given back first.
        result.resource_pointers.release();
        auto pointers = json::deserialize_own_text<PointerMap>(*pointers_text);
        if (!pointers) return std::nullopt;
        out.resource_pointers = std::move(pointers).value();
    } else if (!read_older_pointers(value, result, workspace_id, out)) {
        return std::nullopt;
    }
    if (!result.created_record_counts) return std::nullopt;
    out.created_record_counts = std::move(*result.created_record_counts);
    return out;
}

}  // namespace

Result<TaskPoll> interpret_task_status(std::string_view task_id, std::string_view workspace_id,
                                       const nlohmann::json& answer) {
    // Always reads: each member is kept only when it has its type.
    InfraTaskStatus status;
    (void)read_as(answer, status);
    return interpret_task_status(task_id, workspace_id, status);
}

Result<TaskPoll> interpret_task_status(std::string_view task_id, std::string_view workspace_id,
                                       const InfraTaskStatus& status) {
    if (!status.status) return CliError::api(prefix(task_id) + " returned a response without a status");
    const std::string& text = *status.status;
    if (text == "queued" || text == "running" || text == "retrying") {
        TaskPending pending;
        pending.wait_seconds = status.poll_after_seconds;
        return TaskPoll(pending);
    }
    if (text == "failed") return CliError::api(prefix(task_id) + " failed: " + failure_detail(status.error));
    if (text == "succeeded") {
        auto result = read_result(status.result, workspace_id);
        if (!result) return CliError::api(prefix(task_id) + " succeeded with a malformed result");
        return TaskPoll(std::move(*result));
    }
    return CliError::api(prefix(task_id) + " returned unknown status: " + text);
}

double poll_wait_seconds(const std::optional<double>& requested) {
    if (!requested) return 1.0;
    double value = *requested;
    if (std::isnan(value)) return kMaxPollWaitSeconds;
    if (value <= 0) return 0.0;
    return value > kMaxPollWaitSeconds ? kMaxPollWaitSeconds : value;
}

}  // namespace vlx::vellix_as_code
