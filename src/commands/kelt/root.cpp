#include "commands/kelt/root.h"

#include <type_traits>
#include <variant>

#include "commands/kelt/catalog/catalog.h"
#include "commands/kelt/caches.h"
#include "commands/kelt/cluster/cluster.h"
#include "commands/kelt/columns/columns.h"
#include "commands/kelt/jobs/jobs.h"
#include "commands/kelt/rows/rows.h"
#include "commands/kelt/rows/import.h"
#include "commands/kelt/sql.h"
#include "commands/kelt/tables/tables.h"
#include "commands/kelt/views/views.h"
#include "config/resolution.h"

namespace vlx::kelt {

namespace {

Status run_catalog(const CatalogCommand& command, const CommandContext& context) {
    const CatalogListArgs& args = command.listing();
    std::vector<std::string> kinds;
    kinds.reserve(args.kinds.size());
    for (CatalogKind kind : args.kinds) kinds.emplace_back(wire_name(kind));
    VLX_TRY_ASSIGN(auto items, list_kelt_catalog(kinds, args.include_archived, args.vellix_version, context));
    OutputMode mode = output_mode(args.output.json, args.output.plain);
    StdoutLock out;
    return print_kelt_catalog(out, items, mode);
}

Status run_tables(const TablesCommand& command, const CommandContext& context) {
    VLX_TRY(check_table_declaration_args(command));
    std::optional<std::string> workspace;
    if (auto resolved = resolve_workspace_id(context.environment, context.project_config)) {
        workspace = std::move(resolved).value();
    }
    VLX_TRY_ASSIGN(PublicApiSession client, context.public_api(command.vellix_version));
    return run_kelt_tables_command(command, client.client, workspace, context.environment);
}

Status run_columns(const ColumnsCommand& command, const CommandContext& context) {
    const auto* create = std::get_if<CreateColumnArgs>(&command.command);
    if (create) VLX_TRY(validate_create_column_args(*create));
    VLX_TRY_ASSIGN(PublicApiSession client, context.public_api(command.vellix_version));
    VLX_TRY(run_kelt_columns_command(command, client.client, context));
    if (create && create->related_collection_id) {
        if (auto workspace = resolve_workspace_id(context.environment, context.project_config)) {
            record_kelt_related_collections(context.environment, *workspace, *create->related_collection_id);
        }
    }
    return {};
}

Status run_rows(const RowsCommand& command, const CommandContext& context) {
    VLX_TRY_ASSIGN(PublicApiSession client, context.public_api(command.vellix_version));
    if (const auto* import = std::get_if<ImportRowsArgs>(&command.command)) {
        return rows_import::run_import(*import, client.client);
    }
    if (const auto* query = std::get_if<QueryArgs>(&command.command)) return kelt_rows::run_query(*query, client.client);
    return kelt_rows::run_get(std::get<GetRowArgs>(command.command), client.client);
}

}  // namespace

Status run_kelt_command(const KeltCommand& command, const CommandContext& context) {
    return std::visit(
        [&](const auto& sub) -> Status {
            using Sub = std::decay_t<decltype(sub)>;
            if constexpr (std::is_same_v<Sub, TablesCommand>) return run_tables(sub, context);
            else if constexpr (std::is_same_v<Sub, ViewsCommand>) return run_kelt_views_command(sub, context);
            else if constexpr (std::is_same_v<Sub, CatalogCommand>) return run_catalog(sub, context);
            else if constexpr (std::is_same_v<Sub, SqlArgs>) return run_kelt_sql(sub, context);
            else if constexpr (std::is_same_v<Sub, JobsCommand>) return run_kelt_jobs(sub, context);
            else if constexpr (std::is_same_v<Sub, ClusterCommand>) return run_kelt_cluster(sub, context);
            else if constexpr (std::is_same_v<Sub, ColumnsCommand>) return run_columns(sub, context);
            else {
                static_assert(std::is_same_v<Sub, RowsCommand>, "every kelt subcommand has a body");
                return run_rows(sub, context);
            }
        },
        command.command);
}

}  // namespace vlx::kelt
