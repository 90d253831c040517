/*
 * Lists a worker's capabilities: run_list finds the worker, fetches the response and chooses
 * between JSON, plain lines and a table. Entries are decoded from the raw list by index, so
 * write_table parses one at a time instead of keeping them all decoded.
 */
#include "commands/workers/capabilities/list.h"

#include "commands/shared/printing/list_output.h"
#include "commands/workers/printing.h"
#include "output.h"
#include "util/text_table.h"

namespace vlx::workers::capabilities {

namespace {

void append_plain_line(std::string& out, const Capability& c) { append_tab_line(out, {c.tag, c.key}); }

}  // namespace

Status write_table(const json::RawList<Capability>& capabilities) {
    bool with_definitions = false;
    // The header is written before the rows, so a first pass must settle whether the third column
    // exists. It stops at the first capability with a definition ID.
    for (std::size_t i = 0; i < capabilities.size() && !with_definitions; ++i) {
        VLX_TRY_ASSIGN(CapabilityHead c, capabilities.part_at<CapabilityHead>(i));
        with_definitions = c.definition_id().has_value();
    }
    std::vector<std::string> header = {"TYPE", "KEY"};
    if (with_definitions) header.emplace_back("DEFINITION ID");
    return shared::printing::write_table_rows(
        TextTable(std::move(header)), capabilities.size(),
        [&capabilities, with_definitions](std::size_t i) -> Result<std::vector<std::string>> {
            VLX_TRY_ASSIGN(CapabilityHead c, capabilities.part_at<CapabilityHead>(i));
            std::vector<std::string> cells = {std::move(c.tag), std::move(c.key)};
            // An empty cell keeps the row as wide as the three-column header when this capability
            // has no ID.
            if (with_definitions) cells.push_back(c.definition_id().value_or(""));
            return cells;
        });
}

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(ListCapabilitiesResponse response, client.list_capabilities(worker_id));
    OutputMode mode = args.output.mode();
    // Comes before the empty check, so that an empty list is still printed as JSON and not
    // replaced by a notice.
    if (mode == OutputMode::Json) return print_json(response.capabilities, "Failed to serialize capabilities");
    if (response.capabilities.empty()) {
        print_empty_notice(mode, "No capabilities found for this worker.");
        return {};
    }
    if (mode == OutputMode::Plain)
        return shared::printing::write_plain_lines(response.capabilities, &append_plain_line);
    return write_table(response.capabilities);
}

}  // namespace vlx::workers::capabilities
