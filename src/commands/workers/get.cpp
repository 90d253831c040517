/*
 * Fetches one worker by its resolved ID and writes it in the form the output mode asks for. JSON
 * serializes the record itself, plain mode writes one tab line, and human mode breaks out of the
 * switch to the labelled block. Both text forms are built as whole strings before they are
 * written.
 */
#include "commands/workers/get.h"

#include "commands/workers/printing.h"
#include "output.h"
#include "util/display_text.h"

namespace vlx::workers {

namespace {

void labelled(std::string& out, std::string_view label, std::string_view value) {
    constexpr std::size_t kLabelWidth = 13;
    out += label;
    // The subtraction is unsigned, so a label may have at most 13 characters; a longer one would
    // wrap to a huge count. "Created at" has 10, so three spaces follow it.
    out.append(kLabelWidth - label.size(), ' ');
    out += safe_display_text(value);
    out += '\n';
}

}  // namespace

std::string worker_details(const Worker& worker) {
    std::string out;
    labelled(out, "ID", worker.worker_id);
    labelled(out, "Name", worker.name);
    labelled(out, "Space ID", worker.space_id);
    labelled(out, "Created at", worker.created_at);
    labelled(out, "Updated at", worker.updated_at);
    // The updater's name is the one field here that goes through text_or_dash, so its line keeps a
    // visible value when there is no name.
    labelled(out, "Updated by", text_or_dash(worker.updated_by_name));
    return out;
}

std::string worker_plain_line(const Worker& worker) {
    std::string out;
    append_tab_line(out, {worker.worker_id, worker.name, worker.space_id, worker.created_at, worker.updated_at,
                          text_or_dash(worker.updated_by_name)});
    return out;
}

Status run_get(const GetArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(GetWorkerResponse response, client.get_worker(worker_id));
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(response.worker, "Failed to serialize worker");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, worker_plain_line(response.worker));
        case OutputMode::Human: break;
    }
    return write_stdout(worker_details(response.worker));
}

}  // namespace vlx::workers
