/*
 * Decides what writing a sample does to the target document, without touching the disk.
 * read_sample_document turns the file's text into a document or none, and plan_sample_write
 * compares that with the sample and returns either an error or a plan with the document to write
 * and the counts to report. merge_sample_rows does the appending once the schemas are known to
 * agree or the rows to fit. The overwrite option lifts some refusals, but not the check that
 * row-only samples fit the schema being kept.
 */
#include "commands/workers/customblocks/sample_plan.h"

#include <set>
#include <string>
#include <utility>

#include "json/json.h"
#include "json/member.h"

namespace vlx::workers::customblocks {

namespace {

constexpr std::string_view kFixOrOverwrite = "Fix or delete the file, or pass --overwrite to replace it.";

std::size_t row_count(const nlohmann::json& document) {
    const nlohmann::json* rows = json_member(document, "rows");
    // A missing "rows" member counts as zero rows.
    return rows && rows->is_array() ? rows->size() : 0;
}

// The schema of both documents is the same: both absent, or equal as JSON.
bool same_schema(const nlohmann::json& a, const nlohmann::json& b) {
    const nlohmann::json* x = json_member(a, "schema");
    const nlohmann::json* y = json_member(b, "schema");
    if (!x || !y) return !x && !y;
    // The order of object keys makes no difference to this comparison; the order of array elements
    // does.
    return *x == *y;
}

// A sampled row fits the schema: an object whose keys, `id` aside, are the schema's.
bool row_fits(const nlohmann::json& row, const nlohmann::json& schema) {
    if (!row.is_object()) return false;
    for (const auto& [key, value] : row.items()) {
        // Only extra keys are refused. With a schema of Name and Done, a row with id and Name
        // fits, while one with Name and Due does not. Values are not compared with the schema.
        if (key != "id" && !schema.contains(key)) return false;
    }
    return true;
}

std::optional<std::string> string_id(const nlohmann::json& row) {
    const std::string* id = json_string_member(row, "id");
    // A row without a string id takes no part in the duplicate check.
    if (id == nullptr) return std::nullopt;
    return *id;
}

}  // namespace

bool is_data_source_document(const nlohmann::json& value) {
    // Both members are optional: {} is accepted, {"rows": 3} is not. plan_sample_write relies on
    // this when it looks up row keys in the schema.
    if (!value.is_object()) return false;
    const nlohmann::json* rows = json_member(value, "rows");
    if (rows != nullptr && !rows->is_array()) return false;
    const nlohmann::json* schema = json_member(value, "schema");
    return schema == nullptr || schema->is_object();
}

Result<std::optional<nlohmann::json>> read_sample_document(std::string_view text, std::string_view shown,
                                                           bool overwrite) {
    using Loaded = std::optional<nlohmann::json>;
    auto parsed = json::parse_value(text);
    if (!parsed) {
        // With `overwrite`, unusable text counts as no document, so the planner then treats the
        // file as if it were missing.
        if (overwrite) return Loaded();
        return CliError::other(std::string(shown) + " exists but is not valid JSON.", std::string(kFixOrOverwrite));
    }
    if (!is_data_source_document(parsed.value())) {
        if (overwrite) return Loaded();
        return CliError::other(std::string(shown) + " exists but is not a JSON data source object.",
                               std::string(kFixOrOverwrite));
    }
    return Loaded(std::move(parsed).value());
}

SampleWritePlan merge_sample_rows(const nlohmann::json& existing, const nlohmann::json& sample) {
    // Filled from the file's rows only. Those rows come first in the merged array, in their order
    // and unchanged, so local edits survive when the sample holds a row with the same id.
    std::set<std::string> present;
    nlohmann::json merged = nlohmann::json::array();
    if (const nlohmann::json* rows = json_member(existing, "rows"); rows && rows->is_array()) {
        for (const nlohmann::json& row : *rows) {
            if (auto id = string_id(row)) present.insert(std::move(*id));
            merged.push_back(row);
        }
    }
    std::size_t appended = 0;
    std::size_t skipped = 0;
    if (const nlohmann::json* rows = json_member(sample, "rows"); rows && rows->is_array()) {
        for (const nlohmann::json& row : *rows) {
            auto id = string_id(row);
            // With ids a and b in the file, a sample of b and c skips one row and appends one. A
            // row without a string id is appended each time.
            if (id && present.contains(*id)) {
                ++skipped;
            } else {
                merged.push_back(row);
                ++appended;
            }
        }
    }
    // Neither count has moved when the sample brought no rows, so the file can stay as it is.
    if (appended == 0 && skipped == 0) return sample_plan::Unchanged{};
    // Starts from the file's document and replaces its rows alone, so the schema and other members
    // are kept.
    nlohmann::json document = existing;
    document["rows"] = std::move(merged);
    return sample_plan::Append{std::move(document), appended, skipped};
}

Result<SampleWritePlan> plan_sample_write(const std::optional<nlohmann::json>& existing, const nlohmann::json& sample,
                                          bool row_only, bool overwrite) {
    // Counted once for the reports of the plans that take the sampled rows whole; a merge keeps
    // its own counts.
    const std::size_t sampled = row_count(sample);
    if (!existing) {
        if (row_only) {
            return CliError::other("The target file does not exist, so there is no schema to append rows to.",
                                   "Run again without --row-only to write the schema and rows together.");
        }
        return SampleWritePlan(sample_plan::Write{sample, sampled});
    }
    const bool has_rows = row_count(*existing) > 0;
    const nlohmann::json* schema = json_member(*existing, "schema");
    if (!row_only) {
        // A file without rows has no data to lose, so it is replaced without --overwrite even if
        // its schema differs.
        if (overwrite || !has_rows) return SampleWritePlan(sample_plan::Overwrite{sample, sampled});
        if (same_schema(*existing, sample)) return merge_sample_rows(*existing, sample);
        return CliError::other("The sampled schema conflicts with the target file's schema.",
                               "Pass --overwrite to replace the file; its existing rows will be dropped.");
    }
    // From here on only rows were asked for, and they need a schema to belong to. A file with rows
    // but no schema is refused, with --overwrite too; one with neither simply takes the sample.
    if (!schema) {
        if (has_rows) {
            return CliError::other("The target file has rows but no schema; appending rows would keep it unbindable.",
                                   "Sample without --row-only to write the schema and rows together.");
        }
        return SampleWritePlan(sample_plan::Write{sample, sampled});
    }
    const nlohmann::json* rows = json_member(sample, "rows");
    if (rows) {
        // Every row is checked before a plan is made, so a single misfit refuses the whole sample
        // and no part of it is written. This comes before the overwrite branch because that branch
        // keeps the old schema as well.
        for (const nlohmann::json& row : *rows) {
            if (!row_fits(row, *schema)) {
                return CliError::other("The sampled rows do not match the target file's schema.",
                                       "Sample without --row-only to replace the whole file.");
            }
        }
    }
    if (overwrite) {
        nlohmann::json document = *existing;
        // A sample without a "rows" member empties the file's rows.
        document["rows"] = rows ? *rows : nlohmann::json::array();
        return SampleWritePlan(sample_plan::ReplaceRows{std::move(document), sampled});
    }
    return merge_sample_rows(*existing, sample);
}

}  // namespace vlx::workers::customblocks
