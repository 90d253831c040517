#include "commands/workers/databases/databases.h"

#include <variant>

#include "commands/shared/confirm/confirm.h"
#include "commands/shared/data_sources/data_source_ids.h"
#include "commands/workers/databases/attach.h"
#include "commands/workers/printing.h"
#include "config/resolution.h"
#include "output.h"
#include "rpc/client.h"
#include "status.h"
#include "util/display_text.h"
#include "util/overloaded.h"
#include "util/text_table.h"
#include "util/url.h"

namespace vlx::workers::databases {

VLX_JSON_RECORD(DetachedDatabaseOutput) {
    using R = DetachedDatabaseOutput;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("DetachedDatabaseOutput", json::field("databaseKey", &R::database_key),
                                          json::field("collectionId", &R::collection_id),
                                          json::field("released", &R::released));
    return d;
    // clang-format on
}

namespace {

std::string_view type_name(DatabaseDeclarationType type) {
    return type == DatabaseDeclarationType::Attached ? "attached" : "managed";
}

// The worker and the credentials every subcommand starts with, in this order.
struct DatabasesTarget {
    std::string worker_id;
    ApiCredentials credentials;
};

Result<DatabasesTarget> resolve_target(const std::optional<std::string>& worker_id, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string id, shared::workers::resolve_worker_id(worker_id, ctx.project_config,
                                                                      shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(ApiCredentials credentials,
                   resolve_api_credentials(ctx.environment, ctx.project_config, std::nullopt));
    return DatabasesTarget{std::move(id), std::move(credentials)};
}

Result<std::string> resolve_data_source(std::string_view database, const CommandContext& ctx) {
    return shared::data_sources::resolve_database_data_source_id(std::nullopt, database, ctx);
}

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(DatabasesTarget target, resolve_target(args.worker_id, ctx));
    InternalApiClient client = ctx.rpc(target.credentials);
    VLX_TRY_ASSIGN(ListDatabasesResponse response, client.list_databases(target.worker_id));
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) return print_json(response.databases, "Failed to serialize databases");
    if (response.databases.empty()) {
        print_empty_notice(mode, "No databases declared for this worker.");
        return {};
    }
    if (mode == OutputMode::Plain) return write_stdout_exact(plain_lines(response.databases));  // exact: --plain
    return write_stdout(table(response.databases, target.credentials.base_url));
}

Status run_attach(const AttachArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(DatabasesTarget target, resolve_target(args.worker_id, ctx));
    VLX_TRY_ASSIGN(std::string data_source_id, resolve_data_source(args.database, ctx));
    if (!args.yes) {
        VLX_TRY_ASSIGN(bool go_on,
                       confirm_attach(args.database_key, data_source_id, target.worker_id, is_interactive()));
        if (!go_on) return {};
    }
    InternalApiClient client = ctx.rpc(target.credentials);
    Result<AttachDatabaseResponse> attached =
        client.attach_database(target.worker_id, args.database_key, data_source_id);
    if (!attached) return add_attach_hint(std::move(attached).error(), data_source_id);

    const std::string& collection_id = attached->collection_id;
    switch (args.output.mode()) {
        case OutputMode::Json:
            return print_json(AttachedDatabaseOutput{args.database_key, collection_id},
                              "Failed to serialize attached database result");
        case OutputMode::Plain: {
            std::string line;
            append_plain_line(line, {args.database_key, collection_id});
            return write_stdout_exact(line);  // exact: --plain
        }
        case OutputMode::Human: break;
    }
    StyledStream err = styled_stderr();
    write_success(err, "Database '" + safe_display_text(args.database_key) + "' attached");
    std::string url = data_source_url(target.credentials.base_url, collection_id);
    (void)err.write_all(styled(Style::Dim, "database: " + format_hyperlink(url, StdStream::Err)) + "\n");
    return {};
}

Status run_detach(const DetachArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(DatabasesTarget target, resolve_target(args.worker_id, ctx));
    std::optional<std::string> collection_id;
    if (!args.database_key) {
        VLX_TRY_ASSIGN(std::string resolved, resolve_data_source(args.data_source.value_or(""), ctx));
        collection_id = std::move(resolved);
    }
    std::string displayed_key = args.database_key ? *args.database_key : args.data_source.value_or("");
    if (!args.yes) {
        VLX_TRY_ASSIGN(bool go_on, confirm_detach(displayed_key, target.worker_id, is_interactive()));
        if (!go_on) return {};
    }
    InternalApiClient client = ctx.rpc(target.credentials);
    Result<DetachDatabaseResponse> detached =
        client.detach_database(target.worker_id, args.database_key, collection_id);
    if (!detached) {
        CliError error = std::move(detached).error();
        if (error.kind() == CliError::Kind::Api && error.status() == 409 &&
            error.message().find("DynamoConditionalCheckError") != std::string::npos) {
            return std::move(error).with_hint(
                "The database binding changed while this command was running. Run the detach command again.");
        }
        return error;
    }

    DetachedDatabaseOutput output{detached->database_key.value_or(displayed_key), detached->collection_id,
                                  detached->released};
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(output, "Failed to serialize detached database result");
        case OutputMode::Plain: {
            std::string line;
            append_plain_line(line, {output.database_key, output.collection_id, output.released ? "true" : "false"});
            return write_stdout_exact(line);  // exact: --plain
        }
        case OutputMode::Human: break;
    }
    std::string message = "Database '" + safe_display_text(output.database_key) + "' detached";
    if (!output.released) message += "; database was already trashed or deleted";
    print_success(message);
    return {};
}

}  // namespace

std::string data_source_url(std::string_view base_url, std::string_view collection_id) {
    return std::string(base_url) + "/ds/" + encode_path_segment(collection_id);
}

std::string table(const std::vector<DatabaseDeclaration>& databases, std::string_view base_url) {
    TextTable table({"KEY", "TYPE", "DATABASE"});
    for (const DatabaseDeclaration& database : databases) {
        table.add_row({database.key, std::string(type_name(database.type)),
                       database.collection_id ? data_source_url(base_url, *database.collection_id)
                                              : std::string("(not attached)")});
    }
    return table.render();
}

std::string plain_lines(const std::vector<DatabaseDeclaration>& databases) {
    std::string out;
    for (const DatabaseDeclaration& database : databases) {
        append_plain_line(out, {database.key, type_name(database.type), database.collection_id.value_or("")});
    }
    return out;
}

Result<bool> confirm_detach(std::string_view displayed_key, std::string_view worker_id, bool interactive) {
    std::string question = "Detach database '" + std::string(displayed_key) + "' from worker " +
                           std::string(worker_id) + "? The database and its data stay in place.";
    return shared::confirm::confirm_or_require_yes(
        false, question,
        CliError::other("Detaching database '" + std::string(displayed_key) + "' requires confirmation.",
                        "Use --yes to detach without confirmation in a non-interactive environment."),
        interactive);
}

Status run(const Args& command, const CommandContext& ctx) {
    return std::visit(Overloaded{
                          [&](const ListArgs& args) { return run_list(args, ctx); },
                          [&](const AttachArgs& args) { return run_attach(args, ctx); },
                          [&](const DetachArgs& args) { return run_detach(args, ctx); },
                      },
                      command.command);
}

}  // namespace vlx::workers::databases
