/*
 * Maps the records for creating, updating, building and downloading workers to their JSON keys,
 * and turns the form fields of an upload reply into plain pairs. A reply's `fields` are held in an
 * UploadFields and become strings only when upload_form_fields is called, so a bad value can
 * surface there as an error. The descriptors are function-local statics, built once on first use.
 */
#include "records/uploads.h"

namespace vlx {

// Returns the key and decoded value of each field in index order, without merging equal keys; no
// fields give an empty form.
Result<std::vector<std::pair<std::string, std::string>>> upload_form_fields(const UploadFields& fields) {
    std::vector<std::pair<std::string, std::string>> form;
    form.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A value that cannot be read ends the function with its error, so the caller gets the
        // complete form or none of it.
        VLX_TRY_ASSIGN(std::string value, fields.at(i));
        form.emplace_back(fields.key(i), std::move(value));
    }
    return form;
}

VLX_JSON_RECORD(WorkerArtifactUpload) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<WorkerArtifactUpload>("WorkerArtifactUpload",
        json::field("url", &WorkerArtifactUpload::url),
        json::field("fields", &WorkerArtifactUpload::fields));
    return d;
}

VLX_JSON_RECORD(PresignedUpload) {
    static const auto d = json::record<PresignedUpload>("PresignedUpload",
        json::field("url", &PresignedUpload::url),
        json::field("fields", &PresignedUpload::fields));
    return d;
}

// `url` and `fields` sit at the top level of this reply and of the update reply, the same two keys
// that PresignedUpload groups in an object of its own.
VLX_JSON_RECORD(CreateWorkerResponse) {
    static const auto d = json::record<CreateWorkerResponse>("CreateWorkerResponse",
        json::field("worker", &CreateWorkerResponse::worker),
        json::field("url", &CreateWorkerResponse::url),
        json::field("fields", &CreateWorkerResponse::fields),
        json::field("manifestUpload", &CreateWorkerResponse::manifest_upload));
    return d;
}

VLX_JSON_RECORD(UpdateWorkerResponse) {
    static const auto d = json::record<UpdateWorkerResponse>("UpdateWorkerResponse",
        json::field("url", &UpdateWorkerResponse::url),
        json::field("fields", &UpdateWorkerResponse::fields),
        json::field("manifestUpload", &UpdateWorkerResponse::manifest_upload));
    return d;
}

VLX_JSON_RECORD(DownloadWorkerSourceResponse) {
    static const auto d = json::record<DownloadWorkerSourceResponse>("DownloadWorkerSourceResponse",
        json::field("workerId", &DownloadWorkerSourceResponse::worker_id),
        json::field("spaceId", &DownloadWorkerSourceResponse::space_id),
        json::field("downloadUrl", &DownloadWorkerSourceResponse::download_url));
    return d;
}

// The printed record says `workspaceId` where the download reply above says `spaceId`, so the two
// descriptors cannot stand in for each other.
VLX_JSON_RECORD(WorkerSourceDownloadOutput) {
    static const auto d = json::record<WorkerSourceDownloadOutput>("WorkerSourceDownloadOutput",
        json::field("workerId", &WorkerSourceDownloadOutput::worker_id),
        json::field("workspaceId", &WorkerSourceDownloadOutput::workspace_id),
        json::field("path", &WorkerSourceDownloadOutput::path));
    return d;
}

VLX_JSON_RECORD(TemplateWorkerResult) {
    static const auto d = json::record<TemplateWorkerResult>("TemplateWorkerResult",
        json::field("ok", &TemplateWorkerResult::ok),
        json::field("workerId", &TemplateWorkerResult::worker_id));
    return d;
}

VLX_JSON_RECORD(TemplateWorkerResponse) {
    static const auto d = json::record<TemplateWorkerResponse>("TemplateWorkerResponse",
        json::field("result", &TemplateWorkerResponse::result));
    return d;
}

VLX_JSON_RECORD(CreateWorkerRequest) {
    static const auto d = json::record<CreateWorkerRequest>("CreateWorkerRequest",
        json::field("name", &CreateWorkerRequest::name),
        json::field("uploadType", &CreateWorkerRequest::upload_type));
    return d;
}

VLX_JSON_RECORD(UpdateWorkerRequest) {
    static const auto d = json::record<UpdateWorkerRequest>("UpdateWorkerRequest",
        json::field("workerId", &UpdateWorkerRequest::worker_id),
        json::field("uploadType", &UpdateWorkerRequest::upload_type));
    return d;
}

VLX_JSON_RECORD(BuildWorkerRequest) {
    static const auto d = json::record<BuildWorkerRequest>("BuildWorkerRequest",
        json::field("workerId", &BuildWorkerRequest::worker_id),
        json::field("stream", &BuildWorkerRequest::stream));
    return d;
}

VLX_JSON_RECORD(FetchAndSaveCapabilitiesRequest) {
    using R = FetchAndSaveCapabilitiesRequest;
    // Without a deploy run ID the body holds just `workerId` and `markDeploymentComplete`:
    // omit_if_absent() drops the key, where an absent optional would otherwise be written as null.
    static const auto d = json::record<R>("FetchAndSaveCapabilitiesRequest",
        json::field("workerId", &R::worker_id),
        json::field("deployRunId", &R::deploy_run_id).omit_if_absent(),
        json::field("markDeploymentComplete", &R::mark_deployment_complete));
    return d;
    // clang-format on
}

}  // namespace vlx
