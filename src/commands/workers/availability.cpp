/*
 * Asks the service for the workspace's availability and prints it in the chosen output mode. A
 * failed client or request returns before anything is printed.
 */
#include "commands/workers/availability.h"

#include "commands/workers/availability_block.h"
#include "commands/workers/printing.h"
#include "output.h"

namespace vlx::workers {

// Scripts read these values by position, so the order is fixed; the command's long help documents
// it. One possible line is enabled, true, not_enabled, member, with tabs between them.
std::string availability_plain_line(const WorkersAvailabilityResponse& availability) {
    std::string line;
    append_tab_line(
        line, {json::name_of(availability.workers_availability), availability.can_create_worker ? "true" : "false",
               json::name_of(availability.custom_blocks_availability), json::name_of(availability.membership_type)});
    return line;
}

Status run_availability(const AvailabilityArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(WorkersAvailabilityResponse availability, client.get_availability());
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(availability, "Failed to serialize Workers availability");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, availability_plain_line(availability));
        case OutputMode::Human: break;
    }
    return write_stdout(format_workers_availability(availability));
}

}  // namespace vlx::workers
