// Planning the write of a custom-block data source file: what the file holds,
// and what writing a converted sample into it means under --row-only and
// --overwrite. Nothing here touches a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "error.h"

namespace vlx::workers::customblocks {

namespace sample_plan {
struct Write {
    nlohmann::json document;
    std::size_t rows = 0;
};
struct Unchanged {};
struct Append {
    nlohmann::json document;
    std::size_t appended = 0;
    std::size_t skipped = 0;
};
struct Overwrite {
    nlohmann::json document;
    std::size_t rows = 0;
};
struct ReplaceRows {
    nlohmann::json document;
    std::size_t rows = 0;
};
}  // namespace sample_plan

using SampleWritePlan = std::variant<sample_plan::Write, sample_plan::Unchanged, sample_plan::Append,
                                     sample_plan::Overwrite, sample_plan::ReplaceRows>;

// A data source document: an object whose `rows`, when present, is an array
// and whose `schema`, when present, is an object.
bool is_data_source_document(const nlohmann::json& value);

// The document in a file's text (`shown` names the file in messages): none,
// with `overwrite`, when it is no JSON or no data source document.
Result<std::optional<nlohmann::json>> read_sample_document(std::string_view text, std::string_view shown,
                                                           bool overwrite);

// What to write, or the refusal; nothing is touched.
Result<SampleWritePlan> plan_sample_write(const std::optional<nlohmann::json>& existing, const nlohmann::json& sample,
                                          bool row_only, bool overwrite);

// `existing` with the sampled rows it does not hold yet appended.
SampleWritePlan merge_sample_rows(const nlohmann::json& existing, const nlohmann::json& sample);

}  // namespace vlx::workers::customblocks
