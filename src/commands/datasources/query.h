// `vlx datasources query`: the pages of one data source, page by page up to a
// limit, as pretty JSON, a table or tab-separated lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "commands/datasources/args.h"
#include "commands/shared/data_sources/data_source_ids.h"
#include "error.h"

namespace vlx::datasources {

// The most pages one query request asks for.
inline constexpr std::size_t QUERY_PAGE_SIZE_MAX = 100;

Status run_query(const QueryArgs& args, const CommandContext& ctx);

// Whether more results follow what was printed: the service said so, or it named a cursor while
// fewer pages than the limit came back.
bool query_continues(bool has_more, std::size_t collected, std::size_t limit,
                     const std::optional<std::string>& next_cursor);

}  // namespace vlx::datasources
