/*
 * Renames a worker through the service and reports the record that comes back. Output is built
 * from that answer, not from the arguments, so it shows the name as the service returned it.
 */
#include "commands/workers/rename.h"

#include "commands/workers/printing.h"
#include "output.h"
#include "records/workers.h"
#include "status.h"
#include "util/display_text.h"

namespace vlx::workers {

Status run_rename(const RenameArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(RenameWorkerResponse response, client.rename_worker(worker_id, args.name));
    // Refers into `response`, which must stay alive until the output is written.
    const Worker& worker = response.worker;
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(worker, "Failed to serialize worker");
        case OutputMode::Plain: {
            std::string line;
            // Scripts read these columns by position: ID, name, space, creation time, update time.
            // Changing their order would break such readers.
            append_tab_line(line,
                            {worker.worker_id, worker.name, worker.space_id, worker.created_at, worker.updated_at});
            return write_stdout_exact(Exact::PlainLines, line);
        }
        case OutputMode::Human: break;
    }
    print_success("Worker renamed to '" + safe_display_text(worker.name) + "'");
    return {};
}

}  // namespace vlx::workers
