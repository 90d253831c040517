// `vlx kelt rows query` and `rows get`: the request built from the options, the paging through
// a table or a view with every page held to the paging contract, and the row printers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/kelt/rows/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/queries.h"

namespace vlx::kelt::rows {

inline constexpr std::uint64_t DEFAULT_LIMIT = 100;
inline constexpr std::uint64_t PAGE_SIZE = 100;
inline constexpr std::uint64_t ALL_LIMIT = 100'000;
inline constexpr std::uint64_t PAGE_BOUND = 1'000;

inline constexpr std::string_view QUERY_INVALID_HINT = "Use table and column IDs returned by `vlx kelt tables get`.";

struct BuiltQuery {
    kelt::QueryRowsInput input;
    bool sorted = false;
};

// How many rows the options ask for: 100,000 with --all, else --limit, else 100.
std::uint64_t requested_row_count(const QueryArgs& args);

// The request of the first page and whether the query sorts; the local checks of the query and
// of the continuation options (API errors without hint).
Result<BuiltQuery> build_query_input(const QueryArgs& args, std::uint64_t requested);

// One JSON document from a file; `label` is the option that named it.
Result<nlohmann::json> read_json_file(const std::filesystem::path& path, std::string_view label, bool require_object);

// Where the pages come from: one call per request.
using PageSource = std::function<Result<kelt::QueryResult>(const kelt::QueryRowsInput& request)>;

// Asks `source` for pages until the requested rows are in or the service has no more, holding
// every page to the contract (row counts, unchanged columns, continuations never repeated).
Result<kelt::QueryResponse> collect_pages(const PageSource& source, BuiltQuery query, std::uint64_t requested,
                                          bool all);

// The table text of one cell: empty for none or null, a string as itself, other values as
// compact JSON; tabs, line feeds and carriage returns made blanks.
std::string cell_text(const nlohmann::json* cell);

Status print_query_response(StdoutLock& out, const kelt::QueryResponse& response, OutputMode mode);
Status print_row(StdoutLock& out, const kelt::GetRowOutput& row, OutputMode mode);

CliError query_rejected_error(const kelt::QueryRejected& rejected);
CliError add_query_invalid_hint(CliError error);

// `vlx kelt rows`: the subcommand's body, given the group's Vellix-Version.
Status run(const Args& command, const CommandContext& context);

// The `rows query` and `rows get` bodies (the import is the CSV import's).
Status run_query(const QueryArgs& args, const CommandContext& ctx);
Status run_get(const GetArgs& args, const CommandContext& ctx);

}  // namespace vlx::kelt::rows
