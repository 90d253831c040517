// `vlx kelt rows query`: the request built from the options and the paging through a table or
// a view with every page held to the paging contract.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/kelt/records.h"
#include "commands/kelt/rows/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "records/kelt/queries.h"

namespace vlx::kelt::rows {

inline constexpr std::uint64_t DEFAULT_LIMIT = 100;
inline constexpr std::uint64_t PAGE_SIZE = 100;
inline constexpr std::uint64_t ALL_LIMIT = 100'000;
inline constexpr std::uint64_t PAGE_BOUND = 1'000;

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

Status run_query(const QueryArgs& args, const CommandContext& ctx);

}  // namespace vlx::kelt::rows
