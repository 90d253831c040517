#include "commands/vellix_as_code/task_status.h"

#include <cmath>

#include "json/json.h"
#include "json/member.h"

namespace vlx::vellix_as_code {

namespace {

constexpr double kMaxPollWaitSeconds = 300.0;

std::string prefix(std::string_view task_id) { return "Vellix-as-Code task " + std::string(task_id); }

std::string failure_detail(const nlohmann::json* error) {
    if (error != nullptr && error->is_object()) {
        std::string detail;
        for (std::string_view key : {"code", "message"}) {
            const nlohmann::json* part = json_member(*error, key);
            if (part == nullptr || !part->is_string() || part->get_ref<const std::string&>().empty()) continue;
            if (!detail.empty()) detail += ": ";
            detail += part->get_ref<const std::string&>();
        }
        if (!detail.empty()) return detail;
    }
    return json::write_value(error != nullptr ? *error : nlohmann::json(nullptr), json::Layout::Compact);
}

std::optional<RunResult> read_result(const nlohmann::json* result, std::string_view workspace_id) {
    if (result == nullptr || !result->is_object()) return std::nullopt;
    const nlohmann::json* object = json_member(*result, "object");
    if (object == nullptr || !object->is_string() || object->get_ref<const std::string&>() != "infra_as_code_result") {
        return std::nullopt;
    }
    RunResult out;
    if (const nlohmann::json* pointers = json_member(*result, "resourceIdToResourcePointers")) {
        if (!pointers->is_object()) return std::nullopt;
        for (const auto& [id, pointer] : pointers->items()) out.resource_pointers.emplace(id, pointer);
    } else {
        const nlohmann::json* legacy = json_member(*result, "resourceIdToPointerMappings");
        const nlohmann::json* properties = json_member(*result, "resourceIdToPropertyIdMappings");
        if (legacy == nullptr && properties == nullptr) return std::nullopt;
        if ((legacy != nullptr && !legacy->is_object()) || (properties != nullptr && !properties->is_object())) {
            return std::nullopt;
        }
        if (legacy != nullptr) {
            for (const auto& [id, pointer] : legacy->items()) {
                const nlohmann::json* table = json_member(pointer, "table");
                const nlohmann::json* pid = json_member(pointer, "id");
                const nlohmann::json* space = json_member(pointer, "spaceId");
                if (table == nullptr || !table->is_string() || table->get_ref<const std::string&>().empty() ||
                    pid == nullptr || !pid->is_string() || space == nullptr || !space->is_string()) {
                    return std::nullopt;
                }
                if (properties != nullptr && properties->contains(id)) return std::nullopt;
                nlohmann::json converted = pointer;
                nlohmann::json type = *table;
                converted.erase("table");
                converted["type"] = std::move(type);
                out.resource_pointers.emplace(id, std::move(converted));
            }
        }
        if (properties != nullptr) {
            for (const auto& [id, value] : properties->items()) {
                if (!value.is_string()) return std::nullopt;
                out.resource_pointers[id] = {
                    {"id", value}, {"spaceId", std::string(workspace_id)}, {"type", "collection_property"}};
            }
        }
    }
    const nlohmann::json* counts = json_member(*result, "createdRecordCounts");
    if (counts == nullptr || !counts->is_object()) return std::nullopt;
    for (const auto& [kind, count] : counts->items()) {
        if (!count.is_number_unsigned()) return std::nullopt;
        out.created_record_counts.emplace(kind, count.get<std::uint64_t>());
    }
    return out;
}

}  // namespace

Result<TaskPoll> interpret_task_status(std::string_view task_id, std::string_view workspace_id,
                                          const nlohmann::json& answer) {
    const nlohmann::json* status = json_member(answer, "status");
    if (status == nullptr || !status->is_string()) {
        return CliError::api(prefix(task_id) + " returned a response without a status");
    }
    const std::string& text = status->get_ref<const std::string&>();
    if (text == "queued" || text == "running" || text == "retrying") {
        TaskPending pending;
        const nlohmann::json* wait = json_member(answer, "poll_after_seconds");
        if (wait != nullptr && wait->is_number()) pending.wait_seconds = wait->get<double>();
        return TaskPoll(pending);
    }
    if (text == "failed")
        return CliError::api(prefix(task_id) + " failed: " + failure_detail(json_member(answer, "error")));
    if (text == "succeeded") {
        auto result = read_result(json_member(answer, "result"), workspace_id);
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
