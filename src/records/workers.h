// Records of the plain worker operations: list, get, rename, delete.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// One worker as the service describes it. Written for --json with the three
// optional keys left out when absent.
struct Worker {
    std::string worker_id;
    std::string name;
    std::string space_id;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> updated_by_name;
    std::optional<std::string> app_id;
    std::optional<std::string> app_installation_id;

    bool operator==(const Worker&) const = default;
};

// Reply of workersGetWorker.
struct GetWorkerResponse {
    Worker worker;

    bool operator==(const GetWorkerResponse&) const = default;
};

// Reply of workersRenameWorker: the worker with its new name.
struct RenameWorkerResponse {
    Worker worker;

    bool operator==(const RenameWorkerResponse&) const = default;
};

// Reply of workersListWorkers.
struct ListWorkersResponse {
    json::RawList<Worker> workers;  // each worker kept as text, decoded when used

    bool operator==(const ListWorkersResponse&) const = default;
};

// Body of every operation that needs nothing but a worker ID.
struct WorkerIdRequest {
    std::string worker_id;

    bool operator==(const WorkerIdRequest&) const = default;
};

// Body of workersRenameWorker.
struct RenameWorkerRequest {
    std::string worker_id;
    std::string name;

    bool operator==(const RenameWorkerRequest&) const = default;
};

VLX_JSON_RECORD(Worker);
VLX_JSON_RECORD(GetWorkerResponse);
VLX_JSON_RECORD(RenameWorkerResponse);
VLX_JSON_RECORD(ListWorkersResponse);
VLX_JSON_RECORD(WorkerIdRequest);
VLX_JSON_RECORD(RenameWorkerRequest);

}  // namespace vlx
