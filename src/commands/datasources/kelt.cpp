#include "commands/datasources/kelt.h"

#include <unistd.h>

#include <ctime>

#include "commands/kelt/text_table.h"
#include "status.h"
#include "tui/terminal.h"

namespace vlx {

namespace {

template <class T>
Result<T> call(const std::optional<std::string>& version, const CommandContext& ctx, std::string_view tool,
               nlohmann::json input, std::string_view parse_message) {
    VLX_TRY_ASSIGN(nlohmann::json value, kelt::run_tool::call_tool(version, ctx, tool, std::move(input)));
    return kelt::run_tool::decode_result<T>(value, parse_message);
}

void label_line(std::string& out, std::string_view label, std::string_view value) {
    kelt_tables::write_label_line(out, label, 13, value);
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

bool sync_is_pending(const kelt::SyncDataSourceStatus& status) {
    return status.force_run_pending || status.state == "running" || status.state == "neverRun";
}

Result<std::optional<kelt::SyncDataSourceStatus>> poll_data_source_sync(
    const std::string& data_source_id, kelt::SyncDataSourceStatus current, std::chrono::milliseconds interval,
    const std::optional<std::string>& vellix_version, const CommandContext& context, std::string& last_state,
    std::chrono::steady_clock::time_point deadline) {
    while (sync_is_pending(current)) {
        if (!kelt::run_tool::sleep_until_next_poll(interval, deadline)) return std::optional<kelt::SyncDataSourceStatus>();
        VLX_TRY_ASSIGN(std::optional<nlohmann::json> value,
                       kelt::run_tool::call_tool_until(vellix_version, context, "kelt_sync_data_source",
                                                       {{"data_source_id", data_source_id}, {"trigger", false}},
                                                       deadline));
        if (!value) return std::optional<kelt::SyncDataSourceStatus>();
        VLX_TRY_ASSIGN(current, kelt::run_tool::decode_result<kelt::SyncDataSourceStatus>(
                                    *value, "Failed to parse Kelt data source sync status"));
        last_state = current.state;
    }
    return std::optional<kelt::SyncDataSourceStatus>(std::move(current));
}

std::string subset_sync_time(std::optional<std::int64_t> millis) {
    if (!millis) return "never";
    std::int64_t seconds = *millis / 1000;
    if (*millis % 1000 < 0) --seconds;  // toward the earlier second
    // 0001-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
    if (seconds < -62135596800 || seconds > 253402300799) return "never";
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) return "never";
    char buffer[32];
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0) return "never";
    std::string text = buffer;
    // strftime writes years below 1000 without padding on some systems.
    if (text.size() < 20) text.insert(0, 20 - text.size(), '0');
    return text;
}

Status print_created_database(StdoutLock& out, const kelt::CreatedDatabase& database, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, database, "Failed to serialize the database");
    std::string text;
    if (mode == OutputMode::Plain) {
        std::string cells[] = {database.database_id, database.data_source_id, database.view_id, database.model_view_id,
                               std::string(bool_text(database.created))};
        kelt_tables::write_plain_row(text, cells);
        return out.write_all(text);
    }
    label_line(text, "Database", database.database_id);
    label_line(text, "Data source", database.data_source_id);
    label_line(text, "First view", database.view_id);
    label_line(text, "Model view", database.model_view_id);
    return out.write_all(text);
}

Status print_data_source_subsets(StdoutLock& out, const kelt::DataSourceSubsets& subsets, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, subsets, "Failed to serialize the subsets");
    kelt_tables::Rows rows;
    for (const auto& view : subsets.views) {
        rows.push_back({view.view_id, view.name, view.state, std::to_string(view.limit),
                        view.included_rows ? std::to_string(*view.included_rows) : "",
                        view.has_more_rows ? (*view.has_more_rows ? "yes" : "no") : "", joined(view.problems, "; ")});
    }
    if (mode == OutputMode::Plain) return kelt_tables::print_table(out, {}, rows, OutputMode::Plain);
    std::string text = "Last full sync started  " + subset_sync_time(subsets.last_full_sync_started_at) + "\n\n";
    std::string table = kelt_tables::render_table({"VIEW ID", "NAME", "STATE", "LIMIT", "ROWS", "SPILLING", "PROBLEMS"},
                                                  rows, OutputMode::Human);
    // Lines end without trailing blanks.
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t end = table.find('\n', start);
        if (end == std::string::npos) end = table.size();
        std::string_view line(table.data() + start, end - start);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        text.append(line);
        text += '\n';
        start = end + 1;
    }
    return out.write_all(text);
}

Status print_sync_status(StdoutLock& out, const kelt::SyncDataSourceStatus& status, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, status, "Failed to serialize sync status");
    std::string text;
    if (mode == OutputMode::Plain) {
        std::string cells[] = {status.data_source_id, status.state, std::string(bool_text(status.force_run_pending)),
                               status.last_error_message.value_or("")};
        kelt_tables::write_plain_row(text, cells);
        return out.write_all(text);
    }
    label_line(text, "Data Source", status.data_source_id);
    label_line(text, "Sync ID", status.sync_id);
    label_line(text, "State", status.state);
    label_line(text, "Pending", bool_text(status.force_run_pending));
    label_line(text, "Limit", std::to_string(status.limit));
    if (status.last_error_message) label_line(text, "Last Error", *status.last_error_message);
    if (!status.unsupported_views.empty()) {
        label_line(text, "Unsupported", std::to_string(status.unsupported_views.size()) + " view(s)");
    }
    return out.write_all(text);
}

Status run_create_from_kelt(const CreateFromKeltArgs& args, const CommandContext& ctx) {
    nlohmann::json input = {{"parent_page_id", args.parent}, {"table_id", args.table_id}};
    if (args.idempotency_key) input["idempotency_key"] = *args.idempotency_key;
    VLX_TRY_ASSIGN(kelt::CreatedDatabase database,
                   call<kelt::CreatedDatabase>(args.vellix_version, ctx, "create_database_from_kelt_table",
                                               std::move(input), "Failed to parse the created database"));
    OutputMode mode = output_mode(args.json, args.plain);
    {
        StdoutLock out;
        VLX_TRY(print_created_database(out, database, mode));
    }
    if (mode == OutputMode::Human) {
        print_success(database.created ? "Created the database" : "The table already has a database; showing it");
    }
    return {};
}

Status run_list_subsets(const ListSubsetsArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(kelt::DataSourceSubsets subsets,
                   call<kelt::DataSourceSubsets>(args.vellix_version, ctx, "get_data_source_subsets",
                                                 {{"data_source_id", args.data_source_id}},
                                                 "Failed to parse the data source subsets"));
    StdoutLock out;
    return print_data_source_subsets(out, subsets, output_mode(args.json, args.plain));
}

Status run_sync_data_source(const SyncDataSourceArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(kelt::SyncDataSourceStatus status,
                   call<kelt::SyncDataSourceStatus>(args.vellix_version, ctx, "kelt_sync_data_source",
                                                    {{"data_source_id", args.data_source_id}, {"trigger", true}},
                                                    "Failed to parse Kelt data source sync status"));
    if (args.wait && sync_is_pending(status)) {
        std::string polled_id = status.data_source_id;
        std::string last_state = status.state;
        auto deadline = kelt::run_tool::deadline_after(args.timeout);
        VLX_TRY_ASSIGN(std::optional<kelt::SyncDataSourceStatus> ended,
                       poll_data_source_sync(polled_id, std::move(status), std::chrono::seconds(2), args.vellix_version,
                                             ctx, last_state, deadline));
        if (!ended) {
            return CliError::api("Timed out after " + std::to_string(args.timeout) + "s waiting for data source " +
                                 polled_id + " sync (last state: " + last_state + ")");
        }
        status = std::move(*ended);
    }
    OutputMode mode = output_mode(args.json, args.plain);
    {
        StdoutLock out;
        VLX_TRY(print_sync_status(out, status, mode));
    }
    if (mode != OutputMode::Json) {
        for (const auto& view : status.unsupported_views) {
            (void)write_fd_all(STDERR_FILENO, "warning: unsupported view '" + tui::terminal_safe_text(view.name) + "' (" +
                                                  tui::terminal_safe_text(view.view_id) + "): " +
                                                  tui::terminal_safe_text(joined(view.problems, "; ")) + "\n");
        }
    }
    if (args.wait && status.state == "failed") {
        return CliError::api("Kelt data source sync failed: " + status.last_error_message.value_or("sync failed"));
    }
    return {};
}

Status run_detach_data_source(const DetachDataSourceArgs& args, const CommandContext& ctx) {
    if (!args.yes) {
        return CliError::usage("Detaching a synced Vellix data source requires --yes confirmation")
            .with_hint("Re-run `vlx datasources detach " + args.data_source_id + " --yes` to detach.");
    }
    VLX_TRY_ASSIGN(kelt::DetachDataSourceResponse response,
                   call<kelt::DetachDataSourceResponse>(args.vellix_version, ctx, "kelt_detach_data_source",
                                                        {{"data_source_id", args.data_source_id}},
                                                        "Failed to parse Kelt data source detach response"));
    OutputMode mode = output_mode(args.json, args.plain);
    StdoutLock out;
    if (mode == OutputMode::Json) return write_json(out, response, "Failed to serialize detach response");
    std::string text;
    if (mode == OutputMode::Plain) {
        std::string cells[] = {response.data_source_id, response.status};
        kelt_tables::write_plain_row(text, cells);
    } else {
        std::string id = tui::terminal_safe_text(response.data_source_id);
        text = response.status == "alreadyDetached"
                   ? "Data source " + id + " is already detached.\n"
                   : "Detached data source " + id + " (background row marker cleanup queued).\n";
    }
    return out.write_all(text);
}

}  // namespace vlx
