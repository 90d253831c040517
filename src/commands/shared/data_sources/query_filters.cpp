/*
 * Builds the parts of a data-source query that depend on its options and properties, and explains
 * its results and errors. A data source comes either as a JSON tree or as a record holding compact
 * text; tree_ids and record_ids hide the difference behind one walk over property IDs, and the
 * public overloads only choose between them. The same walk fills the `filter_properties` query and
 * counts the IDs for the warning. An empty query is what links the two: it lets the warning
 * compare the pages with the data source.
 */
#include "commands/shared/data_sources/query_filters.h"

#include <functional>

#include "commands/shared/printing/compact_walk.h"
#include "json/json.h"
#include "json/member.h"
#include "json/skim.h"
#include "status.h"
#include "util/file_read.h"
#include "util/url.h"

namespace vlx::shared::data_sources {

// Comparing as text works for versions written as zero-padded year-month-day, where byte order is
// date order: "2026-03-11" is below "2026-12-01" because '0' sorts before '1' in the month.
bool uses_filter_properties(std::string_view version) { return version >= FILTER_PROPERTIES_VERSION; }

nlohmann::json sorts_to_json(std::span<const shared::ids::SortSpec> sorts) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& sort : sorts) {
        // Both inner lists are pairs starting with a string, so nlohmann::json makes an object of
        // them and not an array of arrays.
        array.push_back({{"direction", sort.descending ? "descending" : "ascending"}, {"property", sort.property}});
    }
    return array;
}

Result<std::optional<nlohmann::json>> read_filter_json(const std::optional<std::string>& filter,
                                                       const std::optional<std::filesystem::path>& filter_file) {
    // With both options given, --filter wins and the file or standard input is never read.
    if (filter) {
        auto value = json::parse_value(*filter);
        if (!value) return CliError::json("Failed to parse --filter JSON", make_cause(value.error().message()));
        // The value is wrapped explicitly so that a filter of `null` is a set optional holding
        // JSON null, distinct from the empty optional that means no filter.
        return std::optional<nlohmann::json>(std::move(value).value());
    }
    if (!filter_file) return std::optional<nlohmann::json>();
    std::string text;
    // Only the exact path "-" means standard input; "./-" still reaches a file of that name.
    if (filter_file->native() == "-") {
        VLX_TRY_ASSIGN(text, read_stdin_utf8("Failed to read --filter-file from stdin"));
    } else {
        VLX_TRY_ASSIGN(text,
                       read_utf8_file(*filter_file, "Failed to read --filter-file " + display_path(*filter_file)));
    }
    auto value = json::parse_value(text);
    if (!value) return CliError::json("Failed to parse --filter-file JSON", make_cause(value.error().message()));
    return std::optional<nlohmann::json>(std::move(value).value());
}

namespace {

// The pointer returned leads into `value` and is valid only as long as that tree is; null stands
// for both a missing member and one that is no object.
const nlohmann::json* properties_object(const nlohmann::json& value) {
    const nlohmann::json* found = json_member(value, "properties");
    return found != nullptr && found->is_object() ? found : nullptr;
}

// The string `id` of each property, in the order of the property names (byte order), until
// `id` answers false.
using IdVisitor = std::function<bool(const std::string&)>;
using PropertyIds = std::function<void(const IdVisitor&)>;

// The function returned keeps the bare pointer, so the tree must outlive it. The callers below use
// it up within their own call. A null pointer gives a walk with no IDs.
PropertyIds tree_ids(const nlohmann::json* properties) {
    return [properties](const IdVisitor& id) {
        if (properties == nullptr) return;
        // The tree keeps object keys in byte order.
        for (const auto& [name, property] : properties->items()) {
            const std::string* text = json_string_member(property, "id");
            // Properties without a string `id` are passed over; only the visitor's false ends the
            // walk.
            if (text != nullptr && !id(*text)) return;
        }
    };
}

// Of the data source read as its record: its properties' compact text, when they are an object.
PropertyIds record_ids(const DataSourceAnswer& data_source) {
    // The record is captured by reference and must outlive the function returned.
    return [&data_source](const IdVisitor& id) {
        std::string_view text = data_source.properties.compact();
        if (!text.starts_with('{')) return;
        // Compact text keeps object keys in byte order; each property is looked into alone.
        bool go_on = true;
        // The member callback returns nothing and so cannot stop the walk itself. Once the visitor
        // answers false, `go_on` keeps the remaining members from being looked into, which gives
        // the same visits as an early return in tree_ids.
        std::string found;
        printing::each_compact_member(text, [&](std::string_view, std::string_view property) {
            if (go_on && printing::compact_string_member(property, "id", found)) go_on = id(found);
        });
    };
}

// The visitor always answers true, so the count covers every ID, including those beyond the point
// where the query builder gives up.
std::size_t property_id_count(const PropertyIds& ids) {
    std::size_t count = 0;
    ids([&count](const std::string&) {
        ++count;
        return true;
    });
    return count;
}

// All or nothing: either every ID is in the result or none is. The length is added up as the pairs
// would be encoded. With IDs of four plain letters the first pair takes 18 + 4 = 22 bytes and each
// later one 23 with its "&", so 347 pairs make 7980 bytes and fit, while the 348th would make 8003
// and empties the result.
TextPairs filter_properties_query(const PropertyIds& ids, std::string_view version) {
    TextPairs pairs;
    if (!uses_filter_properties(version)) return pairs;
    std::size_t encoded = 0;
    bool over = false;
    ids([&](const std::string& id) {
        if (!pairs.empty()) ++encoded;  // "&"
        encoded += std::string_view("filter_properties=").size() + form_urlencode(id).size();
        // A query of exactly the budget still passes. Stopping here spares encoding the rest, as
        // the result is already decided.
        if (encoded > FILTER_PROPERTIES_URL_BUDGET) {
            over = true;
            return false;
        }
        pairs.emplace_back("filter_properties", id);
        return true;
    });
    // A partial list would ask for some properties and silently leave out the others; an empty one
    // lets properties_warning speak up.
    if (over) return {};
    return pairs;
}

std::optional<std::string> properties_warning(const PropertyIds& ids, std::string_view version,
                                              const TextPairs& filter_properties,
                                              std::span<const std::optional<std::size_t>> page_counts) {
    // The version has to be tested as well, since the query is also empty for older versions,
    // where no warning is due. Both tests come before the count, which walks all properties.
    if (!filter_properties.empty() || !uses_filter_properties(version)) return std::nullopt;
    std::size_t count = property_id_count(ids);
    for (const auto& page_count : page_counts) {
        // One page below the count is enough. With 400 IDs, a page of 50 properties triggers the
        // warning and a page of 400 does not; a page whose count is unknown proves nothing and is
        // skipped.
        if (page_count && *page_count < count) {
            return "Pages include only some properties. This data source has " + std::to_string(count) +
                   " properties, too many to request by ID in one URL. Pass `--vellix-version 2026-03-11` to get "
                   "every property.";
        }
    }
    return std::nullopt;
}

void select_properties(const PropertyIds& properties, std::string_view version, const TextPairs& filter_properties,
                       std::span<const nlohmann::json> pages) {
    std::vector<std::optional<std::size_t>> counts;
    counts.reserve(pages.size());
    // A page without a `properties` object adds an empty count, so it cannot cause the warning.
    for (const auto& page : pages) counts.push_back(page_property_count(page));
    if (auto warning = properties_warning(properties, version, filter_properties, counts)) {
        print_warning(*warning);
    }
}

}  // namespace

std::size_t data_source_property_id_count(const nlohmann::json& data_source) {
    return property_id_count(tree_ids(properties_object(data_source)));
}

TextPairs encode_filter_properties_query(const nlohmann::json& data_source, std::string_view version) {
    return filter_properties_query(tree_ids(properties_object(data_source)), version);
}

TextPairs encode_filter_properties_query(const DataSourceAnswer& data_source, std::string_view version) {
    return filter_properties_query(record_ids(data_source), version);
}

std::optional<std::size_t> page_property_count(const nlohmann::json& page) {
    const nlohmann::json* properties = properties_object(page);
    if (properties == nullptr) return std::nullopt;
    return properties->size();
}

std::optional<std::size_t> page_text_property_count(std::string_view page) {
    if (!page.starts_with('{')) return std::nullopt;
    const std::string_view path[] = {"properties"};
    // Skimming finds the one member in the text without building a tree of the whole page.
    const json::SkimResult found = json::skim_member(page, path);
    if (found.status != json::SkimStatus::Found) return std::nullopt;
    // Compact text has each key once.
    std::size_t count = 0;
    // When the walk reports failure, the count reached so far is dropped, so a partial number is
    // never compared with the data source.
    if (!printing::each_compact_member(found.value, [&count](std::string_view, std::string_view) { ++count; }))
        return std::nullopt;
    return count;
}

std::optional<std::string> partial_properties_warning(const nlohmann::json& data_source, std::string_view version,
                                                      const TextPairs& filter_properties,
                                                      std::span<const std::optional<std::size_t>> page_counts) {
    return properties_warning(tree_ids(properties_object(data_source)), version, filter_properties, page_counts);
}

std::optional<std::string> partial_properties_warning(const DataSourceAnswer& data_source, std::string_view version,
                                                      const TextPairs& filter_properties,
                                                      std::span<const std::optional<std::size_t>> page_counts) {
    return properties_warning(record_ids(data_source), version, filter_properties, page_counts);
}

void select_filter_properties(const nlohmann::json& data_source, std::string_view version,
                              const TextPairs& filter_properties, std::span<const nlohmann::json> pages) {
    select_properties(tree_ids(properties_object(data_source)), version, filter_properties, pages);
}

void select_filter_properties(const DataSourceAnswer& data_source, std::string_view version,
                              const TextPairs& filter_properties, std::span<const nlohmann::json> pages) {
    select_properties(record_ids(data_source), version, filter_properties, pages);
}

CliError add_query_error_hint(CliError error, std::string_view id) {
    // Non-API errors and errors that already have a hint leave first, so nothing below can replace
    // a more specific hint.
    if (error.kind() != CliError::Kind::Api || error.hint()) return error;
    if (error.status() == 404) {
        return std::move(error).with_hint("Could not find a data source or database with ID `" + std::string(id) +
                                          "`. Check that the ID or URL points to a data source or database shared "
                                          "with your integration.");
    }
    struct Rule {
        std::string_view needle;
        std::string_view also;
        std::string_view hint;
    };
    // The rules are tried in order and the first hit gives the hint. `needle` and `also` are
    // alternatives: either one in the message is enough.
    static constexpr Rule kRules[] = {
        {"Could not find sort property",
         {},
         "Sort property names are case-sensitive. Sorting by page ID is not supported — pass the exact property "
         "name from the data source."},
        {"Could not find property",
         {},
         "Filter property names are case-sensitive. Use the exact property name from the data source."},
        {"`filter_properties` contains an invalid attribute",
         {},
         "The data source's properties changed while the query ran. Run the command again."},
        {"body.filter", "filter too deeply nested",
         "Vellix filters nest at most 2 levels (`or` of `and` groups, or vice versa). Restructure or drop to raw "
         "JSON via --filter."},
    };
    const std::string& message = error.message();
    for (const Rule& rule : kRules) {
        // An empty `also` has to be ruled out before the search, because finding an empty string
        // succeeds at position 0 and the rule would match every message.
        bool hit = message.find(rule.needle) != std::string::npos ||
                   (!rule.also.empty() && message.find(rule.also) != std::string::npos);
        if (hit) return std::move(error).with_hint(std::string(rule.hint));
    }
    return error;
}

}  // namespace vlx::shared::data_sources
