#include "commands/kelt/tables/tables.h"

#include <iterator>
#include <unordered_set>
#include <variant>

#include "commands/kelt/declaration.h"
#include "commands/kelt/read_input.h"
#include "commands/kelt/tables/optimize.h"
#include "commands/shared/confirm/confirm.h"
#include "commands/shared/ids/ids.h"
#include "commands/shared/kelt/caches.h"
#include "commands/shared/kelt/table_rows.h"
#include "config/resolution.h"
#include "status.h"
#include "util/overloaded.h"
#include "util/text_table.h"
#include "util/whitespace.h"

namespace vlx::kelt::tables {

namespace {

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

template <class E>
std::string name(E value) {
    return std::string(json::name_of(value));
}

Status run_list(const ListArgs& args, const PublicApiClient& client, const std::optional<std::string>& workspace) {
    VLX_TRY_ASSIGN(std::vector<TableSummary> tables, list(client));
    if (workspace) write_cache(*workspace, tables);
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Human && tables.empty()) {
        write_stderr("No Kelt tables found in this workspace.\n");
        return {};
    }
    StdoutLock out;
    return print_list(out, tables, mode);
}

Status run_get(const TableArgs& args, const PublicApiClient& client, const std::optional<std::string>& workspace,
               Environment environment) {
    VLX_TRY_ASSIGN(TableSchemaResponse schema, shared::kelt::get_table_schema(client, {args.table_id}));
    if (workspace) record_schema_related_collections(environment, *workspace, schema.columns);
    StdoutLock out;
    return print_schema(out, schema, args.output.mode());
}

Status run_plan(const PlanArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(TableDeclaration declaration, read_table_declaration(args.file));
    VLX_TRY_ASSIGN(TablePlanResponse plan, shared::kelt::plan_table(client, {declaration.table}));
    StdoutLock out;
    return print_plan(out, plan, args.output.mode());
}

Status run_apply(const ApplyArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(TableDeclaration declaration, read_table_declaration(args.file));
    VLX_TRY_ASSIGN(TablePlanResponse plan, shared::kelt::plan_table(client, {declaration.table}));
    if (plan.destructive) {
        VLX_TRY_ASSIGN(bool confirmed, confirm_destructive_changes(args));
        if (!confirmed) return {};
    }
    VLX_TRY_ASSIGN(TableApplyResponse applied,
                   shared::kelt::apply_table(
                       client, {plan.current_fingerprint, plan.plan_fingerprint, std::move(declaration.table)}));
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) {
        StdoutLock out;
        return write_json(out, applied, "Failed to serialize Kelt table result");
    }
    if (mode == OutputMode::Plain) {
        StdoutLock out;
        return out.write_exact(plain_field(applied.table_id) + "\n");  // exact: --plain
    }
    print_success("Table applied: " + HumanText::one_line(applied.table_id));
    return {};
}

Status run_ensure_model_view(const TableArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(EnsureModelViewResponse view, shared::kelt::ensure_model_view(client, {args.table_id}));
    StdoutLock out;
    return print_model_view(out, view, args.output.mode());
}

}  // namespace

Status run_with_client(const Args& command, const PublicApiClient& client,
                       const std::optional<std::string>& workspace_id, Environment environment) {
    return std::visit(Overloaded{
                          [&](const ListArgs& args) { return run_list(args, client, workspace_id); },
                          [&](const GetArgs& args) { return run_get(args.table, client, workspace_id, environment); },
                          [&](const OptimizationsArgs& args) { return run_optimizations(args.table, client); },
                          [&](const PlanArgs& args) { return run_plan(args, client); },
                          [&](const ApplyArgs& args) { return run_apply(args, client); },
                          [&](const EnsureModelViewArgs& args) { return run_ensure_model_view(args.table, client); },
                      },
                      command.command);
}

Result<std::vector<TableSummary>> list(const PublicApiClient& client) {
    std::vector<TableSummary> tables;
    std::unordered_set<std::string> seen;
    std::optional<std::string> cursor;
    for (std::size_t requested = 0;; ++requested) {
        if (requested >= LIST_PAGE_LIMIT) {
            return CliError::api("Kelt table listing exceeded the " + std::to_string(LIST_PAGE_LIMIT) +
                                 "-page safety bound.");
        }
        VLX_TRY_ASSIGN(TableListResponse page, shared::kelt::list_tables(client, {cursor}));
        std::move(page.tables.begin(), page.tables.end(), std::back_inserter(tables));
        if (!page.has_more) break;
        if (!page.next_cursor || page.next_cursor->empty()) {
            return CliError::api("Kelt returned hasMore without a continuation cursor.");
        }
        if (!seen.insert(*page.next_cursor).second) return CliError::api("Kelt returned a repeated table-list cursor.");
        cursor = std::move(page.next_cursor);
    }
    return tables;
}

Status check_declaration_args(const Args& command) {
    const std::filesystem::path* file =
        std::visit(Overloaded{
                       [](const PlanArgs& args) { return &args.file; },
                       [](const ApplyArgs& args) { return &args.file; },
                       [](const auto&) -> const std::filesystem::path* { return nullptr; },
                   },
                   command.command);
    if (file != nullptr) VLX_TRY(read_table_declaration(*file));
    return {};
}

Result<bool> confirm_destructive_changes(const ApplyArgs& args) {
    return shared::confirm::confirm_or_require_yes(
        args.yes, "Apply destructive Kelt table changes?",
        CliError::other("Cannot confirm destructive table changes in a non-interactive environment.",
                        "Review the plan, then use --yes to apply it."));
}

void write_cache(std::string_view workspace_id, std::span<const TableSummary> tables) {
    auto path = shared::kelt::tables_cache_path(workspace_id);
    if (!path) return;
    auto text = json::serialize(std::vector<TableSummary>(tables.begin(), tables.end()), json::Layout::Compact);
    if (!text) return;
    shared::kelt::write_cache_file(*path, *text);
}

void record_schema_related_collections(Environment environment, std::string_view workspace_id,
                                       std::span<const SchemaColumn> columns) {
    std::vector<std::string> ids;
    for (const SchemaColumn& column : columns) {
        if (column.config.id) ids.push_back(*column.config.id);
    }
    shared::kelt::record_related_collections(environment, workspace_id, ids);
}

Status print_list(StdoutLock& out, std::span<const TableSummary> tables, OutputMode mode) {
    if (mode == OutputMode::Json) {
        return write_json(out, std::vector<TableSummary>(tables.begin(), tables.end()),
                          "Failed to serialize Kelt tables");
    }
    shared::kelt::Rows rows;
    shared::kelt::table_summary_rows(tables, rows);
    return shared::kelt::print_table(out, shared::kelt::TABLE_SUMMARY_HEADERS, rows, mode);
}

std::string render_schema(const TableSchemaResponse& schema, OutputMode mode) {
    std::string out;
    const SchemaTable& t = schema.table;
    if (mode == OutputMode::Plain) {
        std::string table[] = {"table", t.id, t.name, t.title, t.physical_name, name(t.status)};
        append_plain_line(out, table);
        for (const SchemaColumn& c : schema.columns) {
            std::string column[] = {"column",
                                    c.id,
                                    c.name,
                                    c.title,
                                    c.physical_name,
                                    name(c.type),
                                    name(c.status),
                                    name(c.mutability),
                                    c.config.id.value_or("")};
            append_plain_line(out, column);
            for (const SelectOption& o : c.select_options) {
                std::string option[] = {"option", c.id, o.id, o.name, o.title, o.color};
                append_plain_line(out, option);
            }
        }
        for (const UniqueConstraint& u : schema.unique_constraints) {
            std::string constraint[] = {"unique_constraint", u.id, name(u.status),
                                        shared::kelt::join(u.column_ids, ",")};
            append_plain_line(out, constraint);
        }
        return out;
    }
    append_label_line(out, "ID", 15, t.id);
    append_label_line(out, "Name", 15, t.name);
    append_label_line(out, "Title", 15, t.title);
    append_label_line(out, "Physical name", 15, t.physical_name);
    append_label_line(out, "Status", 15, name(t.status));
    shared::kelt::Rows columns;
    shared::kelt::schema_column_rows(schema.columns, columns);
    out += '\n';
    out += shared::kelt::render_table(
        {"COLUMN ID", "NAME", "TITLE", "PHYSICAL", "TYPE", "MUTABILITY", "STATUS", "RELATED COLLECTION"}, columns,
        OutputMode::Human);
    if (!schema.unique_constraints.empty()) {
        shared::kelt::Rows constraints;
        shared::kelt::unique_constraint_rows(schema.unique_constraints, constraints);
        out += '\n';
        out += shared::kelt::render_table({"CONSTRAINT ID", "STATUS", "COLUMN IDS"}, constraints, OutputMode::Human);
    }
    return out;
}

std::string render_plan(const TablePlanResponse& plan, OutputMode mode) {
    std::string out;
    if (mode == OutputMode::Plain) {
        std::string line[] = {plan.action, std::string(bool_text(plan.destructive)), plan.plan_fingerprint};
        append_plain_line(out, line);
        return out;
    }
    append_label_line(out, "Action", 21, plan.action);
    append_label_line(out, "Destructive", 21, bool_text(plan.destructive));
    append_label_line(out, "Current fingerprint", 21, plan.current_fingerprint);
    append_label_line(out, "Plan fingerprint", 21, plan.plan_fingerprint);
    if (plan.no_changes()) {
        append_label_line(out, "Changes", 21, "none");
        return out;
    }
    auto section = [&out](std::string_view title, const shared::kelt::Headers& headers,
                          const shared::kelt::Rows& rows) {
        out += '\n';
        out += title;
        out += '\n';
        out += shared::kelt::render_table(headers, rows, OutputMode::Human);
    };
    if (plan.table_title_change) {
        const auto& c = *plan.table_title_change;
        section("Table title", {"CHANGE", "CURRENT", "DESIRED"}, {{c.action, c.current, c.desired}});
    }
    if (!plan.changes.empty()) {
        shared::kelt::Rows rows;
        shared::kelt::plan_column_change_rows(plan.changes, rows);
        section("Columns", {"CHANGE", "CURRENT", "DESIRED"}, rows);
    }
    if (!plan.select_option_changes.empty()) {
        shared::kelt::Rows rows;
        shared::kelt::plan_select_option_change_rows(plan.select_option_changes, rows);
        section("Select options", {"CHANGE", "COLUMN", "CURRENT", "DESIRED"}, rows);
    }
    if (!plan.unique_constraint_changes.empty()) {
        shared::kelt::Rows rows;
        shared::kelt::unique_constraint_change_rows(plan.unique_constraint_changes, rows);
        section("Unique constraints", {"CHANGE", "COLUMNS"}, rows);
    }
    return out;
}

std::string render_model_view(const EnsureModelViewResponse& view, OutputMode mode) {
    std::string out;
    if (mode == OutputMode::Plain) {
        std::string line[] = {view.view_id};
        append_plain_line(out, line);
        return out;
    }
    append_label_line(out, "Model view", 12, view.view_id);
    append_label_line(out, "Table", 12, view.table_id);
    return out;
}

Status print_schema(StdoutLock& out, const TableSchemaResponse& schema, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, schema, "Failed to serialize Kelt schema");
    return shared::kelt::write_rendered(out, render_schema(schema, mode), mode);
}

Status print_plan(StdoutLock& out, const TablePlanResponse& plan, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, plan, "Failed to serialize Kelt table plan");
    return shared::kelt::write_rendered(out, render_plan(plan, mode), mode);
}

Status print_model_view(StdoutLock& out, const EnsureModelViewResponse& view, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, view, "Failed to serialize the model view");
    return shared::kelt::write_rendered(out, render_model_view(view, mode), mode);
}

Status run(const Args& command, const CommandContext& context) {
    VLX_TRY(check_declaration_args(command));
    std::optional<std::string> workspace;
    if (auto resolved = resolve_workspace_id(context.environment, context.project_config)) {
        workspace = std::move(resolved).value();
    }
    VLX_TRY_ASSIGN(PublicApiSession client, context.public_api(command.vellix_version));
    return run_with_client(command, client.client, workspace, context.environment);
}

}  // namespace vlx::kelt::tables
