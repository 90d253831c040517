// Records of the databases a worker's manifest declares, and of binding a
// workspace database to a declared key.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

enum class DatabaseDeclarationType { Managed, Attached };

// One declared database. Written with an absent `primaryKeyProperty` left out
// and an absent `collectionId` as null.
struct DatabaseDeclaration {
    std::string key;
    DatabaseDeclarationType type = DatabaseDeclarationType::Managed;
    std::optional<std::string> primary_key_property;
    std::optional<std::string> collection_id;

    bool operator==(const DatabaseDeclaration&) const = default;
};

// Reply of workersListDatabases (body: WorkerIdRequest): the declarations kept as text, each
// decoded where it is printed.
struct ListDatabasesResponse {
    json::RawList<DatabaseDeclaration> databases;

    bool operator==(const ListDatabasesResponse&) const = default;
};

// Reply of workersAttachDatabase.
struct AttachDatabaseResponse {
    std::string collection_id;

    bool operator==(const AttachDatabaseResponse&) const = default;
};

// Reply of workersDetachDatabase.
struct DetachDatabaseResponse {
    std::optional<std::string> database_key;
    std::string collection_id;
    bool released = false;

    bool operator==(const DetachDatabaseResponse&) const = default;
};

// Body of workersAttachDatabase.
struct AttachDatabaseRequest {
    std::string worker_id;
    std::string database_key;
    std::string collection_id;

    bool operator==(const AttachDatabaseRequest&) const = default;
};

// Body of workersDetachDatabase: at least one of the two optional keys is set.
struct DetachDatabaseRequest {
    std::string worker_id;
    std::optional<std::string> database_key;
    std::optional<std::string> collection_id;

    bool operator==(const DetachDatabaseRequest&) const = default;
};

VLX_JSON_VALUE_SET(DatabaseDeclarationType);
VLX_JSON_RECORD(DatabaseDeclaration);
VLX_JSON_RECORD(ListDatabasesResponse);
VLX_JSON_RECORD(AttachDatabaseResponse);
VLX_JSON_RECORD(DetachDatabaseResponse);
VLX_JSON_RECORD(AttachDatabaseRequest);
VLX_JSON_RECORD(DetachDatabaseRequest);

}  // namespace vlx
