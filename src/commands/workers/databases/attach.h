// `vlx workers databases attach`: binding an existing database to a declared
// key, and what it shows around the request: the warning, explanation and
// question before it binds, the hints added to a failed request, and the JSON
// form of its result.
#pragma once

#include <string>
#include <string_view>

#include "commands/workers/databases/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "json/json.h"

namespace vlx::workers::databases {

struct AttachedDatabaseOutput {
    std::string database_key;
    std::string collection_id;
};
VLX_JSON_RECORD(AttachedDatabaseOutput);

// The seven indented lines that explain what attaching does (no final line break).
std::string attach_explanation(std::string_view worker_id, std::string_view database_key);

// Warns, explains (dimmed, on standard error) and, when standard input and
// standard error are terminals, asks whether to attach (default No).
// Without a terminal: CliError::Other telling the user to pass --yes.
Result<bool> confirm_attach(std::string_view database_key, std::string_view data_source_id, std::string_view worker_id);
// The same with the terminal decision made by the caller.
Result<bool> confirm_attach(std::string_view database_key, std::string_view data_source_id, std::string_view worker_id,
                            bool interactive);

// A hint for an Api error with an HTTP status and no hint yet: 404 (not a
// database of this workspace), 409 "modified while attaching" (try again).
// Every other error is returned unchanged.
CliError add_attach_hint(CliError error, std::string_view data_source_id);

Status run_attach(const AttachArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::databases
