// Records with which a worker is created, its code shipped and built, and its
// source fetched back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/workers.h"

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// Form fields sent with a presigned upload, kept as text in the order of their keys. A repeated
// key keeps its last value.
using UploadFields = json::RawMap<std::string>;

// The fields in the order of their keys, each decoded, as the upload's form takes them.
Result<std::vector<std::pair<std::string, std::string>>> upload_form_fields(const UploadFields& fields);

// Where a locally built bundle's manifest is posted.
struct WorkerArtifactUpload {
    std::string url;
    UploadFields fields;

    bool operator==(const WorkerArtifactUpload&) const = default;
};

// A presigned upload target; the app build reply carries one as `sourceUpload`.
struct PresignedUpload {
    std::string url;
    UploadFields fields;

    bool operator==(const PresignedUpload&) const = default;
};

// Reply of workersCreateWorker.
struct CreateWorkerResponse {
    Worker worker;
    std::string url;
    UploadFields fields;
    std::optional<WorkerArtifactUpload> manifest_upload;

    bool operator==(const CreateWorkerResponse&) const = default;
};

// Reply of workersUpdateWorker.
struct UpdateWorkerResponse {
    std::string url;
    UploadFields fields;
    std::optional<WorkerArtifactUpload> manifest_upload;

    bool operator==(const UpdateWorkerResponse&) const = default;
};

// Reply of workersDownloadSource.
struct DownloadWorkerSourceResponse {
    std::string worker_id;
    std::string space_id;
    std::string download_url;

    bool operator==(const DownloadWorkerSourceResponse&) const = default;
};

struct TemplateWorkerResult {
    bool ok = false;
    std::string worker_id;

    bool operator==(const TemplateWorkerResult&) const = default;
};

// Reply of workersCreateWorkerFromTemplate.
struct TemplateWorkerResponse {
    TemplateWorkerResult result;

    bool operator==(const TemplateWorkerResponse&) const = default;
};

// The `uploadType` text of the create and update requests.
inline constexpr const char* UPLOAD_TYPE_SOURCE = "source";
inline constexpr const char* UPLOAD_TYPE_BUNDLE = "bundle";

// Body of workersCreateWorker.
struct CreateWorkerRequest {
    std::string name;
    std::string upload_type;

    bool operator==(const CreateWorkerRequest&) const = default;
};

// Body of workersUpdateWorker.
struct UpdateWorkerRequest {
    std::string worker_id;
    std::string upload_type;

    bool operator==(const UpdateWorkerRequest&) const = default;
};

// Body of workersBuildWorker.
struct BuildWorkerRequest {
    std::string worker_id;
    bool stream = false;

    bool operator==(const BuildWorkerRequest&) const = default;
};

// Body of workersFetchAndSaveCapabilities.
struct FetchAndSaveCapabilitiesRequest {
    std::string worker_id;
    std::optional<std::string> deploy_run_id;
    bool mark_deployment_complete = false;

    bool operator==(const FetchAndSaveCapabilitiesRequest&) const = default;
};

VLX_JSON_RECORD(WorkerArtifactUpload);
VLX_JSON_RECORD(PresignedUpload);
VLX_JSON_RECORD(CreateWorkerResponse);
VLX_JSON_RECORD(UpdateWorkerResponse);
VLX_JSON_RECORD(DownloadWorkerSourceResponse);

// What `workers download` reports: the worker, its workspace and the
// destination exactly as given.
struct WorkerSourceDownloadOutput {
    std::string worker_id;
    std::string workspace_id;
    std::string path;
    bool operator==(const WorkerSourceDownloadOutput&) const = default;
};
VLX_JSON_RECORD(WorkerSourceDownloadOutput);
VLX_JSON_RECORD(TemplateWorkerResult);
VLX_JSON_RECORD(TemplateWorkerResponse);
VLX_JSON_RECORD(CreateWorkerRequest);
VLX_JSON_RECORD(UpdateWorkerRequest);
VLX_JSON_RECORD(BuildWorkerRequest);
VLX_JSON_RECORD(FetchAndSaveCapabilitiesRequest);

}  // namespace vlx
