// Records of a worker's environment variables, which the service keeps as secrets.
#pragma once

#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// One variable as listed: its name and creation time, never its value.
struct Secret {
    std::string key;
    std::string created_at;

    bool operator==(const Secret&) const = default;
};

// Reply of workersListSecrets (body: WorkerIdRequest).
struct ListSecretsResponse {
    json::RawList<Secret> secrets;  // each variable kept as text, decoded when printed

    bool operator==(const ListSecretsResponse&) const = default;
};

// One variable with its value: an entry of the pull reply and of the upsert body.
struct PullEnvEntry {
    std::string key;
    std::string value;

    bool operator==(const PullEnvEntry&) const = default;
};

// Reply of workersPullEnv (body: WorkerIdRequest).
struct PullEnvResponse {
    json::RawList<PullEnvEntry> env;  // each variable kept as text, decoded when used

    bool operator==(const PullEnvResponse&) const = default;
};

// Body of workersUpsertSecrets.
struct UpsertSecretsRequest {
    std::string worker_id;
    std::vector<PullEnvEntry> secrets;

    bool operator==(const UpsertSecretsRequest&) const = default;
};

// Body of workersDeleteSecret.
struct DeleteSecretRequest {
    std::string worker_id;
    std::string key;

    bool operator==(const DeleteSecretRequest&) const = default;
};

VLX_JSON_RECORD(Secret);
VLX_JSON_RECORD(ListSecretsResponse);
VLX_JSON_RECORD(PullEnvEntry);
VLX_JSON_RECORD(PullEnvResponse);
VLX_JSON_RECORD(UpsertSecretsRequest);
VLX_JSON_RECORD(DeleteSecretRequest);

}  // namespace vlx
