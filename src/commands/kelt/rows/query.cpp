/*
 * Turns the options of a row query into requests, gathers the answered pages into one response and
 * prints it. run_query settles the row count first, because build_query_input needs it for the
 * first page limit and collect_pages for the stopping point. The sorted flag found while building
 * travels with the request and decides whether paging must continue by offset. Nothing is printed
 * until the last page is in, so an error on a late page leaves standard output without rows.
 */
#include "commands/kelt/rows/query.h"
#include "json/member.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/kelt/read_input.h"
#include "commands/kelt/rows/rows.h"
#include "util/whitespace.h"

namespace vlx::kelt::rows {

namespace {

// Each column is kept as the text of all its fields: the same texts are the same columns.
bool same_columns(const json::RawList<QueryColumn>& a, const json::RawList<QueryColumn>& b) { return a == b; }

}  // namespace

std::uint64_t requested_row_count(const QueryArgs& args) {
    // The flag wins over a limit given beside it, and collect_pages reports an error when rows
    // remain beyond this cap.
    if (args.all) return ALL_LIMIT;
    return args.limit.value_or(DEFAULT_LIMIT);
}

// The error kind tells the stage that failed: io for reading, json for parsing, api for a document
// of the wrong shape. With require_object false the shape is left to the caller, as
// build_query_input does for the array of --sort-file.
Result<nlohmann::json> read_json_file(const std::filesystem::path& path, std::string_view label, bool require_object) {
    Result<std::string> text = kelt::read_text_file(path);
    if (!text) {
        return CliError::io("Failed to read " + std::string(label) + " " + path.string(),
                            make_cause(text.error().message()));
    }
    Result<nlohmann::json> value = json::parse_value(*text);
    if (!value) {
        return CliError::json("Failed to parse " + std::string(label) + " JSON", make_cause(value.error().message()));
    }
    if (require_object && !value->is_object()) {
        return CliError::api(std::string(label) + " must contain a JSON object.");
    }
    return value;
}

// The sources are tried in a fixed order: --query, then --query-file, then the filter and sort
// files, and a later one is not read when an earlier one is given. With none of them the query
// stays unset.
Result<BuiltQuery> build_query_input(const QueryArgs& args, std::uint64_t requested) {
    BuiltQuery built;
    std::optional<nlohmann::json> query;
    if (args.query) {
        Result<nlohmann::json> value = json::parse_value(*args.query);
        if (!value) return CliError::json("Failed to parse --query JSON", make_cause(value.error().message()));
        if (!value->is_object()) return CliError::api("--query must be a JSON object.");
        query = std::move(value).value();
    } else if (args.query_file) {
        VLX_TRY_ASSIGN(nlohmann::json value, read_json_file(*args.query_file, "--query-file", true));
        query = std::move(value);
    } else if (args.filter_file || args.sort_file) {
        // The two files fill separate members, so both together give one object with filter and
        // sorts, and either alone gives an object with just its own member.
        nlohmann::json object = nlohmann::json::object();
        if (args.filter_file) {
            VLX_TRY_ASSIGN(nlohmann::json filter, read_json_file(*args.filter_file, "--filter-file", false));
            object["filter"] = std::move(filter);
        }
        if (args.sort_file) {
            VLX_TRY_ASSIGN(nlohmann::json sorts, read_json_file(*args.sort_file, "--sort-file", false));
            if (!sorts.is_array()) return CliError::api("--sort-file must contain a JSON array.");
            object["sorts"] = std::move(sorts);
        }
        query = std::move(object);
    }
    if (query) {
        // Runs for whichever source supplied the query. An empty sorts array counts as unsorted,
        // so it permits a cursor and does not justify an offset.
        if (const nlohmann::json* sorts = json_member(*query, "sorts")) {
            if (!sorts->is_array()) return CliError::api("--query sorts must be a JSON array.");
            built.sorted = !sorts->empty();
        }
    }
    if (args.cursor) {
        if (trim_unicode_whitespace(*args.cursor).empty()) return CliError::api("Query cursor cannot be empty.");
        if (built.sorted) return CliError::api("Cursor pagination cannot be used with explicit sorts.");
    }
    // A view is accepted with an offset even when the query itself names no sorts.
    if (args.offset && !built.sorted && !args.view_id) return CliError::api("Offset pagination requires a sort.");

    built.input.query = std::move(query);
    built.input.columns = args.columns;
    // A request for 250 rows starts with a page of 100, one for 30 rows with a page of 30.
    built.input.limit = std::min(requested, PAGE_SIZE);
    built.input.cursor = args.cursor;
    built.input.offset = args.offset;
    return built;
}

// The first page becomes the merged response, and later pages add their rows and replace its
// continuation fields. For 250 rows and full pages the limits sent are 100, 100 and 50.
Result<QueryResponse> collect_pages(const PageSource& source, BuiltQuery query, std::uint64_t requested, bool all) {
    std::set<std::string> used_cursors;
    std::set<std::uint64_t> used_offsets;
    // The starting position counts as used, so an answer that points back to it is caught as a
    // repeat instead of fetching the same rows again.
    if (query.input.cursor) used_cursors.insert(*query.input.cursor);
    if (query.input.offset) used_offsets.insert(*query.input.offset);
    std::optional<QueryResponse> merged;
    // From the second page on: the rows of every page so far, each page's added as it comes and
    // the page then let go; the list is closed once the last page is in.
    std::optional<json::RawList<QueryRow>> rows;
    // The rows live in the merged response while there is one page and in the separate list
    // afterwards, so the count has to follow them.
    auto row_count = [&] { return rows ? rows->size() : merged->rows.size(); };
    std::uint64_t requests = 0;
    while (true) {
        // Checked before sending, so at most 1,000 requests go out. This ends a run of empty or
        // short pages whose continuations are all new; 100,000 rows in full pages of 100 need
        // exactly 1,000.
        if (requests >= PAGE_BOUND) {
            return CliError::api("Kelt row query exceeded the " + std::to_string(PAGE_BOUND) + "-page safety bound.");
        }
        ++requests;
        Result<QueryResult> answer = source(query.input);
        if (!answer) return add_query_invalid_hint(std::move(answer).error());
        // A refused query arrives as a successful call holding the other alternative, so it needs
        // its own test before the page is taken out.
        if (const auto* rejected = std::get_if<QueryRejected>(&answer->value)) return query_rejected_error(*rejected);
        QueryResponse& page = std::get<QueryResponse>(answer->value);
        if (!merged) {
            if (page.rows.size() > requested) return CliError::api("Kelt returned more rows than requested.");
            // The merged response reports the limit of the whole query, not that of its first
            // page.
            page.limit = requested;
            merged = std::move(page);
        } else {
            // The subtraction cannot wrap, because this check and the one on the first page keep
            // the count at or below the request. With 200 of 250 rows in, a page of 51 is refused.
            if (page.rows.size() > requested - row_count()) {
                return CliError::api("Kelt returned more rows than requested.");
            }
            if (!same_columns(page.columns, merged->columns)) {
                return CliError::api("Kelt changed column metadata while paginating the query.");
            }
            // A query answered by one page never gets here and keeps its list as it came.
            if (!rows) {
                rows.emplace();
                for (std::size_t i = 0; i < merged->rows.size(); ++i) rows->add(merged->rows.compact(i));
                merged->rows = {};
            }
            for (std::size_t i = 0; i < page.rows.size(); ++i) rows->add(page.rows.compact(i));
            // Replaced even when the new page has none, so a continuation from an earlier page
            // cannot be used again.
            merged->next_cursor = std::move(page.next_cursor);
            merged->next_offset = page.next_offset;
            merged->has_more = page.has_more;
        }
        // Comes before the continuation checks, so a finished query is not refused for lacking a
        // cursor or offset it does not need. A request for zero rows also ends here after one
        // empty page.
        if (!merged->has_more || row_count() == requested) break;

        // An offset is preferred when the page carries both kinds, and a sorted query accepts
        // nothing else.
        bool by_offset = merged->next_offset.has_value();
        if (query.sorted && !by_offset) return CliError::api("Kelt returned hasMore without a continuation offset.");
        if (!by_offset && (!merged->next_cursor || merged->next_cursor->empty())) {
            return CliError::api("Kelt returned hasMore without a continuation cursor.");
        }
        if (by_offset) {
            if (!used_offsets.insert(*merged->next_offset).second) {
                return CliError::api("Kelt returned a repeated query offset.");
            }
            query.input.offset = merged->next_offset;
        } else {
            if (!used_cursors.insert(*merged->next_cursor).second) {
                return CliError::api("Kelt returned a repeated query cursor.");
            }
            query.input.cursor = merged->next_cursor;
        }
        // At least one row is still wanted here, since the loop ends once the count equals the
        // request.
        query.input.limit = std::min(PAGE_SIZE, requested - row_count());
    }
    if (rows) {
        rows->close();
        merged->rows = std::move(*rows);
    }
    // With --all a cut-off result is an error. Without it, has_more stays set and run_query tells
    // the user how to continue.
    if (all && merged->has_more) {
        return CliError::api("Kelt row query exceeded the " + std::to_string(ALL_LIMIT) + "-row --all safety bound.");
    }
    return std::move(*merged);
}

Status run_query(const QueryArgs& args, const CommandContext& ctx) {
    // The client reference and the page sources below use this session, so it has to stay in scope
    // until collect_pages returns.
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    std::uint64_t requested = requested_row_count(args);
    VLX_TRY_ASSIGN(BuiltQuery built, build_query_input(args, requested));
    PageSource source;
    // The view takes precedence when both a view and a table are named. Both lambdas capture by
    // reference and are called only within this function.
    if (args.view_id) {
        source = [&](const QueryRowsInput& request) {
            return shared::kelt::query_view_rows(client, {request, *args.view_id});
        };
    } else {
        source = [&](const QueryRowsInput& request) {
            return shared::kelt::query_rows(client, {request, args.table_id.value_or("")});
        };
    }
    VLX_TRY_ASSIGN(QueryResponse merged, collect_pages(source, std::move(built), requested, args.all));
    OutputMode mode = args.output.mode();
    // Goes to standard error and only for human output chosen without a format flag; the columns
    // are still printed below.
    if (!args.output.json && !args.output.plain && mode == OutputMode::Human && merged.rows.empty()) {
        write_stderr("No rows found in this Kelt table.\n");
    }
    {
        // The lock lasts for this block only and is gone before the notices below are written.
        StdoutLock out;
        VLX_TRY(print_query_response(out, merged, mode));
    }
    // JSON output gets no notice. The offset is tested first, matching the choice collect_pages
    // makes when both are present.
    if (mode != OutputMode::Json && merged.has_more) {
        if (merged.next_offset) {
            write_stderr("More rows available. Use --offset " + std::to_string(*merged.next_offset) +
                         " to continue.\n");
        } else if (merged.next_cursor) {
            write_stderr("More rows available. Use --cursor " + HumanText::one_line(*merged.next_cursor) +
                         " to continue.\n");
        }
    }
    return {};
}

}  // namespace vlx::kelt::rows
