/*
 * Maps the database declarations of a worker, and the requests and replies that attach or detach a
 * database, to camelCase JSON keys. Unlike records that forgive mismatches, these have no
 * `lenient` field, so a member of the wrong type is an error. The differences that matter are in
 * the optional fields, where each record decides whether an absent value is left out or written as
 * null.
 */
#include "records/databases.h"

namespace vlx {

VLX_JSON_VALUE_SET(DatabaseDeclarationType) {
    // The names follow the order of the enumerators, "managed" for Managed and "attached" for
    // Attached; keep the two lists in step when adding a kind.
    static const json::ValueSetDesc d{"managed", "attached"};
    return d;
}

// Only `primaryKeyProperty` is omitted when absent. A managed declaration with neither optional
// set is written as {"key": "tasks", "type": "managed", "collectionId": null}.
VLX_JSON_RECORD(DatabaseDeclaration) {
    using R = DatabaseDeclaration;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("DatabaseDeclaration",
        json::field("key", &R::key),
        json::field("type", &R::type),
        json::field("primaryKeyProperty", &R::primary_key_property).defaulted().omit_if_absent(),
        json::field("collectionId", &R::collection_id).defaulted());
    return d;
}

VLX_JSON_RECORD(ListDatabasesResponse) {
    static const auto d = json::record<ListDatabasesResponse>("ListDatabasesResponse",
        json::field("databases", &ListDatabasesResponse::databases));
    return d;
}

VLX_JSON_RECORD(AttachDatabaseResponse) {
    static const auto d = json::record<AttachDatabaseResponse>("AttachDatabaseResponse",
        json::field("collectionId", &AttachDatabaseResponse::collection_id));
    return d;
}

VLX_JSON_RECORD(DetachDatabaseResponse) {
    using R = DetachDatabaseResponse;
    static const auto d = json::record<R>("DetachDatabaseResponse",
        json::field("databaseKey", &R::database_key).defaulted(),
        json::field("collectionId", &R::collection_id),
        json::field("released", &R::released));
    return d;
}

VLX_JSON_RECORD(AttachDatabaseRequest) {
    using R = AttachDatabaseRequest;
    static const auto d = json::record<R>("AttachDatabaseRequest",
        json::field("workerId", &R::worker_id),
        json::field("databaseKey", &R::database_key),
        json::field("collectionId", &R::collection_id));
    return d;
}

VLX_JSON_RECORD(DetachDatabaseRequest) {
    using R = DetachDatabaseRequest;
    // Only the keys that are set are written, for example {"workerId": "w1", "databaseKey":
    // "tasks"}. The descriptor does not check that one of the two is present, so the caller must
    // set it.
    static const auto d = json::record<R>("DetachDatabaseRequest",
        json::field("workerId", &R::worker_id),
        json::field("databaseKey", &R::database_key).omit_if_absent(),
        json::field("collectionId", &R::collection_id).omit_if_absent());
    return d;
    // clang-format on
}

}  // namespace vlx
