/*
 * Binds an existing database to a key of a worker, asking first because the worker's sync then
 * takes over the rows. run_attach resolves the worker, the credentials and the data source, asks
 * unless --yes was given, and opens its client once the answer is yes. A failed request passes
 * through add_attach_hint, which may attach advice to it. A successful one is reported in the
 * chosen output mode, with the collection ID taken from the server's answer.
 */
#include "commands/workers/databases/attach.h"

#include "commands/shared/confirm/confirm.h"
#include "commands/workers/databases/databases.h"
#include "output.h"
#include "records/databases.h"
#include "rpc/client.h"
#include "status.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::workers::databases {

// Scripts read these key names from the --json output, so renaming a C++ field must leave the
// strings as they are. The descriptor is built once, on the first call, and reused after that.
VLX_JSON_RECORD(AttachedDatabaseOutput) {
    using R = AttachedDatabaseOutput;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("AttachedDatabaseOutput", json::field("databaseKey", &R::database_key),
                                          json::field("collectionId", &R::collection_id));
    return d;
    // clang-format on
}

std::string attach_explanation(std::string_view worker_id, std::string_view database_key) {
    std::string key(database_key);
    return "  Worker " + std::string(worker_id) + " takes control of it as '" + key +
           "'.\n"
           "  Every column the manifest declares is added and locked read-only in Vellix.\n"
           "  The sync then owns the rows: rows whose primary key the worker also produces\n"
           "  are overwritten, and in replace mode, the default, rows it does not produce\n"
           "  are deleted.\n"
           "  `vlx workers databases detach " +
           key +
           "` releases the database, but\n"
           "  overwritten and deleted rows are not restored.";
}

Result<bool> confirm_attach(std::string_view database_key, std::string_view data_source_id,
                            std::string_view worker_id) {
    return confirm_attach(database_key, data_source_id, worker_id, is_interactive());
}

Result<bool> confirm_attach(std::string_view database_key, std::string_view data_source_id, std::string_view worker_id,
                            bool interactive) {
    // Printed before the terminal decision is used, so a run refused for lack of --yes still shows
    // what attaching would do.
    print_warning("This overwrites data in an existing Vellix database.");
    // The explanation is advice: a failed write does not stop the question.
    (void)styled_stderr().write_all(styled(Style::Dim, attach_explanation(worker_id, database_key)) + "\n");
    std::string question = "Attach data source " + std::string(data_source_id) + " to worker " +
                           std::string(worker_id) + " as '" + std::string(database_key) + "'?";
    return shared::confirm::confirm_or_require_yes(
        false, question,
        CliError::other("Attaching database '" + std::string(database_key) + "' requires confirmation.",
                        "Use --yes to attach without confirmation in a non-interactive environment."),
        interactive);
}

CliError add_attach_hint(CliError error, std::string_view data_source_id) {
    // A hint that is already there is kept, and the status must be known to be present before it
    // is dereferenced below.
    if (error.kind() != CliError::Kind::Api || !error.status() || error.hint()) return error;
    if (*error.status() == 404) {
        return std::move(error).with_hint("Check that `" + std::string(data_source_id) +
                                          "` is a database in this workspace and that the worker and database share "
                                          "the same workspace.");
    }
    // The status alone does not select the advice: a 409 with other wording is returned without a
    // hint, since repeating the command may not help there.
    if (*error.status() == 409 && error.message().find("modified while attaching") != std::string::npos) {
        return std::move(error).with_hint("Run the attach command again.");
    }
    return error;
}

Status run_attach(const AttachArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(DatabasesTarget target, resolve_target(args.worker_id, ctx));
    VLX_TRY_ASSIGN(std::string data_source_id, resolve_data_source(args.database, ctx));
    if (!args.yes) {
        VLX_TRY_ASSIGN(bool go_on,
                       confirm_attach(args.database_key, data_source_id, target.worker_id, is_interactive()));
        // Declining counts as success: the command ends without sending the attach request.
        if (!go_on) return {};
    }
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(target.credentials));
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
            return write_stdout_exact(Exact::PlainLines, line);
        }
        case OutputMode::Human: break;
    }
    // Human text goes to standard error, so this mode leaves standard output empty.
    StyledStream err = styled_stderr();
    write_success(err, "Database '" + safe_display_text(args.database_key) + "' attached");
    // The link uses the collection ID from the answer, not the data source ID sent in the request.
    std::string url = data_source_url(target.credentials.base_url, collection_id);
    (void)err.write_all(styled(Style::Dim, "database: " + format_hyperlink(url, StdStream::Err)) + "\n");
    return {};
}

}  // namespace vlx::workers::databases
