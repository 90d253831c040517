/*
 * Fetches the cluster size tiers, refreshes the local cache of their names when a workspace can be
 * resolved, and prints the tiers. run_sizes does the fetch and the cache write, then hands the raw
 * list to print_sizes. That function writes the list as JSON or decodes it tier by tier into table
 * rows.
 */
#include "commands/kelt/cluster/sizes.h"

#include <string>
#include <vector>

#include "commands/shared/kelt/caches.h"
#include "commands/shared/kelt/table_rows.h"
#include "config/resolution.h"

namespace vlx::kelt::cluster {

Status run_sizes(const SizesArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(ClusterSizesResponse sizes, shared::kelt::list_cluster_sizes({args.vellix_version, context}));
    // The cache is filed under a workspace ID; without one this step is skipped and the tiers
    // still print.
    if (auto workspace = resolve_workspace_id(context.environment, context.project_config)) {
        json::RawList<std::string> names;
        // Each tier was read as one, so each decodes.
        for (std::size_t i = 0; i < sizes.sizes.size(); ++i) {
            Result<ClusterSizeTier> tier = sizes.sizes.at(i);
            if (!tier) continue;
            if (auto name = json::serialize(tier->name)) names.add(*name);
        }
        names.close();
        shared::kelt::write_cluster_sizes_cache(context.environment, *workspace, names);
    }
    StdoutLock out;
    return print_sizes(out, sizes.sizes, args.output.mode());
}

Status print_sizes(StdoutLock& out, const json::RawList<ClusterSizeTier>& sizes, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, sizes, "Failed to serialize Kelt cluster sizes");
    return shared::kelt::print_table_rows(
        out, {"NAME", "DEFAULT", "VCPU", "MEMORY", "STORAGE"}, sizes.size(),
        [&sizes](std::size_t i) -> Result<shared::kelt::Row> {
            VLX_TRY_ASSIGN(ClusterSizeTier tier, sizes.at(i));
            // The storage column joins both bounds: a minimum of 10 and a maximum of 500 show as
            // "10-500 GB".
            return shared::kelt::Row{
                tier.name, tier.is_default ? "yes" : "no", std::to_string(tier.vcpu),
                std::to_string(tier.memory_gb) + " GB",
                std::to_string(tier.min_storage_gb) + "-" + std::to_string(tier.max_storage_gb) + " GB"};
        },
        mode);
}

}  // namespace vlx::kelt::cluster
