// `vlx api`: a raw request to any public API path, or one of its lookup forms (`ls`,
// endpoint help, `--docs`, `--spec`).
#pragma once

#include "commands/api/args.h"
#include "commands/context.h"
#include "error.h"

namespace vlx::api {

Status run(const Args& args, const CommandContext& ctx);

}  // namespace vlx::api
