// `vlx workers sync pause` and `resume`: mark a sync capability disabled or
// enabled again.
#include "commands/workers/sync/sync.h"
#include "output.h"
#include "records/capabilities.h"
#include "status.h"
#include "util/display_text.h"

namespace vlx::workers::sync {

// Sets the disabled flag of the "sync" capability to true; run_resume sends false through the same
// call. The result is printed only after the request succeeded, so a failed one claims nothing.
Status run_pause(const PauseArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(Session session, open_session(args.worker_id, ctx));
    VLX_TRY(session.client.update_capability_disabled(session.worker_id, args.key, "sync", true));
    switch (args.output.mode()) {
        case OutputMode::Json:
            return print_json_value({{"key", args.key}, {"paused", true}}, "Failed to serialize response");
        // Plain output is the key as given, for scripts, while the human line below passes it
        // through safe_display_text first.
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, args.key + "\n");
        case OutputMode::Human: break;
    }
    print_success("Paused sync '" + safe_display_text(args.key) + "'");
    return {};
}

Status run_resume(const ResumeArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(Session session, open_session(args.worker_id, ctx));
    VLX_TRY(session.client.update_capability_disabled(session.worker_id, args.key, "sync", false));
    // Looked up after the change has gone through. The result is an optional and not a status, so
    // a missing link cannot turn a completed resume into a failure.
    std::optional<std::string> link = find_database_link(session, args.key);
    switch (args.output.mode()) {
        case OutputMode::Json: {
            // The link's field is present even without a link, as null, so readers find the same
            // three keys each time.
            nlohmann::json out = {{"databaseLink", link ? nlohmann::json(*link) : nlohmann::json(nullptr)},
                                  {"key", args.key},
                                  {"paused", false}};
            return print_json_value(out, "Failed to serialize response");
        }
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, args.key + "\n");
        case OutputMode::Human: break;
    }
    print_success("Resumed sync '" + safe_display_text(args.key) + "'");
    print_sync_database_line(link);
    return {};
}

}  // namespace vlx::workers::sync
