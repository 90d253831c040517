/*
 * Runs a column command and prints its result. run does the local checks of create, opens the API
 * session and passes the client to run_with_client, which calls the function for the chosen
 * subcommand. Those functions come back here for their shared endings: finish_mutation reports a
 * changed column, print_optimization shows indexes, and add_outcome_unknown_hint marks failures
 * after which the change may still have happened.
 */
#include "commands/kelt/columns/columns.h"

#include <string>

#include "commands/kelt/columns/create.h"
#include "commands/kelt/columns/delete.h"
#include "commands/kelt/columns/optimize.h"
#include "commands/kelt/columns/unoptimize.h"
#include "commands/kelt/columns/update.h"
#include "commands/shared/kelt/caches.h"
#include "commands/shared/kelt/table_rows.h"
#include "config/resolution.h"
#include "status.h"
#include "util/overloaded.h"

namespace vlx::kelt::columns {

// The ID follows directly after the text, so callers end `success` with a colon and a space:
// "Column created: " and the ID c1 give "Column created: c1". Human mode returns before
// print_mutated, which prints nothing in that mode.
Status finish_mutation(const MutationColumn& column, OutputMode mode, std::string_view success) {
    if (mode == OutputMode::Human) {
        print_success(success + HumanText::one_line(column.id));
        return {};
    }
    StdoutLock out;
    return print_mutated(out, column, mode);
}

// An API error with status 503 gets the hint; one with status 404, or with no status, comes back
// unchanged. An error of kind RequestWithHint gets it without a look at the status.
CliError add_outcome_unknown_hint(CliError error, std::string_view table_id) {
    bool unknown =
        error.kind() == CliError::Kind::RequestWithHint ||
        (error.kind() == CliError::Kind::Api && error.status() && *error.status() >= 500 && *error.status() <= 599);
    if (!unknown) return error;
    return std::move(error).with_hint("The outcome is unknown. Run `vlx kelt tables get " + std::string(table_id) +
                                      "` before retrying.");
}

// Plain output is the bare ID and a newline, ready for use in a script.
Status print_mutated(StdoutLock& out, const SchemaColumn& column, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, column, "Failed to serialize Kelt column");
    if (mode == OutputMode::Plain) return out.write_exact(Exact::PlainLines, column.id + "\n");
    return {};
}

Status print_optimization(StdoutLock& out, const ColumnOptimization& optimization, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, optimization, "Failed to serialize column optimization");
    // Each index decoded from the answer's text as its row is needed.
    VLX_TRY_ASSIGN(bool has_sort_key, shared::kelt::has_sort_key_index(optimization.indexes));
    // has_sort_key is worked out over the whole list before the first row, because each row's text
    // is built with it. An index that fails to decode makes its row return the error.
    return shared::kelt::print_table_rows(
        out, {"INDEX ID", "COVERAGE", "STATUS"}, optimization.indexes.size(),
        [&](std::size_t i) -> Result<shared::kelt::Row> {
            VLX_TRY_ASSIGN(ColumnOptimizationIndex index, optimization.indexes.at(i));
            return shared::kelt::column_optimization_index_row(index, has_sort_key);
        },
        mode);
}

Status run_with_client(const Args& command, const PublicApiClient& client, const CommandContext& context) {
    // Only optimize receives the version and the context: its wait loop polls with them instead of
    // with this client.
    return command.command.visit(Overloaded{
        [&](const OptimizeArgs& args) { return run_optimize(args, client, command.vellix_version, context); },
        [&](const UnoptimizeArgs& args) { return run_unoptimize(args, client); },
        [&](const CreateArgs& args) { return run_create(args, client); },
        [&](const UpdateArgs& args) { return run_update(args, client); },
        [&](const DeleteArgs& args) { return run_delete(args, client); },
    });
}

Status run(const Args& command, const CommandContext& context) {
    // Opening the session is put off into this lambda so that create can fail its local checks
    // first, without needing a client at all.
    auto run_in_session = [&]() -> Status {
        VLX_TRY_ASSIGN(PublicApiSession client, context.public_api(command.vellix_version));
        return run_with_client(command, client.client, context);
    };
    return command.command.visit(Overloaded{
        // A new column is checked before anything is sent, and its related collection
        // is remembered once it exists.
        [&](const CreateArgs& create) -> Status {
            VLX_TRY(validate_create_args(create));
            // A failure returns here, so the collection is not remembered for a column whose
            // creation failed or is in doubt.
            VLX_TRY(run_in_session());
            if (!create.related_collection_id) return {};
            // The column exists by now, so an unresolved workspace only skips the cache and the
            // command still succeeds.
            if (auto workspace = resolve_workspace_id(context.environment, context.project_config)) {
                shared::kelt::record_related_collections(context.environment, *workspace,
                                                         *create.related_collection_id);
            }
            return {};
        },
        [&](const OptimizeArgs&) { return run_in_session(); },
        [&](const UnoptimizeArgs&) { return run_in_session(); },
        [&](const UpdateArgs&) { return run_in_session(); },
        [&](const DeleteArgs&) { return run_in_session(); },
    });
}

}  // namespace vlx::kelt::columns
