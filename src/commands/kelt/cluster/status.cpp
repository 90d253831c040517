/*
 * Fetches the cluster's status, caches the sizes it lists under the status's own space_id, and
 * prints the status.
 */
#include "commands/kelt/cluster/status.h"

#include "commands/kelt/cluster/cluster.h"
#include "commands/shared/kelt/caches.h"

namespace vlx::kelt::cluster {

Status run_status(const StatusArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(ClusterStatus status, shared::kelt::get_cluster_status({args.vellix_version, context}));
    shared::kelt::write_cluster_sizes_cache(context.environment, status.space_id, status.available_sizes);
    VLX_TRY(print_with(status, args.output.mode()));
    // Tested after printing, so a caller using --check gets the status itself as well as the
    // error.
    if (args.check && status.status != WorkspaceStorageStatus::Ready) {
        return CliError::operation("Kelt cluster is not ready (status: " + status_word(status.status) + ").");
    }
    return {};
}

}  // namespace vlx::kelt::cluster
