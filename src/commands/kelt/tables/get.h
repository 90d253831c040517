// `vlx kelt tables get`: one table's schema; the collections its columns relate to go into the
// related-collections cache.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/kelt/records.h"
#include "commands/kelt/tables/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/tables.h"

namespace vlx::kelt::tables {

// Without a workspace ID no cache is written.
Status run_get(const TableArgs& args, const PublicApiClient& client, const std::optional<std::string>& workspace,
               Environment environment);

// Adds the collections named by the columns' configurations to the related-collections cache.
void record_schema_related_collections(Environment environment, std::string_view workspace_id,
                                       const json::RawList<SchemaColumn>& columns);

Status print_schema(StdoutLock& out, const TableSchemaResponse& schema, OutputMode mode);
// The text form (Human or Plain) of print_schema.
std::string render_schema(const TableSchemaResponse& schema, OutputMode mode);

}  // namespace vlx::kelt::tables
