/*
 * Describes capabilities as they are listed, changed and printed, and picks webhook URLs out of
 * them. The full record keeps everything, while the head records read only the members that
 * identify a capability and its definition. Both list replies share one descriptor template. The
 * functions at the end turn a missing state, a missing URL or an unreadable one into an empty
 * optional instead of an error.
 */
#include "records/capabilities.h"

namespace vlx {

VLX_JSON_VALUE_SET(CapabilityType) {
    static const json::ValueSetDesc d{"sync", "ai_connector"};
    return d;
}

// Both members may be missing when read. When written they differ: definitionId disappears if
// absent, while uniqueWebhookIds has no omit mark and keeps its key.
VLX_JSON_RECORD(CapabilityState) {
    using R = CapabilityState;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("CapabilityState",
        json::field("uniqueWebhookIds", &R::unique_webhook_ids).path_id().defaulted(),
        json::field("definitionId", &R::definition_id).defaulted().omit_if_absent());
    return d;
}

// Only `_tag` and `key` are not defaulted, so a capability with just these two can be read. On
// writing, an empty URL list drops its key, as do an absent workflowData and config; `state` has
// no omit mark.
VLX_JSON_RECORD(Capability) {
    using R = Capability;
    static const auto d = json::record<R>("Capability",
        json::field("_tag", &R::tag),
        json::field("key", &R::key),
        json::field("state", &R::state).defaulted(),
        json::field("workflowData", &R::workflow_data).defaulted().omit_if_absent(),
        json::field("webhookUrls", &R::webhook_urls).defaulted().omit_if_empty(),
        json::field("config", &R::config).defaulted().omit_if_absent());
    return d;
}

// Carries the same record name as the full state, so a message naming the record reads alike for
// both.
VLX_JSON_RECORD(CapabilityHeadState) {
    using R = CapabilityHeadState;
    static const auto d = json::record<R>("CapabilityState",
        json::field("definitionId", &R::definition_id).defaulted());
    return d;
}

// A cut-down view of the same JSON object: workflowData, webhookUrls and config are not mapped.
VLX_JSON_RECORD(CapabilityHead) {
    using R = CapabilityHead;
    static const auto d = json::record<R>("Capability",
        json::field("_tag", &R::tag),
        json::field("key", &R::key),
        json::field("state", &R::state).defaulted());
    return d;
}

// `disabled` is not defaulted here, unlike the optional members of the full capability.
VLX_JSON_RECORD(CapabilityWithDisabled) {
    using R = CapabilityWithDisabled;
    static const auto d = json::record<R>("CapabilityWithDisabled",
        json::field("_tag", &R::tag),
        json::field("key", &R::key),
        json::field("disabled", &R::disabled));
    return d;
}

namespace {

// The list reply, whichever way its capabilities are kept.
template <class R>
const json::RecordDesc& capability_list_desc() {
    // A static in a function template exists once per R, so the two list types get separate
    // descriptors with the same keys and name. R must have members `capabilities` and
    // `webhook_base_url`.
    static const auto d = json::record<R>("ListCapabilitiesResponse",
        json::field("capabilities", &R::capabilities),
        json::field("webhookBaseUrl", &R::webhook_base_url).defaulted().omit_if_absent());
    return d;
}

}  // namespace

VLX_JSON_RECORD(ListCapabilitiesResponse) { return capability_list_desc<ListCapabilitiesResponse>(); }
VLX_JSON_RECORD(SentCapabilityList) { return capability_list_desc<SentCapabilityList>(); }

// Snake-case keys, unlike the service's records. Only worker_name can be missing from the output.
VLX_JSON_RECORD(WebhookUrlOutput) {
    using R = WebhookUrlOutput;
    static const auto d = json::record<R>("WebhookUrlOutput",
        json::field("key", &R::key),
        json::field("url", &R::url),
        json::field("worker_id", &R::worker_id),
        json::field("worker_name", &R::worker_name).omit_if_absent(),
        json::field("workspace_id", &R::workspace_id));
    return d;
}

VLX_JSON_RECORD(DeployWarning) {
    static const auto d = json::record<DeployWarning>("DeployWarning",
        json::field("code", &DeployWarning::code),
        json::field("message", &DeployWarning::message));
    return d;
}

// A reply without warnings reads as an empty set of them, so older or quieter answers need no
// special case.
VLX_JSON_RECORD(FetchAndSaveCapabilitiesResponse) {
    using R = FetchAndSaveCapabilitiesResponse;
    static const auto d = json::record<R>("FetchAndSaveCapabilitiesResponse",
        json::field("capabilities", &R::capabilities),
        json::field("webhookBaseUrl", &R::webhook_base_url).defaulted().omit_if_absent(),
        json::field("warnings", &R::warnings).defaulted());
    return d;
}

VLX_JSON_RECORD(UpdateCapabilityDisabledResponse) {
    static const auto d = json::record<UpdateCapabilityDisabledResponse>("UpdateCapabilityDisabledResponse",
        json::field("capability", &UpdateCapabilityDisabledResponse::capability));
    return d;
}

VLX_JSON_RECORD(UpdateWebhookSyncVerificationEnabledResponse) {
    using R = UpdateWebhookSyncVerificationEnabledResponse;
    static const auto d = json::record<R>("UpdateWebhookSyncVerificationEnabledResponse",
        json::field("capability", &R::capability));
    return d;
}

// Names the capability by key and type together; the webhook verification request below has only
// the key.
VLX_JSON_RECORD(UpdateCapabilityDisabledRequest) {
    using R = UpdateCapabilityDisabledRequest;
    static const auto d = json::record<R>("UpdateCapabilityDisabledRequest",
        json::field("workerId", &R::worker_id),
        json::field("capabilityKey", &R::capability_key),
        json::field("capabilityType", &R::capability_type),
        json::field("disabled", &R::disabled));
    return d;
}

VLX_JSON_RECORD(UpdateWebhookSyncVerificationEnabledRequest) {
    using R = UpdateWebhookSyncVerificationEnabledRequest;
    static const auto d = json::record<R>("UpdateWebhookSyncVerificationEnabledRequest",
        json::field("workerId", &R::worker_id),
        json::field("capabilityKey", &R::capability_key),
        json::field("enabled", &R::enabled));
    return d;
    // clang-format on
}

// The function returns a reference, so the "no state" case needs an object that outlives the call;
// the static empty optional is that object.
const std::optional<std::string>& CapabilityHead::definition_id() const {
    static const std::optional<std::string> none;
    return state ? state->definition_id : none;
}

// Entries are decoded when asked for, so at(0) can fail even on a list that is not empty. The
// emptiness test comes first, and later URLs are not tried.
std::optional<std::string> Capability::first_webhook_url() const {
    if (webhook_urls.empty()) return std::nullopt;
    Result<std::string> url = webhook_urls.at(0);
    if (!url) return std::nullopt;
    return std::move(url).value();
}

// The tag decides first: a capability of another kind gives nothing even if it carries URLs.
std::optional<nlohmann::json> webhook_url_entry(const Capability& capability) {
    if (capability.tag != "webhook") return std::nullopt;
    std::optional<std::string> url = capability.first_webhook_url();
    if (!url) return std::nullopt;
    // nlohmann::json sorts object keys, so "key" is printed before "url" whatever the order of
    // these assignments.
    nlohmann::json entry = nlohmann::json::object();
    entry["key"] = capability.key;
    entry["url"] = std::move(*url);
    return entry;
}

}  // namespace vlx
