// `vlx workers exec <KEY>`: runs one capability of a worker on the service
// (waiting for its result or following its stream of log lines), or locally
// with --local.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "output.h"

namespace vlx::workers {

Status run_exec(const ExecArgs& args, const CommandContext& ctx);

// Shows one line of an exec stream: a log event on standard error after a
// dimmed "[worker]" or "[worker:err]", a result as pretty JSON on standard
// output, an error as "error: <text>" on standard error. Other lines are
// skipped. Returns whether the line reported an error; a result lost to a
// failing standard output is the write error.
Result<bool> print_exec_stream_line(std::string_view line, ColorStream& err);

}  // namespace vlx::workers
