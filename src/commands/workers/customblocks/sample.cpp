/*
 * Fetches a data source's schema and some of its rows, joins them into one JSON text, has that
 * converted and stores the outcome. run_sample first resolves the argument to a data source ID,
 * which the row query then uses. Rows are copied as raw text and not built into trees. The display
 * name goes into the converter's input and, when no output path is given, also yields the file
 * name through slug_key. The target file is written only after the query and the conversion have
 * succeeded.
 */
#include "commands/workers/customblocks/sample.h"

#include <optional>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/shared/data_sources/data_source_ids.h"
#include "commands/shared/data_sources/query_filters.h"
#include "commands/shared/printing/rich_text.h"
#include "commands/workers/customblocks/block_api.h"
#include "commands/workers/customblocks/dev_shell.h"
#include "commands/workers/customblocks/sample_file.h"
#include "config/resolution.h"
#include "json/raw_value.h"
#include "json/skim.h"
#include "output.h"
#include "records/data_sources.h"
#include "status.h"
#include "util/display_text.h"
#include "util/url.h"

namespace vlx::workers::customblocks {

std::optional<std::string> data_source_display_name(const DataSourceAnswer& data_source) {
    if (data_source.title) {
        std::string text = shared::printing::rich_text_plain_text(*data_source.title);
        // A title can be present and still hold no text; it then falls through to the name instead
        // of giving an empty one.
        if (!text.empty()) return text;
    }
    if (data_source.name && !data_source.name->empty()) return data_source.name;
    return std::nullopt;
}

DataSourceAnswer read_data_source_answer(const nlohmann::json& data_source) {
    // Each member is kept only when it has its type; a value that is not an object has neither a
    // name nor properties.
    auto read = json::from_json_value<DataSourceAnswer>(data_source, json::Reading::Answer);
    return read ? std::move(read).value() : DataSourceAnswer{};
}

std::optional<std::string> slug_key(std::string_view text) {
    std::string slug;
    bool separator = false;
    for (char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        // Only noted here, and written when a kept character follows: " My Table (2)!" becomes
        // "my_table_2", with nothing for the leading space or the closing ")!". Bytes of non-ASCII
        // letters count as separators too, so "Café 1" becomes "caf_1".
        if (!letter && !digit) {
            separator = true;
            continue;
        }
        if (separator && !slug.empty()) slug += '_';
        separator = false;
        // Among letters, being at or below 'Z' is enough to mean upper case, because ASCII places
        // the capitals first.
        slug += letter && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (slug.empty()) return std::nullopt;
    return slug;
}

CliError add_data_source_not_found_hint(CliError error, std::string_view id) {
    // An error that already has a hint keeps it, as the earlier hint may be more specific.
    if (error.kind() != CliError::Kind::Api || error.hint() || error.status() != 404) return error;
    return std::move(error).with_hint("Could not find a data source or database with ID `" + std::string(id) +
                                      "`. Check that the ID or URL points to a data source or database shared with "
                                      "your integration.");
}

Status run_sample(const SampleArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string token, resolve_api_token(ctx.environment, ctx.project_config));
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api_with_token(std::move(token), args.vellix_version));
    // The filter is read before the data source is requested, so an unreadable one fails early.
    VLX_TRY_ASSIGN(std::optional<nlohmann::json> filter,
                   shared::data_sources::read_filter_json(args.filter, args.filter_file));

    auto resolved = shared::data_sources::resolve_data_source(api.client, args.id, ctx);
    if (!resolved) return add_data_source_not_found_hint(std::move(resolved).error(), args.id);
    // The answer obtained while resolving also supplies the name and properties, so the data
    // source is not fetched again.
    auto read = read_public_answer<DataSourceAnswer>(resolved->response, "Failed to parse the data source response",
                                                     ctx.verbose);
    if (!read) return add_data_source_not_found_hint(std::move(read).error(), args.id);
    DataSourceAnswer data_source = std::move(read).value();
    // Refers into `resolved`, which must therefore stay alive and unmoved up to the query below.
    const std::string& data_source_id = resolved->id;
    const std::optional<std::string> name = data_source_display_name(data_source);
    // Tells the user what is really sampled when the argument was not itself the data source's ID.
    if (data_source_id != args.id) {
        write_stderr("Sampling data source " + safe_display_text(name.value_or("(unnamed)")) + " (" +
                     safe_display_text(data_source_id) + ").\n");
    }

    // The converter's input, written as its tree would be (keys in byte order) without the pages'
    // trees: each page is passed on as its text, straight into the input.
    std::string sample = "{";
    // A length above 1 means a member already follows the "{", so a comma is due. The key is not
    // escaped; only plain names may be passed, and the calls must stay in the order name,
    // properties, results to keep the keys sorted.
    auto open_member = [&sample](std::string_view key) {
        if (sample.size() > 1) sample += ',';
        sample += '"';
        sample += key;
        sample += "\":";
    };
    if (name) {
        open_member("name");
        // The name is free text, so the JSON writer has to quote and escape it.
        sample += json::write_value(nlohmann::json(*name), json::Layout::Compact);
    }
    if (!args.row_only) {
        open_member("properties");
        sample += is_absent(data_source.properties) ? std::string_view("{}") : data_source.properties.compact();
    }
    // With the schema alone asked for, no query is sent and the input has no "results" member.
    if (!args.schema_only) {
        nlohmann::json body = nlohmann::json::object();
        // One query is sent and no cursor is followed, so the row limit is simply the page size.
        body["page_size"] = args.limit;
        if (!args.sort.empty()) body["sorts"] = shared::data_sources::sorts_to_json(args.sort);
        if (filter) body["filter"] = std::move(*filter);
        // Kept in a variable because the warning further down must judge the same selection that
        // the request used.
        const TextPairs filter_properties =
            shared::data_sources::encode_filter_properties_query(data_source, api.client.vellix_version);
        auto answer = fetch_public_answer<DataSourceQueryPage>(
            api.client, "POST", "/v1/data_sources/" + encode_path_segment(data_source_id) + "/query", std::move(body),
            "Failed to parse the data source query response", filter_properties);
        if (!answer) return shared::data_sources::add_query_error_hint(std::move(answer).error(), data_source_id);
        // Whether some page holds fewer properties than were asked for depends only on the page
        // with the fewest.
        std::optional<std::size_t> fewest;
        open_member("results");
        sample += '[';
        // An answer without results still yields an empty array.
        if (answer->results) {
            for (std::size_t i = 0; i < answer->results->size(); ++i) {
                if (i > 0) sample += ',';
                sample += answer->results->compact(i);
                const std::optional<std::size_t> count =
                    shared::data_sources::page_text_property_count(answer->results->compact(i));
                // Pages whose count cannot be told are ignored: counts of 5, none and 3 leave 3.
                if (count && (!fewest || *count < *fewest)) fewest = count;
            }
        }
        sample += ']';
        // A view of zero or one element over `fewest`; it is empty when no page gave a count.
        std::span<const std::optional<std::size_t>> counts(&fewest, fewest ? 1 : 0);
        if (auto warning = shared::data_sources::partial_properties_warning(data_source, api.client.vellix_version,
                                                                            filter_properties, counts)) {
            print_warning(*warning);
        }
    }
    sample += '}';

    std::filesystem::path target;
    if (args.out) {
        target = *args.out;
    } else {
        // "Team Tasks" leads to data/team_tasks.json. A missing name, or one without ASCII letters
        // or digits, leads to data/data_source.json.
        std::optional<std::string> key = name ? slug_key(*name) : std::nullopt;
        target = std::filesystem::path("data") / (key.value_or("data_source") + ".json");
    }
    VLX_TRY_ASSIGN(nlohmann::json document, convert_sample(sample, "."));
    return write_sample_file(target, document, args.row_only, args.overwrite);
}

}  // namespace vlx::workers::customblocks
