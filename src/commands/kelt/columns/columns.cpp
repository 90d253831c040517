#include "commands/kelt/columns/columns.h"

#include <unordered_set>
#include <variant>

#include "commands/shared/confirm/confirm.h"
#include "commands/shared/kelt/caches.h"
#include "commands/shared/kelt/table_rows.h"
#include "config/resolution.h"
#include "status.h"
#include "util/display_text.h"
#include "util/overloaded.h"
#include "util/whitespace.h"

namespace vlx::kelt::columns {

namespace {

Status finish_mutation(const MutationColumn& column, OutputMode mode, std::string_view success) {
    if (mode == OutputMode::Human) {
        print_success(success + HumanText::one_line(column.id));
        return {};
    }
    StdoutLock out;
    return print_mutated(out, column, mode);
}

Status run_create(const CreateArgs& args, const PublicApiClient& client) {
    VLX_TRY(validate_create_args(args));
    OutputMode mode = args.output.mode();
    Result<MutationColumn> column = shared::kelt::add_column(client, add_input(args));
    if (!column) return add_outcome_unknown_hint(std::move(column).error(), args.table_id);
    return finish_mutation(*column, mode, "Column created: ");
}

Status run_update(const UpdateArgs& args, const PublicApiClient& client) {
    std::string title(trim_unicode_whitespace(args.title));
    if (title.empty()) return CliError::api("Column title cannot be empty.");
    OutputMode mode = args.output.mode();
    Result<MutationColumn> column =
        shared::kelt::update_column_title(client, {args.table_id, args.column_id, std::move(title)});
    if (!column) return add_outcome_unknown_hint(std::move(column).error(), args.table_id);
    return finish_mutation(*column, mode, "Column title updated: ");
}

Status run_delete(const DeleteArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(bool yes, shared::confirm::confirm_or_require_yes(
                                 args.yes,
                                 "Delete column " + safe_display_text(args.column_id) + " from table " +
                                     safe_display_text(args.table_id) + "?",
                                 CliError::other("Cannot confirm column deletion in a non-interactive environment.",
                                                 "Use --yes to skip the confirmation prompt.")));
    if (!yes) return {};
    OutputMode mode = args.output.mode();
    Result<MutationColumn> column = shared::kelt::remove_column(client, {args.table_id, args.column_id});
    if (!column) return add_outcome_unknown_hint(std::move(column).error(), args.table_id);
    return finish_mutation(*column, mode, "Column deleted: ");
}

Status run_optimize(const OptimizeArgs& args, const PublicApiClient& client,
                    const std::optional<std::string>& vellix_version, const CommandContext& context) {
    ColumnRef column{args.table_id, args.column_id};
    VLX_TRY_ASSIGN(ColumnOptimization state, args.dry_run ? shared::kelt::get_column_optimization(client, column)
                                                          : shared::kelt::optimize_column(client, column));
    if (args.wait) {
        auto deadline = shared::kelt::deadline_after(args.timeout);
        VLX_TRY_ASSIGN(
            std::optional<ColumnOptimization> ready,
            wait_for_optimization(std::move(state), vellix_version, context, std::chrono::seconds(1), deadline));
        if (!ready) {
            return CliError::other("Timed out waiting for column optimization.",
                                   "Background builds continue. Run `vlx kelt columns optimize " + args.table_id + " " +
                                       args.column_id + " --dry-run` to check their status.");
        }
        state = std::move(*ready);
    }
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Human) {
        if (args.dry_run) {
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

Status run_unoptimize(const UnoptimizeArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(bool yes, shared::confirm::confirm_or_require_yes(
                                 args.yes,
                                 "Remove optimization indexes for column " + safe_display_text(args.column_id) +
                                     "? Column data is preserved.",
                                 CliError::other("Cannot confirm index removal in a non-interactive environment.",
                                                 "Use --yes to remove the optimization indexes without a prompt.")));
    if (!yes) return {};
    VLX_TRY_ASSIGN(ColumnOptimization state, shared::kelt::unoptimize_column(client, {args.table_id, args.column_id}));
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Human) print_success("Column optimization indexes removed. Column data is unchanged.");
    StdoutLock out;
    return print_optimization(out, state, mode);
}

bool stalled(std::string_view status) {
    return status == "failed" || status == "paused" || status == "missing" || status == "drifted" ||
           status == "deleting";
}

}  // namespace

Status validate_create_args(const CreateArgs& args) {
    bool relation = args.column_type == ColumnType::Relation || args.column_type == ColumnType::ArrayRelation;
    if (relation && !args.related_collection_id)
        return CliError::usage("Relation columns require --related-collection-id.");
    if (!relation && args.related_collection_id) {
        return CliError::usage("--related-collection-id requires --type relation or --type array-relation.");
    }
    if (trim_unicode_whitespace(args.name).empty()) return CliError::api("Column name cannot be empty.");
    if (trim_unicode_whitespace(args.title).empty()) return CliError::api("Column title cannot be empty.");
    bool select = args.column_type == ColumnType::Select || args.column_type == ColumnType::MultiSelect;
    if (!args.options.empty() && !select)
        return CliError::api("--option requires --type select or --type multi-select.");
    std::unordered_set<std::string> names;
    for (const auto& option : args.options) {
        if (!names.insert(option.name).second) return CliError::api("Select option names must be unique.");
    }
    return {};
}

NewColumnInput add_input(const CreateArgs& args) {
    NewColumnInput input;
    input.table_id = args.table_id;
    input.name = std::string(trim_unicode_whitespace(args.name));
    input.title = std::string(trim_unicode_whitespace(args.title));
    input.column_type = args.column_type;
    input.mutability = args.mutability;
    if (args.related_collection_id)
        input.config = ColumnConfig{ConfigEntityType::Collection, args.related_collection_id};
    for (const auto& option : args.options) input.select_options.push_back({option.name, option.title, std::nullopt});
    return input;
}

CliError add_outcome_unknown_hint(CliError error, std::string_view table_id) {
    bool unknown =
        error.kind() == CliError::Kind::RequestWithHint ||
        (error.kind() == CliError::Kind::Api && error.status() && *error.status() >= 500 && *error.status() <= 599);
    if (!unknown) return error;
    return std::move(error).with_hint("The outcome is unknown. Run `vlx kelt tables get " + std::string(table_id) +
                                      "` before retrying.");
}

Status print_mutated(StdoutLock& out, const SchemaColumn& column, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, column, "Failed to serialize Kelt column");
    if (mode == OutputMode::Plain) return out.write_exact(column.id + "\n");  // exact: --plain
    return {};
}

Status print_optimization(StdoutLock& out, const ColumnOptimization& optimization, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, optimization, "Failed to serialize column optimization");
    shared::kelt::Rows rows;
    shared::kelt::column_optimization_index_rows(optimization.indexes, rows);
    return shared::kelt::print_table(out, {"INDEX ID", "COVERAGE", "STATUS"}, rows, mode);
}

Result<std::optional<ColumnOptimization>> wait_for_optimization(ColumnOptimization current,
                                                                const std::optional<std::string>& vellix_version,
                                                                const CommandContext& context,
                                                                std::chrono::milliseconds interval,
                                                                std::chrono::steady_clock::time_point deadline) {
    while (true) {
        if (current.ready) return std::optional<ColumnOptimization>(std::move(current));
        for (const auto& index : current.indexes) {
            if (!stalled(index.status)) continue;
            return CliError::other("Column optimization is not progressing.",
                                   "Run `vlx kelt columns optimize " + current.table_id + " " + current.column_id +
                                       " --dry-run` to inspect status, then `vlx kelt columns optimize " +
                                       current.table_id + " " + current.column_id + "` to retry failed builds.");
        }
        if (!shared::kelt::sleep_until_next_poll(interval, deadline)) return std::optional<ColumnOptimization>();
        VLX_TRY_ASSIGN(std::optional<ColumnOptimization> next,
                       shared::kelt::poll_column_optimization({vellix_version, context},
                                                              {current.table_id, current.column_id}, deadline));
        if (!next) return next;
        current = std::move(*next);
    }
}

Status run_with_client(const Args& command, const PublicApiClient& client, const CommandContext& context) {
    return std::visit(
        Overloaded{
            [&](const OptimizeArgs& args) { return run_optimize(args, client, command.vellix_version, context); },
            [&](const UnoptimizeArgs& args) { return run_unoptimize(args, client); },
            [&](const CreateArgs& args) { return run_create(args, client); },
            [&](const UpdateArgs& args) { return run_update(args, client); },
            [&](const DeleteArgs& args) { return run_delete(args, client); },
        },
        command.command);
}

Status run(const Args& command, const CommandContext& context) {
    auto run_in_session = [&]() -> Status {
        VLX_TRY_ASSIGN(PublicApiSession client, context.public_api(command.vellix_version));
        return run_with_client(command, client.client, context);
    };
    return std::visit(Overloaded{
                          // A new column is checked before anything is sent, and its related collection
                          // is remembered once it exists.
                          [&](const CreateArgs& create) -> Status {
                              VLX_TRY(validate_create_args(create));
                              VLX_TRY(run_in_session());
                              if (!create.related_collection_id) return {};
                              if (auto workspace = resolve_workspace_id(context.environment, context.project_config)) {
                                  shared::kelt::record_related_collections(context.environment, *workspace,
                                                                           *create.related_collection_id);
                              }
                              return {};
                          },
                          [&](const auto&) { return run_in_session(); },
                      },
                      command.command);
}

}  // namespace vlx::kelt::columns
