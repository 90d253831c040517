/*
 * Sends the provision request and, with --wait, polls until the cluster is ready, has failed or
 * the time is up. One ClusterStatus, `held`, runs through it all: run_provision() fills it from
 * the first answer, wait_until_ready() overwrites it in place after each poll, and a status that
 * gets printed is the last one it held.
 */
#include "commands/kelt/cluster/provision.h"

#include "commands/kelt/cluster/cluster.h"
#include "commands/shared/kelt/caches.h"

namespace vlx::kelt::cluster {

namespace {

bool is_ready(const ClusterStatus& status) {
    // A Ready cluster whose read role is still pending does not count as ready, so the wait goes
    // on.
    return status.status == WorkspaceStorageStatus::Ready && status.read_role_ready;
}

}  // namespace

Status run_provision(const ProvisionArgs& args, const CommandContext& context) {
    Result<ClusterStatus> provisioned = shared::kelt::provision_cluster({args.vellix_version, context}, {args.size});
    if (!provisioned) return with_sizes_hint(std::move(provisioned).error(), args.size.has_value());
    ClusterStatus held = std::move(provisioned).value();
    shared::kelt::write_cluster_sizes_cache(context.environment, held.space_id, held.available_sizes);
    OutputMode mode = args.output.mode();
    if (!args.wait || is_ready(held)) return print_with(held, mode);

    // Set once the request has been answered, so --timeout covers the polling alone.
    auto deadline = shared::kelt::deadline_after(args.timeout);
    // The result has two levels: an error means the wait failed, a false value means it timed out.
    Result<bool> ready = wait_until_ready(held, args.vellix_version, context, std::chrono::seconds(2), deadline);
    if (ready && *ready) return print_with(held, mode);
    if (ready) {
        VLX_TRY(print_with(held, mode));
        return CliError::other("Timed out waiting for Kelt cluster provisioning.",
                               "Provisioning continues in the background. Run `vlx kelt cluster status` to check "
                               "progress.");
    }
    // Operation is the kind wait_until_ready() gives a failed cluster, so the status is shown
    // before the error. For other kinds `held` is not printed.
    if (ready.error().kind() == CliError::Kind::Operation) VLX_TRY(print_with(held, mode));
    return std::move(ready).error();
}

CliError with_sizes_hint(CliError error, bool size_given) {
    if (!size_given || error.kind() != CliError::Kind::Api || error.hint()) return error;
    if (error.message().find("validation_error") == std::string::npos) return error;
    return std::move(error).with_hint("Run 'vlx kelt cluster sizes' to see available sizes.");
}

Result<bool> wait_until_ready(ClusterStatus& held, const std::optional<std::string>& vellix_version,
                              const CommandContext& context, std::chrono::milliseconds interval,
                              std::chrono::steady_clock::time_point deadline) {
    while (true) {
        if (is_ready(held)) return true;
        // Tested before the sleep, so a cluster already Failed in the first answer is reported at
        // once.
        if (held.status == WorkspaceStorageStatus::Failed) {
            return CliError::operation("Kelt cluster provisioning failed. Run `vlx kelt cluster status` to inspect.");
        }
        if (!shared::kelt::sleep_until_next_poll(interval, deadline)) return false;
        VLX_TRY_ASSIGN(std::optional<ClusterStatus> polled,
                       shared::kelt::poll_cluster_status({vellix_version, context}, deadline));
        if (!polled) return false;
        held = std::move(*polled);
    }
}

}  // namespace vlx::kelt::cluster
