// Records that carry a worker's capabilities: the list and deploy replies, the
// pause/resume and webhook-verification operations, and the deploy summary's
// webhook URL entry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/workflows.h"

namespace vlx {

// The kind of a capability where the service sends it as a value set (the sync
// task records).
enum class CapabilityType { Sync, AiConnector };

struct CapabilityState {
    std::optional<json::RawList<std::string>> unique_webhook_ids;  // written as null when absent; kept as text
    std::optional<std::string> definition_id;                      // left out when absent

    bool operator==(const CapabilityState&) const = default;
};

// One capability of a worker; `tag` (`_tag`) is its kind as free text.
struct Capability {
    std::string tag;
    std::string key;
    std::optional<CapabilityState> state;                    // written as null when absent
    std::optional<WorkflowCapabilitySummary> workflow_data;  // left out when absent
    json::RawList<std::string> webhook_urls;                 // left out when empty; kept as text
    std::optional<json::RawValue> config;                    // kept as its text; left out when absent

    // The first of the webhook URLs (the one shown); none without any.
    std::optional<std::string> first_webhook_url() const;

    bool operator==(const Capability&) const = default;
};

// What a command that picks or lists capabilities needs of one, read from the text a RawList keeps
// of it (the capability as written, an object): its kind, its key and its definition. Its webhook
// IDs, workflow, URLs and configuration, however long, are passed over.
struct CapabilityHeadState {
    std::optional<std::string> definition_id;
};
struct CapabilityHead {
    std::string tag;
    std::string key;
    std::optional<CapabilityHeadState> state;

    // The definition of a deployed custom block; none when there is no state or no definition.
    const std::optional<std::string>& definition_id() const;
};

// A capability as the pause and resume operation returns it.
struct CapabilityWithDisabled {
    std::string tag;
    std::string key;
    std::optional<bool> disabled;  // may be null in the object form, required in the array form

    bool operator==(const CapabilityWithDisabled&) const = default;
};

// A worker's capabilities: each kept as the text it writes, decoded when it is used.
struct ListCapabilitiesResponse {
    json::RawList<Capability> capabilities;
    std::optional<std::string> webhook_base_url;

    bool operator==(const ListCapabilitiesResponse&) const = default;
};

// The same reply as the workflow commands read it: each capability kept as the text it came as, so
// that what a workflow's data reads and never writes (its paused state) is kept with it.
struct SentCapabilityList {
    json::SentList<Capability> capabilities;
    std::optional<std::string> webhook_base_url;
};

struct DeployWarning {
    std::string code;
    std::string message;

    bool operator==(const DeployWarning&) const = default;
};

// The capabilities of a deployed worker and the service's warnings about them, each kept as the
// text it writes.
struct FetchAndSaveCapabilitiesResponse {
    json::RawList<Capability> capabilities;
    std::optional<std::string> webhook_base_url;
    json::RawList<DeployWarning> warnings;

    bool operator==(const FetchAndSaveCapabilitiesResponse&) const = default;
};

struct UpdateCapabilityDisabledResponse {
    CapabilityWithDisabled capability;

    bool operator==(const UpdateCapabilityDisabledResponse&) const = default;
};

struct UpdateWebhookSyncVerificationEnabledResponse {
    Capability capability;

    bool operator==(const UpdateWebhookSyncVerificationEnabledResponse&) const = default;
};

struct UpdateCapabilityDisabledRequest {
    std::string worker_id;
    std::string capability_key;
    std::string capability_type;
    bool disabled = false;

    bool operator==(const UpdateCapabilityDisabledRequest&) const = default;
};

struct UpdateWebhookSyncVerificationEnabledRequest {
    std::string worker_id;
    std::string capability_key;
    bool enabled = false;

    bool operator==(const UpdateWebhookSyncVerificationEnabledRequest&) const = default;
};

// One webhook URL as `workers webhooks list --json` prints it; `worker_name`
// left out when it is not known.
struct WebhookUrlOutput {
    std::string key;
    std::string url;
    std::string worker_id;
    std::optional<std::string> worker_name;
    std::string workspace_id;
};

// The deploy summary's entry for a webhook capability: {"key", "url"} with the
// first URL, or nothing for other kinds and capabilities without URLs.
std::optional<nlohmann::json> webhook_url_entry(const Capability& capability);

VLX_JSON_VALUE_SET(CapabilityType);
VLX_JSON_RECORD(CapabilityState);
VLX_JSON_RECORD(Capability);
VLX_JSON_RECORD(CapabilityHeadState);
VLX_JSON_RECORD(CapabilityHead);
VLX_JSON_RECORD(CapabilityWithDisabled);
VLX_JSON_RECORD(ListCapabilitiesResponse);
VLX_JSON_RECORD(SentCapabilityList);
VLX_JSON_RECORD(WebhookUrlOutput);
VLX_JSON_RECORD(DeployWarning);
VLX_JSON_RECORD(FetchAndSaveCapabilitiesResponse);
VLX_JSON_RECORD(UpdateCapabilityDisabledResponse);
VLX_JSON_RECORD(UpdateWebhookSyncVerificationEnabledResponse);
VLX_JSON_RECORD(UpdateCapabilityDisabledRequest);
VLX_JSON_RECORD(UpdateWebhookSyncVerificationEnabledRequest);

}  // namespace vlx
