/*
 * Resolves the worker from the argument or the project configuration, asks the service to install
 * its app resources, and reports in the chosen output mode. Nothing is printed until the call
 * succeeds.
 */
#include "commands/apps/setup.h"

#include "output.h"
#include "records/app_requests.h"
#include "status.h"

namespace vlx::apps {

Status run_setup(const SetupArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::APPS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY(client.install_app_resources(worker_id));
    switch (args.output.mode()) {
        case OutputMode::Json:
            // The request record is reused as the result, so the JSON holds the worker ID that was
            // sent.
            return print_json(InstallAppResourcesRequest{worker_id}, "Failed to serialize app installation result");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, worker_id + "\n");
        case OutputMode::Human: break;
    }
    print_success("Installed app resources for worker '" + HumanText::one_line(worker_id) + "'");
    return {};
}

}  // namespace vlx::apps
