// What a data-source query sends besides its cursor: the sorts, the raw
// filter, the properties requested by ID (`filter_properties`), the warning
// when pages came back with only some properties, and the hints added to the
// errors the service gives for a query. Shared by `datasources query` and the
// custom-block sample.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/shared/ids/ids.h"
#include "error.h"
#include "public_api/client.h"
#include "records/data_sources.h"

namespace vlx::shared::data_sources {

// From this Vellix-Version on, pages carry only some properties unless they are asked for by ID.
inline constexpr std::string_view FILTER_PROPERTIES_VERSION = "2026-12-01";
// The longest encoded `filter_properties` query sent; a longer one is not sent at all.
inline constexpr std::size_t FILTER_PROPERTIES_URL_BUDGET = 8000;

// Whether the version (compared as text, byte by byte) is at or after FILTER_PROPERTIES_VERSION.
bool uses_filter_properties(std::string_view version);

// The `sorts` array: one {"direction": "ascending"|"descending", "property": name} per sort given, in order.
nlohmann::json sorts_to_json(std::span<const shared::ids::SortSpec> sorts);

// The filter of --filter, else of --filter-file ("-": standard input), else none; any JSON value.
// Errors: Json "Failed to parse --filter JSON", Io "Failed to read --filter-file from stdin",
// Io "Failed to read --filter-file <path>", Json "Failed to parse --filter-file JSON".
Result<std::optional<nlohmann::json>> read_filter_json(const std::optional<std::string>& filter,
                                                       const std::optional<std::filesystem::path>& filter_file);

// The number of properties of the data source record that have a string `id`.
std::size_t data_source_property_id_count(const nlohmann::json& data_source);

// One ("filter_properties", id) pair per property of the data source with a string `id`, by
// property name in byte order; none before FILTER_PROPERTIES_VERSION or when the encoded query
// would be longer than FILTER_PROPERTIES_URL_BUDGET.
TextPairs encode_filter_properties_query(const nlohmann::json& data_source, std::string_view version);
TextPairs encode_filter_properties_query(const DataSourceAnswer& data_source, std::string_view version);

// The number of entries of a page's `properties` object; none when it is missing or no object.
std::optional<std::size_t> page_property_count(const nlohmann::json& page);
// The same of a page kept as its compact text, counted as its keys are walked.
std::optional<std::size_t> page_text_property_count(std::string_view page);

// The partial-properties warning, when the pages (given by their property counts, in order)
// came back with fewer properties than the data source has and none were asked for by ID.
std::optional<std::string> partial_properties_warning(const nlohmann::json& data_source, std::string_view version,
                                                      const TextPairs& filter_properties,
                                                      std::span<const std::optional<std::size_t>> page_counts);
std::optional<std::string> partial_properties_warning(const DataSourceAnswer& data_source, std::string_view version,
                                                      const TextPairs& filter_properties,
                                                      std::span<const std::optional<std::size_t>> page_counts);

// Prints the partial-properties warning for the pages, when there is one.
void select_filter_properties(const nlohmann::json& data_source, std::string_view version,
                              const TextPairs& filter_properties, std::span<const nlohmann::json> pages);
// The same of the data source read as its record.
void select_filter_properties(const DataSourceAnswer& data_source, std::string_view version,
                              const TextPairs& filter_properties, std::span<const nlohmann::json> pages);

// Gives an API error without a hint the hint that fits it: not found for a 404, else by the
// service's message (sort property, filter property, changed properties, filter nesting).
// Every other error comes back unchanged.
CliError add_query_error_hint(CliError error, std::string_view id);

}  // namespace vlx::shared::data_sources
