#include "commands/workers/databases/attach.h"

#include "commands/shared/confirm/confirm.h"
#include "output.h"
#include "status.h"

namespace vlx::workers::databases {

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
    if (error.kind() != CliError::Kind::Api || !error.status() || error.hint()) return error;
    if (*error.status() == 404) {
        return std::move(error).with_hint("Check that `" + std::string(data_source_id) +
                                          "` is a database in this workspace and that the worker and database share "
                                          "the same workspace.");
    }
    if (*error.status() == 409 && error.message().find("modified while attaching") != std::string::npos) {
        return std::move(error).with_hint("Run the attach command again.");
    }
    return error;
}

}  // namespace vlx::workers::databases
