/*
 * Prints the log of one run in the chosen form. The run ID is checked before the worker is
 * resolved and the client obtained, so an ID that fails the check is reported without a request.
 * JSON prints the whole response, while the other two modes write only its log text, plain mode
 * through the exact writer.
 */
#include "commands/workers/runs/logs.h"

#include "commands/shared/ids/ids.h"
#include "commands/shared/workers/project_worker.h"
#include "commands/workers/printing.h"
#include "output.h"
#include "records/runs.h"
#include "rpc/client.h"

namespace vlx::workers::runs {

Status run_logs(const LogsArgs& args, const CommandContext& ctx) {
    VLX_TRY(shared::ids::ensure_run_id(args.run_id));
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(GetRunLogsResponse response, client.get_run_logs(worker_id, args.run_id));
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(response, "Failed to serialize run logs");
        case OutputMode::Plain: return write_stdout_exact(Exact::Document, response.logs);
        case OutputMode::Human: break;
    }
    return write_stdout(response.logs);
}

}  // namespace vlx::workers::runs
