/*
 * Maps the records of a worker's environment variables to the JSON keys of the service's replies
 * and request bodies. Each descriptor is a function-local static, built on the first call and
 * reused by later ones. The quoted keys are wire names, so a struct member can be renamed freely
 * but a key cannot.
 */
#include "records/secrets.h"

namespace vlx {

VLX_JSON_RECORD(Secret) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<Secret>("Secret",
        json::field("key", &Secret::key),
        json::field("createdAt", &Secret::created_at));
    return d;
}

VLX_JSON_RECORD(ListSecretsResponse) {
    static const auto d = json::record<ListSecretsResponse>("ListSecretsResponse",
        json::field("secrets", &ListSecretsResponse::secrets));
    return d;
}

VLX_JSON_RECORD(PullEnvEntry) {
    static const auto d = json::record<PullEnvEntry>("PullEnvEntry",
        json::field("key", &PullEnvEntry::key),
        json::field("value", &PullEnvEntry::value));
    return d;
}

VLX_JSON_RECORD(PullEnvResponse) {
    static const auto d = json::record<PullEnvResponse>("PullEnvResponse",
        json::field("env", &PullEnvResponse::env));
    return d;
}

// The entries use the PullEnvEntry descriptor above, so a key changed there alters both the pull
// reply and this body.
VLX_JSON_RECORD(UpsertSecretsRequest) {
    static const auto d = json::record<UpsertSecretsRequest>("UpsertSecretsRequest",
        json::field("workerId", &UpsertSecretsRequest::worker_id),
        json::field("secrets", &UpsertSecretsRequest::secrets));
    return d;
}

VLX_JSON_RECORD(DeleteSecretRequest) {
    static const auto d = json::record<DeleteSecretRequest>("DeleteSecretRequest",
        json::field("workerId", &DeleteSecretRequest::worker_id),
        json::field("key", &DeleteSecretRequest::key));
    return d;
    // clang-format on
}

}  // namespace vlx
