// `vlx files list`: the file uploads of the public API, as a table, lines or JSON.
#pragma once

#include <functional>
#include <string_view>

#include "commands/context.h"
#include "commands/files/args.h"
#include "error.h"
#include "json/raw_value.h"
#include "output.h"

namespace vlx::files {

Status run_list(const ListArgs& args, const CommandContext& ctx);

// The table `files list` shows for the uploads (Human), or its lines (Plain), handed to `sink` in
// pieces of whole lines, each upload read again as it is measured and as it is written; nothing
// for no uploads. `context` is the message of an upload whose members cannot be read.
Status write_list_text(const json::RawList<json::RawValue>& uploads, OutputMode mode, std::string_view context,
                       const std::function<Status(std::string_view)>& sink);

}  // namespace vlx::files
