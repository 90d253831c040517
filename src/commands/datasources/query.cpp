#include "commands/datasources/query.h"

#include <algorithm>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/datasources/query_rows.h"
#include "commands/shared/data_sources/query_filters.h"
#include "json/raw_value.h"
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

// The pages kept for JSON output, as they came, and the fewest properties of a page.
struct JsonPages {
    KeptPages kept;
    std::optional<std::size_t> fewest_properties;

    void add_pages(json::RawList<json::RawValue> results, std::size_t taken) {
        for (std::size_t i = 0; i < taken && i < results.size(); ++i) {
            const auto count = shared::data_sources::page_text_property_count(results.compact(i));
            if (count && (!fewest_properties || *count < *fewest_properties)) fewest_properties = count;
        }
        kept.add(std::move(results), taken);
    }
    std::size_t size() const { return kept.size(); }
};

// The pages as the output mode needs them: JSON text, or rows made from the text.
using CollectedPages = std::variant<JsonPages, QueryRows>;

// The JSON output, written in pieces as it is produced (a page too, however long its pretty
// text); each answer's pages are freed once written.
Status print_json_pages(JsonPages& pages, bool continues, const std::optional<std::string>& next_cursor) {
    StdoutLock out;
    Status written;
    const json::PieceSink sink = [&](std::string_view piece) {
        written = out.write_json_text(Exact::Json, piece);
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
    pages.kept.drain([&writer](std::string_view page) {
        writer.compact_value(page);
        return !writer.stopped();
    });
    if (writer.stopped()) return written;
    writer.end_array();
    writer.end_object();
    if (!writer.finish()) return written;
    return out.write_json_text(Exact::Json, "\n");
}

// The rows in two passes over the kept pages: the table measures every row, then writes each;
// plain lines are written as they are made.
Status print_rows(QueryRows& rows, OutputMode mode) {
    StdoutLock out;
    if (mode == OutputMode::Plain) {
        std::string buffer;
        Status status;
        rows.take_rows([&](std::vector<std::string> cells) {
            if (!status) return;
            append_plain_line(buffer, cells);
            if (buffer.size() >= kOutputPiece) {
                status = out.write_exact(Exact::PlainLines, buffer);
                buffer.clear();
            }
        });
        VLX_TRY(std::move(status));
        return out.write_exact(Exact::PlainLines, buffer);
    }
    // Multi-line rich text keeps its line breaks (and tabs); other control characters are replaced.
    TextTableStyle style;
    style.keep_controls = KeptControls::LineFeedAndTab;
    TextTable table(rows.columns(), style);
    return table.write_rows_to(
        rows.size(), [&rows](std::size_t i) -> Result<std::vector<std::string>> { return rows.row(i); },
        [&out](std::string_view piece) { return out.write_all(piece); });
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

        // Pages past the limit are never shown: they are not taken.
        const std::size_t added =
            answer.results ? std::min(answer.results->size(), limit - collected()) : std::size_t{0};
        if (answer.results) {
            std::visit([&](auto& p) { p.add_pages(std::move(*answer.results), added); }, pages);
        }
        has_more = answer.has_more;
        next_cursor = std::move(answer.next_cursor);
        cursor = next_cursor;
        // An answer that promises more but gives no cursor to go on from, or no pages at all,
        // would only repeat itself.
        if (has_more && (!next_cursor || added == 0)) break;
    }

    const std::size_t received = collected();
    // A page with fewer properties than the data source has is warned of: the fewest tell.
    const std::optional<std::size_t> fewest[] = {
        std::visit(Overloaded{
                       [](const JsonPages& p) { return p.fewest_properties; },
                       [](const QueryRows& p) { return p.fewest_properties(); },
                   },
                   pages)};
    if (auto warning = shared::data_sources::partial_properties_warning(data_source, client.vellix_version,
                                                                        filter_properties, fewest)) {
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
