/*
 * Starts or inspects the index builds of one column and can wait for them to finish. run_optimize
 * gets the first state, by a plain read for a dry run and by a request to optimize otherwise, and
 * prints the state it ends up with. With --wait it first moves that state into
 * wait_for_optimization, which replaces it with polled states until the column is ready, an index
 * stalls or time runs out.
 */
#include "commands/kelt/columns/optimize.h"

#include <string_view>

#include "commands/kelt/columns/columns.h"
#include "status.h"

namespace vlx::kelt::columns {

namespace {

// These states end the wait with an error. The match is exact, so a status not listed here counts
// as still in progress and is polled until the deadline.
bool stalled(std::string_view status) {
    return status == "failed" || status == "paused" || status == "missing" || status == "drifted" ||
           status == "deleting";
}

}  // namespace

Status run_optimize(const OptimizeArgs& args, const PublicApiClient& client,
                    const std::optional<std::string>& vellix_version, const CommandContext& context) {
    ColumnRef column{args.table_id, args.column_id};
    VLX_TRY_ASSIGN(ColumnOptimization state, args.dry_run ? shared::kelt::get_column_optimization(client, column)
                                                          : shared::kelt::optimize_column(client, column));
    if (args.wait) {
        // Set after the optimize request has returned, so the time that request took does not
        // count against --timeout.
        auto deadline = shared::kelt::deadline_after(args.timeout);
        VLX_TRY_ASSIGN(
            std::optional<ColumnOptimization> ready,
            wait_for_optimization(std::move(state), vellix_version, context, std::chrono::seconds(1), deadline));
        // An empty result means time ran out, not that a build failed, so the message points to a
        // dry run, which looks without starting anything.
        if (!ready) {
            return CliError::other("Timed out waiting for column optimization.",
                                   "Background builds continue. Run `vlx kelt columns optimize " + args.table_id + " " +
                                       args.column_id + " --dry-run` to check their status.");
        }
        // `state` was moved into the wait, so it has to be filled again before it is read below.
        state = std::move(*ready);
    }
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Human) {
        if (args.dry_run) {
            // Goes to stderr, so this heading does not mix with the table on stdout.
            write_stderr("Required indexes and current status (no changes made):\n");
        } else if (state.ready) {
            print_success("Column optimization is ready.");
        } else {
            print_success("Column optimization queued. Indexes are not ready yet.");
        }
    }
    StdoutLock out;
    return print_optimization(out, state, mode);
}

Result<std::optional<ColumnOptimization>> wait_for_optimization(ColumnOptimization current,
                                                                const std::optional<std::string>& vellix_version,
                                                                const CommandContext& context,
                                                                std::chrono::milliseconds interval,
                                                                std::chrono::steady_clock::time_point deadline) {
    while (true) {
        // Tested before anything else: a column that is ready at the start returns without a sleep
        // or a poll, and a ready column is not failed over the status of one index.
        if (current.ready) return std::optional<ColumnOptimization>(std::move(current));
        for (std::size_t i = 0; i < current.indexes.size(); ++i) {
            VLX_TRY_ASSIGN(ColumnOptimizationIndex index, current.indexes.at(i));
            if (!stalled(index.status)) continue;
            return CliError::other("Column optimization is not progressing.",
                                   "Run `vlx kelt columns optimize " + current.table_id + " " + current.column_id +
                                       " --dry-run` to inspect status, then `vlx kelt columns optimize " +
                                       current.table_id + " " + current.column_id + "` to retry failed builds.");
        }
        if (!shared::kelt::sleep_until_next_poll(interval, deadline)) return std::optional<ColumnOptimization>();
        // The deadline goes along with the poll as well. A poll that comes back empty is passed on
        // as it is, and the caller treats it as a time-out, just like the empty result above.
        VLX_TRY_ASSIGN(std::optional<ColumnOptimization> next,
                       shared::kelt::poll_column_optimization({vellix_version, context},
                                                              {current.table_id, current.column_id}, deadline));
        if (!next) return next;
        // The IDs for the next poll and for the error text are read from `current`, so they come
        // from the latest answer, not from the command's arguments.
        current = std::move(*next);
    }
}

}  // namespace vlx::kelt::columns
