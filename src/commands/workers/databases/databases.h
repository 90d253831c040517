// `vlx workers databases`: the databases a worker's manifest declares and
// their bindings; attaching an existing database to a declared key and
// releasing a binding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/workers/databases/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "json/json.h"
#include "records/databases.h"

namespace vlx::workers::databases {

// The --json result of `detach`.
struct DetachedDatabaseOutput {
    std::string database_key;
    std::string collection_id;
    bool released = false;
};
VLX_JSON_RECORD(DetachedDatabaseOutput);

// The link of a bound data source: "<base URL>/ds/<collection ID>".
std::string data_source_url(std::string_view base_url, std::string_view collection_id);

// The KEY | TYPE | DATABASE table of `list` (the base URL makes the links).
std::string table(const std::vector<DatabaseDeclaration>& databases, std::string_view base_url);
// key, type, collection ID (empty when unbound): one tab-separated line each.
std::string plain_lines(const std::vector<DatabaseDeclaration>& databases);

// Asks whether to detach (default no) when interactive; otherwise the
// refusal that asks for --yes.
Result<bool> confirm_detach(std::string_view displayed_key, std::string_view worker_id, bool interactive);

Status run(const Args& command, const CommandContext& ctx);

}  // namespace vlx::workers::databases
