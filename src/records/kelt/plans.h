// Kelt table plans: what kelt_plan_table answers for a declared table, and
// what kelt_apply_table answers once it wrote it. Actions and fingerprints are
// the service's own texts, shown and sent back unchanged.
#pragma once

#include <optional>
#include <string>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/kelt/tables.h"

namespace vlx::records::kelt {

struct TableTitlePlanChange {
    std::string action;
    std::string current;
    std::string desired;

    bool operator==(const TableTitlePlanChange&) const = default;
};

// A column change; none where the change has no current or no desired column.
struct TableSchemaPlanChange {
    std::string action;
    std::optional<DesiredColumn> current;
    std::optional<DesiredColumn> desired;

    bool operator==(const TableSchemaPlanChange&) const = default;
};

struct TableSelectOptionPlanChange {
    std::string action;
    std::string column_name;
    std::optional<CreateSelectOption> current;
    std::optional<CreateSelectOption> desired;

    bool operator==(const TableSelectOptionPlanChange&) const = default;
};

struct TableUniqueConstraintPlanChange {
    std::string action;
    json::RawList<std::string> columns;  // column names, kept as text

    bool operator==(const TableUniqueConstraintPlanChange&) const = default;
};

// Applying sends `current_fingerprint` back as "expectedCurrentFingerprint"
// and `plan_fingerprint` as "planFingerprint", so that the service refuses the
// write when the table changed since the plan.
struct TablePlanResponse {
    std::string current_fingerprint;
    std::string plan_fingerprint;
    std::string action;
    std::optional<TableTitlePlanChange> table_title_change;
    // Each change kept as text, decoded when printed.
    json::RawList<TableSchemaPlanChange> changes;
    json::RawList<TableSelectOptionPlanChange> select_option_changes;
    json::RawList<TableUniqueConstraintPlanChange> unique_constraint_changes;
    bool destructive = false;

    // No title change and no column, option or constraint change.
    bool no_changes() const {
        return !table_title_change && changes.empty() && select_option_changes.empty() &&
               unique_constraint_changes.empty();
    }
    bool operator==(const TablePlanResponse&) const = default;
};

struct TableApplyResponse {
    std::string table_id;

    bool operator==(const TableApplyResponse&) const = default;
};

VLX_JSON_RECORD(TableTitlePlanChange);
VLX_JSON_RECORD(TableSchemaPlanChange);
VLX_JSON_RECORD(TableSelectOptionPlanChange);
VLX_JSON_RECORD(TableUniqueConstraintPlanChange);
VLX_JSON_RECORD(TablePlanResponse);
VLX_JSON_RECORD(TableApplyResponse);

}  // namespace vlx::records::kelt
