#include "records/runs.h"

#include <array>
#include <string_view>

namespace vlx {

VLX_JSON_RECORD(Run) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<Run>("Run",
        json::field("workerId", &Run::worker_id),
        json::field("spaceId", &Run::space_id),
        json::field("runId", &Run::run_id).id(),
        json::field("name", &Run::name),
        json::field("actorName", &Run::actor_name).omit_if_absent(),
        json::field("exitCode", &Run::exit_code),
        json::field("startedAt", &Run::started_at),
        json::field("endedAt", &Run::ended_at),
        json::field("result", &Run::result).defaulted().omit_if_absent());
    return d;
}

VLX_JSON_RECORD(ListRunsResponse) {
    static const auto d = json::record<ListRunsResponse>("ListRunsResponse",
        json::field("runs", &ListRunsResponse::runs),
        json::field("nextCursor", &ListRunsResponse::next_cursor).defaulted().omit_if_absent());
    return d;
}

VLX_JSON_RECORD(GetRunLogsResponse) {
    static const auto d = json::record<GetRunLogsResponse>("GetRunLogsResponse",
        json::field("logs", &GetRunLogsResponse::logs));
    return d;
}

VLX_JSON_RECORD(ListRunsRequest) {
    static const auto d = json::record<ListRunsRequest>("ListRunsRequest",
        json::field("workerId", &ListRunsRequest::worker_id),
        json::field("pageSize", &ListRunsRequest::page_size),
        json::field("cursor", &ListRunsRequest::cursor).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(GetRunLogsRequest) {
    static const auto d = json::record<GetRunLogsRequest>("GetRunLogsRequest",
        json::field("workerId", &GetRunLogsRequest::worker_id),
        json::field("runId", &GetRunLogsRequest::run_id));
    return d;
    // clang-format on
}

std::optional<std::string> Run::limit_error_message() const {
    static constexpr std::array<std::string_view, 5> kLimitTypes = {"timeout_error", "rate_limit_error",
                                                                    "credit_limit_error", "output_limit_error",
                                                                    "workspace_brake_enabled_error"};
    if (!result) return std::nullopt;
    const nlohmann::json value = result->value();
    if (!value.is_object()) return std::nullopt;
    const auto type = value.find("type");
    if (type == value.end() || !type->is_string()) return std::nullopt;
    const auto& type_text = type->get_ref<const std::string&>();
    bool is_limit = false;
    for (std::string_view limit : kLimitTypes) is_limit = is_limit || type_text == limit;
    if (!is_limit) return std::nullopt;
    const auto message = value.find("message");
    if (message == value.end() || !message->is_string()) return std::nullopt;
    return message->get<std::string>();
}

}  // namespace vlx
