// libFuzzer target over the readers of the workflow answers: the trigger's
// result (read from text and from a parsed value), runs, run lists, attempts,
// logs, cancellations and the workflow summary of a capability. Any input must
// read or be refused with a message; whatever reads must write, read back and
// write the same text again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/workflow_runs.h"
#include "records/workflows.h"

namespace vlx::fuzz {

template <class T>
void round_trip(std::string_view text) {
    T value{};
    std::string error;
    if (!json::detail::deserialize(text, json::ops<T>(), &value, error)) {
        if (error.empty()) std::abort();
        return;
    }
    for (auto layout : {json::Layout::Compact, json::Layout::Pretty}) {
        std::string written;
        if (!json::detail::serialize(json::ops<T>(), &value, layout, written, error)) std::abort();
        T again{};
        if (!json::detail::deserialize(written, json::ops<T>(), &again, error)) std::abort();
        std::string rewritten;
        if (!json::detail::serialize(json::ops<T>(), &again, layout, rewritten, error)) std::abort();
        if (rewritten != written) std::abort();
    }
}

// The trigger's result arrives as a member of an already parsed answer.
void trigger_result_from_value(std::string_view text) {
    nlohmann::json tree;
    std::string error;
    if (!json::detail::deserialize(text, json::ops<nlohmann::json>(), &tree, error)) return;
    TriggerResult result{};
    if (!json::detail::from_json_value(tree, json::ops<TriggerResult>(), &result, error)) {
        if (error.empty()) std::abort();
    }
}

}  // namespace vlx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlx;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::round_trip<TriggerResult>(text);
    fuzz::trigger_result_from_value(text);
    fuzz::round_trip<WorkflowRun>(text);
    fuzz::round_trip<ListWorkflowRunsResponse>(text);
    fuzz::round_trip<ListWorkflowRunAttemptsResponse>(text);
    fuzz::round_trip<GetWorkflowRunLogsResponse>(text);
    fuzz::round_trip<CancelWorkflowRunResponse>(text);
    fuzz::round_trip<WorkflowCapabilitySummary>(text);
    return 0;
}
