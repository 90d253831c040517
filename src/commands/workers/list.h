// `vlx workers list`: the workers of the workspace as a table, plain lines or JSON.
#pragma once

#include <string>
#include <vector>

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "records/workers.h"

namespace vlx::workers {

Status run_list(const ListArgs& args, const CommandContext& ctx);

// ID | NAME | CREATED | UPDATED | UPDATED BY, service text made safe to show, onto standard
// output; each worker decoded when its row is measured and again when it is written.
Status write_list_table(const json::RawList<Worker>& workers);
// workerId, name, createdAt, updatedAt, updatedByName or "-", one line each.
std::string list_plain_lines(const std::vector<Worker>& workers);
// The same lines of every worker onto standard output, exactly, in pieces.
Status write_list_plain_lines(const json::RawList<Worker>& workers);

}  // namespace vlx::workers
