/*
 * Holds the steps that attach, detach and list share, and sends the parsed command to its handler.
 * The handlers call resolve_target first, so an unresolved worker or missing credentials end the
 * command before they open their client. The target also carries the base URL that data_source_url
 * builds links from.
 */
#include "commands/workers/databases/databases.h"

#include "commands/shared/data_sources/data_source_ids.h"
#include "commands/workers/databases/attach.h"
#include "commands/workers/databases/detach.h"
#include "commands/workers/databases/list.h"
#include "config/resolution.h"
#include "util/overloaded.h"
#include "util/url.h"

namespace vlx::workers::databases {

Result<DatabasesTarget> resolve_target(const std::optional<std::string>& worker_id, const CommandContext& ctx) {
    // The worker is resolved before the credentials, so when both are missing the user hears about
    // the worker.
    VLX_TRY_ASSIGN(std::string id, shared::workers::resolve_worker_id(worker_id, ctx.project_config,
                                                                      shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(ApiCredentials credentials,
                   resolve_api_credentials(ctx.environment, ctx.project_config, std::nullopt));
    return DatabasesTarget{std::move(id), std::move(credentials)};
}

Result<std::string> resolve_data_source(std::string_view database, const CommandContext& ctx) {
    return shared::data_sources::resolve_database_data_source_id(std::nullopt, database, ctx);
}

std::string data_source_url(std::string_view base_url, std::string_view collection_id) {
    // Encoding the ID as one path segment keeps a slash or question mark in it from changing the
    // structure of the link.
    return std::string(base_url) + "/ds/" + encode_path_segment(collection_id);
}

Status run(const Args& command, const CommandContext& ctx) {
    return command.command.visit(Overloaded{
        [&](const ListArgs& args) { return run_list(args, ctx); },
        [&](const AttachArgs& args) { return run_attach(args, ctx); },
        [&](const DetachArgs& args) { return run_detach(args, ctx); },
    });
}

}  // namespace vlx::workers::databases
