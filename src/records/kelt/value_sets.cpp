/*
 * Ties the Kelt enums to the names that stand for them in JSON. Each function builds its list
 * once, on first use, and returns that same list afterwards. A list holds bare names and no
 * enumerators, so position is the link: the names must stand in the order in which value_sets.h
 * declares the enumerators, and a change to one side needs the same change to the other.
 */
#include "records/kelt/value_sets.h"

namespace vlx::records::kelt {

// Select is the sixth enumerator, value 5, and "select" is the sixth name; a type inserted before
// it in one place only would shift every later pairing.
VLX_JSON_VALUE_SET(ColumnType) {
    static const json::ValueSetDesc d{
        "text",           "number",     "checkbox",        "date",         "timestamp",     "select",
        "multi_select",   "person",     "relation",        "json",         "array_text",    "array_number",
        "array_checkbox", "array_date", "array_timestamp", "array_person", "array_relation"};
    return d;
}

VLX_JSON_VALUE_SET(IndexType) {
    static const json::ValueSetDesc d{"btree", "gin", "trigram", "option_sort_key"};
    return d;
}

VLX_JSON_VALUE_SET(SchemaStatus) {
    static const json::ValueSetDesc d{"provisioning", "active", "error", "archived"};
    return d;
}

VLX_JSON_VALUE_SET(IndexPhysicalState) {
    static const json::ValueSetDesc d{"missing", "building", "invalid", "ready"};
    return d;
}

VLX_JSON_VALUE_SET(ViewColumnSource) {
    static const json::ValueSetDesc d{"base", "join", "collection_join", "view_column"};
    return d;
}

VLX_JSON_VALUE_SET(ColumnMutability) {
    static const json::ValueSetDesc d{"read_only", "read_write"};
    return d;
}

// A separate type from ColumnMutability, so a name added there does not appear here.
VLX_JSON_VALUE_SET(ViewColumnMutability) {
    static const json::ValueSetDesc d{"read_only", "read_write"};
    return d;
}

// "option_sort_key" stands at position 1 here but at 3 in IndexType, so the two enums' numeric
// values are not interchangeable.
VLX_JSON_VALUE_SET(IndexColumnTarget) {
    static const json::ValueSetDesc d{"value", "option_sort_key"};
    return d;
}

VLX_JSON_VALUE_SET(SortDirection) {
    static const json::ValueSetDesc d{"asc", "desc"};
    return d;
}

VLX_JSON_VALUE_SET(NullsPosition) {
    static const json::ValueSetDesc d{"first", "last"};
    return d;
}

VLX_JSON_VALUE_SET(ConfigEntityType) {
    static const json::ValueSetDesc d{"collection"};
    return d;
}

VLX_JSON_VALUE_SET(ColumnMetadataAvailability) {
    static const json::ValueSetDesc d{"available", "partial", "unavailable"};
    return d;
}

VLX_JSON_VALUE_SET(ViewRole) {
    static const json::ValueSetDesc d{"default", "custom"};
    return d;
}

VLX_JSON_VALUE_SET(WorkspaceStorageStatus) {
    static const json::ValueSetDesc d{"not_provisioned", "provisioning", "ready", "failed"};
    return d;
}

}  // namespace vlx::records::kelt
