// `vlx workers customblocks sample`: a data source's schema and a few of its
// rows, converted by the dev shell package into the local data source document
// of a custom-block project and written into data/<key>.json (or --out).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "commands/workers/customblocks/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "records/data_sources.h"

namespace vlx::workers::customblocks {

// A data source answer as its record; an answer that is no object has neither a name nor
// properties.
DataSourceAnswer read_data_source_answer(const nlohmann::json& data_source);
// The data source's title as plain text, else its non-empty `name`.
std::optional<std::string> data_source_display_name(const DataSourceAnswer& data_source);

// ASCII letters lower-cased and digits kept; every run of other characters one
// "_" (none in front, none at the end); none when nothing is left.
std::optional<std::string> slug_key(std::string_view text);

// A 404 without a hint gets the hint that names the ID of the argument.
CliError add_data_source_not_found_hint(CliError error, std::string_view id);

Status run_sample(const SampleArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::customblocks
