// `vlx workers databases list`: the databases a worker's manifest declares and
// their bindings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/workers/databases/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "records/databases.h"

namespace vlx::workers::databases {

Status run_list(const ListArgs& args, const CommandContext& ctx);

// The KEY | TYPE | DATABASE table of `list` (the base URL makes the links), measured and then
// written, each declaration decoded when its row is made.
Result<std::string> table(const json::RawList<DatabaseDeclaration>& databases, std::string_view base_url);
// key, type, collection ID (empty when unbound): one tab-separated line each.
Result<std::string> plain_lines(const json::RawList<DatabaseDeclaration>& databases);

}  // namespace vlx::workers::databases
