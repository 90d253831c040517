#include "commands/workers/capabilities/list.h"

#include <algorithm>

#include "commands/workers/printing.h"
#include "output.h"
#include "util/text_table.h"

namespace vlx::workers::capabilities {

namespace {

const std::optional<std::string>& definition_id(const Capability& capability) {
    static const std::optional<std::string> none;
    return capability.state ? capability.state->definition_id : none;
}

}  // namespace

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(ListCapabilitiesResponse response, client.list_capabilities(worker_id));
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) return print_json(response.capabilities, "Failed to serialize capabilities");
    if (response.capabilities.empty()) {
        print_empty_notice(mode, "No capabilities found for this worker.");
        return {};
    }
    if (mode == OutputMode::Plain) return write_stdout_exact(plain_lines(response.capabilities));  // exact: --plain
    return write_stdout(table(response.capabilities));
}

std::string table(const std::vector<Capability>& capabilities) {
    bool with_definitions = std::any_of(capabilities.begin(), capabilities.end(),
                                        [](const Capability& c) { return definition_id(c).has_value(); });
    TextTable table(with_definitions ? std::vector<std::string>{"TYPE", "KEY", "DEFINITION ID"}
                                     : std::vector<std::string>{"TYPE", "KEY"});
    for (const Capability& c : capabilities) {
        if (with_definitions) {
            table.add_row({c.tag, c.key, definition_id(c).value_or("")});
        } else {
            table.add_row({c.tag, c.key});
        }
    }
    return table.render();
}

std::string plain_lines(const std::vector<Capability>& capabilities) {
    std::string out;
    for (const Capability& c : capabilities) append_tab_line(out, {c.tag, c.key});
    return out;
}

}  // namespace vlx::workers::capabilities
