/*
 * Releases the binding between a worker and a database, named either by manifest key or by data
 * source. run_detach resolves the worker and credentials, looks up an ID in the data source case,
 * asks unless --yes was given, and then sends the key or the ID to the server. The answer supplies
 * the collection ID, the released flag and, if present, the key that are printed in the chosen
 * output mode.
 */
#include "commands/workers/databases/detach.h"

#include "commands/shared/confirm/confirm.h"
#include "commands/workers/databases/databases.h"
#include "output.h"
#include "records/databases.h"
#include "rpc/client.h"
#include "status.h"
#include "util/display_text.h"
#include "util/text_table.h"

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

Status run_detach(const DetachArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(DatabasesTarget target, resolve_target(args.worker_id, ctx));
    std::optional<std::string> collection_id;
    // One of the two identifiers is sent and the other stays empty: a key goes out as given, while
    // a data source is first resolved to an ID.
    if (!args.database_key) {
        VLX_TRY_ASSIGN(std::string resolved, resolve_data_source(args.data_source.value_or(""), ctx));
        collection_id = std::move(resolved);
    }
    // The question shows what the user named, not the resolved collection ID.
    std::string displayed_key = args.database_key ? *args.database_key : args.data_source.value_or("");
    if (!args.yes) {
        VLX_TRY_ASSIGN(bool go_on, confirm_detach(displayed_key, target.worker_id, is_interactive()));
        if (!go_on) return {};
    }
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(target.credentials));
    Result<DetachDatabaseResponse> detached =
        client.detach_database(target.worker_id, args.database_key, collection_id);
    if (!detached) {
        CliError error = std::move(detached).error();
        // An empty status compares unequal to 409, so it needs no check of its own. The message
        // text singles out the conflict for which running again is the advice; other errors are
        // returned unchanged.
        if (error.kind() == CliError::Kind::Api && error.status() == 409 &&
            error.message().find("DynamoConditionalCheckError") != std::string::npos) {
            return std::move(error).with_hint(
                "The database binding changed while this command was running. Run the detach command again.");
        }
        return error;
    }

    // The answer may lack a key. The argument then takes its place, so after detaching by data
    // source databaseKey can hold a database ID.
    DetachedDatabaseOutput output{detached->database_key.value_or(displayed_key), detached->collection_id,
                                  detached->released};
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(output, "Failed to serialize detached database result");
        case OutputMode::Plain: {
            std::string line;
            append_plain_line(line, {output.database_key, output.collection_id, output.released ? "true" : "false"});
            return write_stdout_exact(Exact::PlainLines, line);
        }
        case OutputMode::Human: break;
    }
    std::string message = "Database '" + safe_display_text(output.database_key) + "' detached";
    // This case is still a success; scripts tell it apart by the released field.
    if (!output.released) message += "; database was already trashed or deleted";
    print_success(message);
    return {};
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

}  // namespace vlx::workers::databases
