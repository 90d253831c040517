/*
 * Describes how a worker, and the requests and replies built around it, map to JSON. The get and
 * rename replies nest the Worker record under `worker`, so a change to its descriptor reaches both
 * of them.
 */
#include "records/workers.h"

namespace vlx {

// The last three members are optionals and need `omit_if_absent()`, since an absent optional
// without it is written as null.
VLX_JSON_RECORD(Worker) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<Worker>("Worker",
        json::field("workerId", &Worker::worker_id),
        json::field("name", &Worker::name),
        json::field("spaceId", &Worker::space_id),
        json::field("createdAt", &Worker::created_at),
        json::field("updatedAt", &Worker::updated_at),
        json::field("updatedByName", &Worker::updated_by_name).omit_if_absent(),
        json::field("appId", &Worker::app_id).omit_if_absent(),
        json::field("appInstallationId", &Worker::app_installation_id).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(GetWorkerResponse) {
    static const auto d = json::record<GetWorkerResponse>("GetWorkerResponse",
        json::field("worker", &GetWorkerResponse::worker));
    return d;
}

VLX_JSON_RECORD(RenameWorkerResponse) {
    static const auto d = json::record<RenameWorkerResponse>("RenameWorkerResponse",
        json::field("worker", &RenameWorkerResponse::worker));
    return d;
}

VLX_JSON_RECORD(ListWorkersResponse) {
    // Decoding the reply keeps each element as text, so a malformed worker is noticed only when
    // that element is used.
    static const auto d = json::record<ListWorkersResponse>("ListWorkersResponse",
        json::field("workers", &ListWorkersResponse::workers));
    return d;
}

VLX_JSON_RECORD(WorkerIdRequest) {
    static const auto d = json::record<WorkerIdRequest>("WorkerIdRequest",
        json::field("workerId", &WorkerIdRequest::worker_id));
    return d;
}

VLX_JSON_RECORD(RenameWorkerRequest) {
    // The order of these lines is the order of the keys in the request body.
    static const auto d = json::record<RenameWorkerRequest>("RenameWorkerRequest",
        json::field("workerId", &RenameWorkerRequest::worker_id),
        json::field("name", &RenameWorkerRequest::name));
    return d;
    // clang-format on
}

}  // namespace vlx
