// `vlx workers customblocks make`: an instance of a custom block that the
// project's deployed worker declares, on a new private page or on the page or
// block of --target, optionally with data-source bindings.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "commands/workers/customblocks/args.h"
#include "commands/workers/customblocks/block_api.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "output.h"
#include "records/capabilities.h"

namespace vlx::workers::customblocks {

// The worker that the last deploy recorded in the project file, checked to
// belong to `environment` and to be a UUID.
Result<std::string> read_deployed_worker_id(Environment environment, const ProjectConfig& config_path);

struct CustomBlockChoice {
    std::string key;
    std::string definition_id;
};

// The deployed custom block named by `key`, else the only deployed one; the capabilities are
// decoded one at a time.
Result<CustomBlockChoice> resolve_custom_block_key(const json::RawList<Capability>& capabilities,
                                                   const std::optional<std::string>& key);

Status print_custom_block_result(OutputMode mode, const CustomBlockChoice& choice,
                                 const CustomBlockPlacement& placement);

Status run_make(const MakeArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::customblocks
