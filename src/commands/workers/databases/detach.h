// `vlx workers databases detach`: releasing the binding of a declared
// database; the question before it and the JSON form of its result.
#pragma once

#include <string>
#include <string_view>

#include "commands/workers/databases/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "json/json.h"

namespace vlx::workers::databases {

// The --json result of `detach`.
struct DetachedDatabaseOutput {
    std::string database_key;
    std::string collection_id;
    bool released = false;
};
VLX_JSON_RECORD(DetachedDatabaseOutput);

// Asks whether to detach (default no) when interactive; otherwise the
// refusal that asks for --yes.
Result<bool> confirm_detach(std::string_view displayed_key, std::string_view worker_id, bool interactive);

Status run_detach(const DetachArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::databases
