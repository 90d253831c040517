// The closed lists of names that Kelt records carry: column types, statuses,
// index kinds and states, view column sources and the like. Each is read from
// its name or from a one-member object {"<name>": null}, and written as its name.
#pragma once

#include "json/json.h"

namespace vlx::records::kelt {

enum class ColumnType {
    Text,
    Number,
    Checkbox,
    Date,
    Timestamp,
    Select,
    MultiSelect,
    Person,
    Relation,
    Json,
    ArrayText,
    ArrayNumber,
    ArrayCheckbox,
    ArrayDate,
    ArrayTimestamp,
    ArrayPerson,
    ArrayRelation,
};
enum class IndexType { Btree, Gin, Trigram, OptionSortKey };
enum class SchemaStatus { Provisioning, Active, Error, Archived };
enum class IndexPhysicalState { Missing, Building, Invalid, Ready };
enum class ViewColumnSource { Base, Join, CollectionJoin, ViewColumn };
// Whether a table column's cells may be updated after they are written.
enum class ColumnMutability { ReadOnly, ReadWrite };
// The same names for the columns of a view schema; a set of its own.
enum class ViewColumnMutability { ReadOnly, ReadWrite };
enum class IndexColumnTarget { Value, OptionSortKey };
enum class SortDirection { Asc, Desc };
enum class NullsPosition { First, Last };
enum class ConfigEntityType { Collection };
enum class ColumnMetadataAvailability { Available, Partial, Unavailable };
enum class ViewRole { Default, Custom };
enum class WorkspaceStorageStatus { NotProvisioned, Provisioning, Ready, Failed };

VLX_JSON_VALUE_SET(ColumnType);
VLX_JSON_VALUE_SET(IndexType);
VLX_JSON_VALUE_SET(SchemaStatus);
VLX_JSON_VALUE_SET(IndexPhysicalState);
VLX_JSON_VALUE_SET(ViewColumnSource);
VLX_JSON_VALUE_SET(ColumnMutability);
VLX_JSON_VALUE_SET(ViewColumnMutability);
VLX_JSON_VALUE_SET(IndexColumnTarget);
VLX_JSON_VALUE_SET(SortDirection);
VLX_JSON_VALUE_SET(NullsPosition);
VLX_JSON_VALUE_SET(ConfigEntityType);
VLX_JSON_VALUE_SET(ColumnMetadataAvailability);
VLX_JSON_VALUE_SET(ViewRole);
VLX_JSON_VALUE_SET(WorkspaceStorageStatus);

}  // namespace vlx::records::kelt
