// `vlx workers sync`: the status of a worker's sync and AI-connector
// capabilities (once or live), running one now or previewing it, pausing and
// resuming it, and its saved state.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "output.h"
#include "records/syncs.h"
#include "tui/interrupt.h"
#include "util/process.h"

namespace vlx::workers::sync {

Status run(Args& command, const CommandContext& ctx);

// What every sync body needs before it talks to the service.
struct Session {
    std::string worker_id;
    // The internal API base URL, as the credentials hold it: the base of
    // database links.
    std::string base_url;
    InternalApiClient client;
};

// The worker ID (argument or workers.json), then the credentials and client.
Result<Session> open_session(const std::optional<std::string>& worker_id, const CommandContext& ctx);

// The tasks a status shows, in the service's order: the answer's tasks kept as text and the
// indexes of those shown (only those of one capability when asked), each decoded when used.
struct StatusEntries {
    json::RawList<SyncTaskStatus> tasks;
    std::vector<std::size_t> shown;

    std::size_t size() const { return shown.size(); }
    bool empty() const { return shown.empty(); }
    Result<SyncTaskStatus> at(std::size_t i) const { return tasks.at(shown[i]); }
};

// The tasks of the worker, only those of `capability_key` when given.
Result<StatusEntries> fetch_status_entries(InternalApiClient& client, const std::string& worker_id,
                                           const std::optional<std::string>& capability_key);

// The database link of the sync capability `key`; none when the status cannot
// be fetched, the capability is not a sync or has no database.
std::optional<std::string> find_database_link(Session& session, const std::string& key);

// A sync report for people written to standard error as `write_sync_report` writes it, in pieces
// of about 64 KiB as it is made; after a failed write nothing more is written.
class SyncReport {
public:
    SyncReport() = default;
    SyncReport(const SyncReport&) = delete;
    SyncReport& operator=(const SyncReport&) = delete;
    ~SyncReport() { flush(); }

    // Adds text to the report; it is written out once 64 KiB or more wait.
    SyncReport& operator+=(const HumanText& text);
    // Writes out what waits.
    void flush();
    // The line feeds added so far.
    std::size_t lines() const { return lines_; }

private:
    HumanText waiting_;
    std::size_t lines_ = 0;
    bool failed_ = false;
};

// The human status blocks, with their styles, each task decoded when its block is made.
Status write_status_blocks(SyncReport& out, const StatusEntries& entries, const std::string& base_url, double now_ms);

// "database: <link>" dimmed on standard error, when the sync has a database.
void print_sync_database_line(const std::optional<std::string>& link);

// A sync report for people on standard error, scrubbed; its styles are kept
// whether or not standard error is a terminal.
void write_sync_report(const HumanText& text);

// The sync subcommands.
Status run_status(const StatusArgs& args, const CommandContext& ctx);
Status run_trigger(const TriggerArgs& args, const CommandContext& ctx);
Status run_pause(const PauseArgs& args, const CommandContext& ctx);
Status run_resume(const ResumeArgs& args, const CommandContext& ctx);
Status run_state_get(const StateGetArgs& args, const CommandContext& ctx);
Status run_state_reset(const StateResetArgs& args, const CommandContext& ctx);

// Text for people shown through $PAGER (else less; less gets -R unless its arguments already
// carry an R), written to it piece by piece; printed on standard output when no pager starts.
// The pager starts with the first piece and is waited for when this goes.
class PagerOutput {
public:
    PagerOutput() = default;
    PagerOutput(const PagerOutput&) = delete;
    PagerOutput& operator=(const PagerOutput&) = delete;
    ~PagerOutput();
    void write(const HumanText& text);

private:
    bool started_ = false;
    // The pager owns Ctrl-C from its start until it has ended.
    std::optional<vlx::tui::TerminalSignalsIgnored> signals_;
    std::optional<ChildProcess> pager_;
};

// Shows the whole of `text` through a PagerOutput.
void show_in_pager(const HumanText& text);

}  // namespace vlx::workers::sync
