#include "commands/kelt/cluster/cluster.h"

#include <variant>

#include "commands/shared/kelt/caches.h"
#include "commands/shared/kelt/table_rows.h"
#include "config/resolution.h"
#include "util/overloaded.h"
#include "util/text_table.h"

namespace vlx::kelt::cluster {

namespace {

bool is_ready(const ClusterStatus& status) {
    return status.status == WorkspaceStorageStatus::Ready && status.read_role_ready;
}

std::string status_word(WorkspaceStorageStatus status) { return std::string(json::name_of(status)); }

Status print_with(const ClusterStatus& status, OutputMode mode) {
    StdoutLock out;
    return print_status(out, status, mode);
}

Status run_provision(const ProvisionArgs& args, const CommandContext& context) {
    Result<ClusterStatus> provisioned = shared::kelt::provision_cluster({args.vellix_version, context}, {args.size});
    if (!provisioned) return with_sizes_hint(std::move(provisioned).error(), args.size.has_value());
    ClusterStatus held = std::move(provisioned).value();
    shared::kelt::write_cluster_sizes_cache(context.environment, held.space_id, held.available_sizes);
    OutputMode mode = args.output.mode();
    if (!args.wait || is_ready(held)) return print_with(held, mode);

    auto deadline = shared::kelt::deadline_after(args.timeout);
    Result<bool> ready = wait_until_ready(held, args.vellix_version, context, std::chrono::seconds(2), deadline);
    if (ready && *ready) return print_with(held, mode);
    if (ready) {
        VLX_TRY(print_with(held, mode));
        return CliError::other("Timed out waiting for Kelt cluster provisioning.",
                               "Provisioning continues in the background. Run `vlx kelt cluster status` to check "
                               "progress.");
    }
    if (ready.error().kind() == CliError::Kind::Operation) VLX_TRY(print_with(held, mode));
    return std::move(ready).error();
}

Status run_status(const StatusArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(ClusterStatus status, shared::kelt::get_cluster_status({args.vellix_version, context}));
    shared::kelt::write_cluster_sizes_cache(context.environment, status.space_id, status.available_sizes);
    VLX_TRY(print_with(status, args.output.mode()));
    if (args.check && status.status != WorkspaceStorageStatus::Ready) {
        return CliError::operation("Kelt cluster is not ready (status: " + status_word(status.status) + ").");
    }
    return {};
}

Status run_sizes(const SizesArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(ClusterSizesResponse sizes, shared::kelt::list_cluster_sizes({args.vellix_version, context}));
    if (auto workspace = resolve_workspace_id(context.environment, context.project_config)) {
        std::vector<std::string> names;
        for (const auto& tier : sizes.sizes) names.push_back(tier.name);
        shared::kelt::write_cluster_sizes_cache(context.environment, *workspace, names);
    }
    StdoutLock out;
    return print_sizes(out, sizes.sizes, args.output.mode());
}

}  // namespace

CliError with_sizes_hint(CliError error, bool size_given) {
    if (!size_given || error.kind() != CliError::Kind::Api || error.hint()) return error;
    if (error.message().find("validation_error") == std::string::npos) return error;
    return std::move(error).with_hint("Run 'vlx kelt cluster sizes' to see available sizes.");
}

Status print_status(StdoutLock& out, const ClusterStatus& status, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, status, "Failed to serialize Kelt cluster status");
    std::string text;
    if (mode == OutputMode::Plain) {
        std::string cells[] = {status_word(status.status), status.size.value_or(""),
                               status.read_role_ready ? "true" : "false"};
        append_plain_line(text, cells);
        return out.write_exact(text);  // exact: --plain
    }
    auto line = [&](std::string_view label, std::string_view value) { append_label_line(text, label, 17, value); };
    line("Status", status_word(status.status));
    if (status.provider) line("Provider", *status.provider);
    if (status.size) line("Size", *status.size);
    line("Read role", status.read_role_ready ? "ready" : "not ready");
    if (!status.available_sizes.empty()) line("Available sizes", shared::kelt::join(status.available_sizes, ", "));
    if (status.job_id) line("Job ID", *status.job_id);
    return out.write_all(text);
}

Status print_sizes(StdoutLock& out, std::span<const ClusterSizeTier> sizes, OutputMode mode) {
    if (mode == OutputMode::Json) {
        return write_json(out, std::vector<ClusterSizeTier>(sizes.begin(), sizes.end()),
                          "Failed to serialize Kelt cluster sizes");
    }
    shared::kelt::Rows rows;
    for (const auto& tier : sizes) {
        rows.push_back({tier.name, tier.is_default ? "yes" : "no", std::to_string(tier.vcpu),
                        std::to_string(tier.memory_gb) + " GB",
                        std::to_string(tier.min_storage_gb) + "-" + std::to_string(tier.max_storage_gb) + " GB"});
    }
    return shared::kelt::print_table(out, {"NAME", "DEFAULT", "VCPU", "MEMORY", "STORAGE"}, rows, mode);
}

Result<bool> wait_until_ready(ClusterStatus& held, const std::optional<std::string>& vellix_version,
                              const CommandContext& context, std::chrono::milliseconds interval,
                              std::chrono::steady_clock::time_point deadline) {
    while (true) {
        if (is_ready(held)) return true;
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

Status run(const Args& command, const CommandContext& context) {
    return std::visit(Overloaded{
                          [&](const ProvisionArgs& args) { return run_provision(args, context); },
                          [&](const StatusArgs& args) { return run_status(args, context); },
                          [&](const SizesArgs& args) { return run_sizes(args, context); },
                      },
                      command.command);
}

}  // namespace vlx::kelt::cluster
