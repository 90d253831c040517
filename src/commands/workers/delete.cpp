/*
 * Deletes a worker after confirmation and reports its ID to scripts, or a short success message to
 * a human reader.
 */
#include "commands/workers/delete.h"

#include "json/json.h"
#include "output.h"
#include "status.h"

namespace vlx::workers {

namespace {

// The JSON result of a deletion: {"worker_id": ...}.
struct DeletedWorkerOutput {
    std::string worker_id;
};

// The key is spelled in snake case, unlike the camel-case keys of the databases commands; scripts
// depend on that spelling.
VLX_JSON_RECORD(DeletedWorkerOutput) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<DeletedWorkerOutput>("DeletedWorkerOutput",
                                                            json::field("worker_id", &DeletedWorkerOutput::worker_id));
    return d;
    // clang-format on
}

}  // namespace

Status run_delete(const DeleteArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    // The client is opened before the question, so a failure to open it is reported without asking
    // the user anything.
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(bool confirmed, confirm_action(args.yes, "Delete worker " + worker_id + "?"));
    // Declining ends with success and leaves the worker in place.
    if (!confirmed) return {};
    VLX_TRY(client.delete_worker(worker_id));
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(DeletedWorkerOutput{worker_id}, "Failed to serialize response");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, worker_id + "\n");
        case OutputMode::Human: break;
    }
    print_success("Worker deleted");
    return {};
}

}  // namespace vlx::workers
