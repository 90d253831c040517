/*
 * Routes a parsed sync subcommand to its handler and holds the helpers those handlers share. The
 * preview and force-run forms are rewritten as trigger arguments, so both go through run_trigger.
 * That path opens a session first and may then use its client to look up a database link. Reports
 * go to standard error, either in one write or gathered into larger pieces by SyncReport.
 */
#include "commands/workers/sync/sync.h"

#include <unistd.h>

#include <algorithm>

#include "commands/shared/workers/sync_links.h"
#include "output.h"
#include "util/display_text.h"
#include "util/overloaded.h"

namespace vlx::workers::sync {

Status run(Args& command, const CommandContext& ctx) {
    return command.command.visit(Overloaded{
        [&](const PauseArgs& args) { return run_pause(args, ctx); },
        [&](const ResumeArgs& args) { return run_resume(args, ctx); },
        [&](const TriggerArgs& args) { return run_trigger(args, ctx); },
        [&](const StateCommand& state) {
            return state.command.visit([&](const StateGetArgs& args) { return run_state_get(args, ctx); },
                                       [&](const StateResetArgs& args) { return run_state_reset(args, ctx); });
        },
        [&](const StatusArgs& args) { return run_status(args, ctx); },
        [&](const DryRunArgs& args) {
            // `preview` is what makes run_trigger choose run_preview over run_force.
            TriggerArgs trigger;
            trigger.key = args.key;
            trigger.worker_id = args.worker_id;
            trigger.preview = true;
            trigger.context = args.context;
            return run_trigger(trigger, ctx);
        },
        [&](const ForceRunArgs& args) {
            // No context is copied here, because run_force never reads one.
            TriggerArgs trigger;
            trigger.key = args.key;
            trigger.worker_id = args.worker_id;
            return run_trigger(trigger, ctx);
        },
    });
}

Result<Session> open_session(const std::optional<std::string>& worker_id, const CommandContext& ctx) {
    // The ID is settled before the credentials, so a missing worker ID is the error reported when
    // both are absent.
    VLX_TRY_ASSIGN(std::string id, shared::workers::resolve_worker_id(worker_id, ctx.project_config,
                                                                      shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(ApiCredentials credentials,
                   resolve_api_credentials(ctx.environment, ctx.project_config, std::nullopt));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(credentials));
    return Session{std::move(id), credentials.base_url, std::move(client)};
}

Result<StatusEntries> fetch_status_entries(InternalApiClient& client, const std::string& worker_id,
                                           const std::optional<std::string>& capability_key) {
    VLX_TRY_ASSIGN(GetSyncStatusResponse response, client.get_sync_status(worker_id));
    StatusEntries entries{std::move(response.sync_tasks), {}};
    for (std::size_t i = 0; i < entries.tasks.size(); ++i) {
        // Tasks are decoded here only when there is a key to compare, and then one undecodable
        // task fails the whole fetch. Without a key, such a task fails later, in
        // StatusEntries::at.
        if (capability_key) {
            VLX_TRY_ASSIGN(SyncTaskStatus task, entries.tasks.at(i));
            if (task.capability_key != *capability_key) continue;
        }
        // Positions in the full list are kept: tasks a, b, a filtered by "a" give shown = {0, 2},
        // so at(1) reads task 2. A key that matches nothing gives empty entries, not an error.
        entries.shown.push_back(i);
    }
    return entries;
}

// Failures become "no link" rather than errors, so a trigger that has already gone through is
// still reported as done.
std::optional<std::string> find_database_link(Session& session, const std::string& key) {
    auto status = session.client.get_sync_status(session.worker_id);
    if (!status) return std::nullopt;
    for (std::size_t i = 0; i < status->sync_tasks.size(); ++i) {
        Result<SyncTaskStatus> task = status->sync_tasks.at(i);
        if (!task) return std::nullopt;
        // The key alone is not enough: a task with the same key but another type is passed over
        // and the search goes on.
        if (task->capability_key != key || task->capability_type != CapabilityType::Sync) continue;
        if (!task->collection_id) return std::nullopt;
        return shared::workers::sync_database_url(session.base_url, *task->collection_id);
    }
    return std::nullopt;
}

void print_sync_database_line(const std::optional<std::string>& link) {
    if (!link) return;
    (void)styled_stderr().write_all(
        styled(Style::Dim, "database: " + format_hyperlink(safe_display_text(*link), StdStream::Err)) + "\n");
}

void write_sync_report(const HumanText& text) {
    (void)ColorStream(std_stream_fd(StdStream::Err), /*strip=*/false).write_all(text);
}

SyncReport& SyncReport::operator+=(const HumanText& text) {
    constexpr std::size_t kPiece = 64 * 1024;
    const std::string& bytes = text.bytes();
    // Counted before any write, so lines() also includes text dropped after a failure.
    lines_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    // With 10 KiB waiting, a 70 KiB text first sends the 10 KiB and then goes out itself, which
    // keeps the order.
    if (bytes.size() >= kPiece) {
        // A long text is written as it is, after what waits, rather than copied.
        flush();
        if (!failed_) failed_ = !ColorStream(std_stream_fd(StdStream::Err), /*strip=*/false).write_all(text);
        return *this;
    }
    waiting_ += text;
    if (waiting_.bytes().size() >= kPiece) flush();
    return *this;
}

void SyncReport::flush() {
    if (waiting_.empty()) return;
    if (!failed_) failed_ = !ColorStream(std_stream_fd(StdStream::Err), /*strip=*/false).write_all(waiting_);
    // Emptied after a failed write too, so a long report does not pile up in memory.
    waiting_ = HumanText();
}

}  // namespace vlx::workers::sync
