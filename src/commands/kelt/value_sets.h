// The fixed word sets of the `vlx kelt` options: catalog kinds, job statuses
// and kinds, column types and mutabilities, and input formats. Each value has
// the word typed on the command line and, where the service receives it, the
// name sent on the wire (column types and mutabilities use hyphens on the
// command line where the wire uses underscores).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "commands/kelt/records.h"
#include "records/kelt/value_sets.h"

namespace vlx::kelt {

enum class CatalogKind : std::uint8_t { Table, View, Matview };
enum class JobStatus : std::uint8_t { Queued, Running, Succeeded, Failed, Canceled };
enum class JobKind : std::uint8_t { TableIndex, DerivedBackfill, ProvisionStorage, Sync };
// ColumnType and ColumnMutability are the service's value sets (records/kelt):
// the tables below add the words typed on the command line.

// Stays on the client: it picks the reader of the imported file.
enum class InputFormat : std::uint8_t { Csv };

// One value of a set with its command-line word and its wire name.
template <class E>
struct Named {
    E value;
    std::string_view word;
    std::string_view wire;
};

inline constexpr std::array<Named<CatalogKind>, 3> CATALOG_KINDS = {{
    {CatalogKind::Table, "table", "table"},
    {CatalogKind::View, "view", "view"},
    {CatalogKind::Matview, "matview", "matview"},
}};

inline constexpr std::array<Named<JobStatus>, 5> JOB_STATUSES = {{
    {JobStatus::Queued, "queued", "queued"},
    {JobStatus::Running, "running", "running"},
    {JobStatus::Succeeded, "succeeded", "succeeded"},
    {JobStatus::Failed, "failed", "failed"},
    {JobStatus::Canceled, "canceled", "canceled"},
}};

inline constexpr std::array<Named<JobKind>, 4> JOB_KINDS = {{
    {JobKind::TableIndex, "table_index", "table_index"},
    {JobKind::DerivedBackfill, "derived_backfill", "derived_backfill"},
    {JobKind::ProvisionStorage, "provision_storage", "provision_storage"},
    {JobKind::Sync, "sync", "sync"},
}};

inline constexpr std::array<Named<ColumnType>, 17> COLUMN_TYPES = {{
    {ColumnType::Text, "text", "text"},
    {ColumnType::Number, "number", "number"},
    {ColumnType::Checkbox, "checkbox", "checkbox"},
    {ColumnType::Date, "date", "date"},
    {ColumnType::Timestamp, "timestamp", "timestamp"},
    {ColumnType::Select, "select", "select"},
    {ColumnType::MultiSelect, "multi-select", "multi_select"},
    {ColumnType::Person, "person", "person"},
    {ColumnType::Relation, "relation", "relation"},
    {ColumnType::Json, "json", "json"},
    {ColumnType::ArrayText, "array-text", "array_text"},
    {ColumnType::ArrayNumber, "array-number", "array_number"},
    {ColumnType::ArrayCheckbox, "array-checkbox", "array_checkbox"},
    {ColumnType::ArrayDate, "array-date", "array_date"},
    {ColumnType::ArrayTimestamp, "array-timestamp", "array_timestamp"},
    {ColumnType::ArrayPerson, "array-person", "array_person"},
    {ColumnType::ArrayRelation, "array-relation", "array_relation"},
}};

inline constexpr std::array<Named<ColumnMutability>, 2> COLUMN_MUTABILITIES = {{
    {ColumnMutability::ReadOnly, "read-only", "read_only"},
    {ColumnMutability::ReadWrite, "read-write", "read_write"},
}};

inline constexpr std::array<Named<InputFormat>, 1> INPUT_FORMATS = {{
    {InputFormat::Csv, "csv", "csv"},
}};

// The command-line word and the wire name of a value.
std::string_view word(CatalogKind value);
std::string_view word(JobStatus value);
std::string_view word(JobKind value);
std::string_view word(ColumnType value);
std::string_view word(ColumnMutability value);
std::string_view word(InputFormat value);
std::string_view wire_name(CatalogKind value);
std::string_view wire_name(JobStatus value);
std::string_view wire_name(JobKind value);
std::string_view wire_name(ColumnType value);
std::string_view wire_name(ColumnMutability value);

// Value parsers: the word matched exactly (case-sensitive, untrimmed, never
// split at commas); a refusal lists the set's words in order.
cli::ValueParser<CatalogKind> catalog_kind_parser();
cli::ValueParser<JobStatus> job_status_parser();
cli::ValueParser<JobKind> job_kind_parser();
cli::ValueParser<ColumnType> column_type_parser();
cli::ValueParser<ColumnMutability> column_mutability_parser();
cli::ValueParser<InputFormat> input_format_parser();

}  // namespace vlx::kelt
