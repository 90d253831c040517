#include "commands/datasources/query.h"

#include <algorithm>
#include <map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/datasources/query_rows.h"
#include "commands/shared/data_sources/query_filters.h"
#include "commands/shared/printing/compact_walk.h"
#include "json/raw_value.h"
#include "json/skim.h"
#include "json/writer.h"
#include "output.h"
#include "records/data_sources.h"
#include "status.h"
#include "util/bounded_growth.h"
#include "util/overloaded.h"
#include "util/text_table.h"
#include "util/url.h"

namespace vlx::datasources {

namespace {

constexpr std::size_t kOutputPiece = 64 * 1024;

// The pages kept for JSON output: each as its compact JSON text (a fraction of the size of its
// tree), laid out pretty when printed.
struct JsonPages {
    std::vector<std::string> compact;
    std::vector<std::optional<std::size_t>> property_counts;

    void add_page(std::string_view page) {
        property_counts.push_back(shared::data_sources::page_text_property_count(page));
        compact.emplace_back(page);
    }
    std::size_t size() const { return compact.size(); }
    void truncate(std::size_t count) {
        if (compact.size() > count) {
            compact.resize(count);
            property_counts.resize(count);
        }
    }
};

// A property as far as its cell needs it: `type` and the member it names, when the property is
// an object with a string `type`; null otherwise (its cell is empty). The rest is not built.
nlohmann::json cell_part(std::string_view property) {
    if (property.front() != '{') return nullptr;
    // The text is the module's own: of a repeated key it holds the last value, as a map would.
    const std::string_view type_path[] = {"type"};
    const json::SkimResult type = json::skim_member(property, type_path);
    if (type.status != json::SkimStatus::Found) return nullptr;
    Result<std::string> name = json::deserialize<std::string>(type.value);
    if (!name) return nullptr;
    nlohmann::json part = {{"type", *name}};
    const std::string_view typed_path[] = {*name};
    const json::SkimResult typed = json::skim_member(property, typed_path);
    if (typed.status == json::SkimStatus::Found) {
        if (auto value = json::parse_value(typed.value)) part[*name] = std::move(value).value();
    }
    return part;
}

// A page's ID and properties (the page given as its compact text) as members of an object, as the
// page itself has them (an object without them for a page that is no object, or has neither); each
// property reduced to what its cell needs.
nlohmann::json page_parts(std::string_view page) {
    nlohmann::json parts = nlohmann::json::object();
    // The text is the module's own and the record takes any value: it reads.
    Result<QueriedPageParts> read = json::deserialize<QueriedPageParts>(page, json::Reading::Answer);
    if (!read) return parts;
    if (read->id) {
        std::optional<std::string> id = read->id->string();
        parts["id"] = id ? nlohmann::json(*id) : nlohmann::json(nullptr);
    }
    if (read->properties && read->properties->compact().starts_with('{')) {
        nlohmann::json& properties = parts["properties"] = nlohmann::json::object();
        // Compact text: each name once, in byte order; each property is read alone.
        shared::printing::each_compact_member(read->properties->compact(),
                                              [&](std::string_view key, std::string_view property) {
                                                  // The key is the module's own string: it reads.
                                                  Result<std::string> name = json::deserialize<std::string>(key);
                                                  if (name) properties[*name] = cell_part(property);
                                              });
    }
    return parts;
}

// The pages as the output mode needs them: JSON text, or reduced to their cells.
using CollectedPages = std::variant<JsonPages, QueryRows>;

// The JSON output, written in pieces as it is produced (a page too, however long its pretty
// text); each page is freed once written.
Status print_json_pages(JsonPages& pages, bool continues, const std::optional<std::string>& next_cursor) {
    StdoutLock out;
    Status written;
    const json::PieceSink sink = [&](std::string_view piece) {
        written = out.write_json_text(ExactBytes::json(piece));
        return static_cast<bool>(written);
    };
    std::string buffer;
    json::Writer writer(json::Layout::Pretty, buffer, &sink);
    writer.begin_object();
    writer.key("has_more");
    writer.boolean(continues);
    writer.key("next_cursor");
    if (next_cursor) writer.string(*next_cursor);
    else writer.null();
    writer.key("results");
    writer.begin_array();
    for (std::string& page : pages.compact) {
        writer.compact_value(page);
        release(page);
        if (writer.stopped()) return written;
    }
    writer.end_array();
    writer.end_object();
    if (!writer.finish()) return written;
    return out.write_json_text(ExactBytes::json("\n"));
}

Status print_rows(QueryRows& rows, OutputMode mode) {
    StdoutLock out;
    if (mode == OutputMode::Plain) {
        std::string buffer;
        Status status;
        rows.take_rows([&](std::vector<std::string> cells) {
            if (!status) return;
            append_plain_line(buffer, cells);
            if (buffer.size() >= kOutputPiece) {
                status = out.write_exact(ExactBytes::plain_lines(buffer));
                buffer.clear();
            }
        });
        VLX_TRY(std::move(status));
        return out.write_exact(ExactBytes::plain_lines(buffer));
    }
    // Multi-line rich text keeps its line breaks (and tabs); other control characters are replaced.
    TextTableStyle style;
    style.keep_controls = KeptControls::LineFeedAndTab;
    TextTable table(rows.columns(), style);
    rows.take_rows([&table](std::vector<std::string> cells) { table.add_row(std::move(cells)); });
    return table.write_to([&out](std::string_view piece) { return out.write_all(piece); });
}

}  // namespace

bool query_continues(bool has_more, std::size_t collected, std::size_t limit,
                     const std::optional<std::string>& next_cursor) {
    if (has_more) return true;
    return collected < limit && next_cursor.has_value();
}

Status run_query(const QueryArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    VLX_TRY_ASSIGN(std::optional<nlohmann::json> filter,
                   shared::data_sources::read_filter_json(args.filter, args.filter_file));

    auto resolved = shared::data_sources::resolve_data_source(client, args.id, ctx);
    if (!resolved) return shared::data_sources::add_query_error_hint(std::move(resolved).error(), args.id);
    VLX_TRY_ASSIGN(DataSourceAnswer data_source,
                   read_public_answer<DataSourceAnswer>(resolved->response, "Failed to parse the data source response",
                                                        ctx.verbose));
    release(resolved->response.body);
    const TextPairs filter_properties =
        shared::data_sources::encode_filter_properties_query(data_source, client.vellix_version);
    const std::string path = "/v1/data_sources/" + encode_path_segment(resolved->id) + "/query";

    const OutputMode mode = args.output.mode();
    CollectedPages pages = mode == OutputMode::Json ? CollectedPages(JsonPages()) : CollectedPages(QueryRows());
    auto collected = [&pages] { return std::visit([](const auto& p) { return p.size(); }, pages); };
    const std::size_t limit = static_cast<std::size_t>(args.limit);
    std::optional<std::string> cursor = args.start_cursor;
    std::optional<std::string> next_cursor;
    bool has_more = true;
    while (has_more && collected() < limit) {
        nlohmann::json body = nlohmann::json::object();
        if (filter) body["filter"] = *filter;
        body["page_size"] = std::min(limit - collected(), QUERY_PAGE_SIZE_MAX);
        if (!args.sort.empty()) body["sorts"] = shared::data_sources::sorts_to_json(args.sort);
        if (cursor) body["start_cursor"] = *cursor;

        // A page that cannot be read fails as it is: the hints are only for the service's refusals.
        auto read = fetch_public_answer<DataSourceQueryPage>(
            client, "POST", path, std::move(body), "Failed to parse the data source query response", filter_properties);
        if (!read) return shared::data_sources::add_query_error_hint(std::move(read).error(), args.id);
        DataSourceQueryPage answer = std::move(read).value();

        std::size_t added = 0;
        if (answer.results) {
            // Of each page only its ID and properties become a tree; the page is kept as its text.
            for (std::size_t i = 0; i < answer.results->size(); ++i) {
                // Pages past the limit are never shown: they are not taken.
                if (collected() >= limit) break;
                const std::string_view page = answer.results->compact(i);
                std::visit(Overloaded{
                               [&](JsonPages& p) { p.add_page(page); },
                               [&](QueryRows& p) { p.add_page(page_parts(page)); },
                           },
                           pages);
                ++added;
            }
        }
        has_more = answer.has_more;
        next_cursor = std::move(answer.next_cursor);
        cursor = next_cursor;
        // An answer that promises more but gives no cursor to go on from, or no pages at all,
        // would only repeat itself.
        if (has_more && (!next_cursor || added == 0)) break;
    }

    const std::size_t received = collected();
    std::visit([limit](auto& p) { p.truncate(limit); }, pages);
    const auto counts = std::visit(Overloaded{
                                       [](const JsonPages& p) { return p.property_counts; },
                                       [](const QueryRows& p) { return p.property_counts(); },
                                   },
                                   pages);
    if (auto warning = shared::data_sources::partial_properties_warning(data_source, client.vellix_version,
                                                                        filter_properties, counts)) {
        print_warning(*warning);
    }
    const bool continues = query_continues(has_more, received, limit, next_cursor);

    if (auto* whole = std::get_if<JsonPages>(&pages)) return print_json_pages(*whole, continues, next_cursor);
    QueryRows& rows = std::get<QueryRows>(pages);
    if (rows.size() == 0) {
        if (mode == OutputMode::Human) write_stderr("No pages found in this data source.\n");
        return {};
    }
    VLX_TRY(print_rows(rows, mode));
    if (continues && next_cursor) {
        write_stderr("\nMore results available. Use --start-cursor " + HumanText::one_line(*next_cursor) +
                     " to continue.\n");
    }
    return {};
}

}  // namespace vlx::datasources
