/*
 * Runs a capability in a local child process or through the service client, and turns the reply
 * into terminal output. A remote run resolves the worker ID, the credentials and the input before
 * it creates the client, then prints one result or passes each streamed line to
 * print_exec_stream_line. That function tells whether the line was an error, and run_exec gathers
 * the answers to choose its final status.
 */
#include "commands/workers/exec.h"

#include "commands/shared/arguments/json_input.h"
#include "commands/workers/exec_local.h"
#include "records/exec_stream.h"
#include "util/display_text.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::workers {

Result<bool> print_exec_stream_line(std::string_view line, ColorStream& err) {
    auto parsed = json::deserialize<ExecStreamLine>(line);
    // False means only that no error was reported, so a line that does not decode cannot fail the
    // run.
    if (!parsed) return false;
    if (const auto* log = std::get_if<ExecStreamLine::Log>(&parsed->value)) {
        // The worker's own output: its lines and tabs stay, nothing else that drives a terminal.
        std::string_view prefix = log->event.is_stderr() ? "[worker:err]" : "[worker]";
        (void)err.write_all(styled(Style::Dim, prefix) + " " + log->event.data + "\n");
        return false;
    }
    if (const auto* result = std::get_if<ExecStreamLine::Result>(&parsed->value)) {
        VLX_TRY(write_stdout_json_exact(result->result.compact()));
        return false;
    }
    // std::get throws on any alternative other than Error, so a new kind of line needs its own
    // branch above this one.
    const auto& failure = std::get<ExecStreamLine::Error>(parsed->value);
    (void)err.write_all(styled({Style::Bold, Style::Red}, "error:") + " " + failure.error + "\n");
    return true;
}

Status run_exec(const ExecArgs& args, const CommandContext& ctx) {
    if (args.local) {
        VLX_TRY_ASSIGN(nlohmann::json input, shared::arguments::read_json_input(args.data));
        return run_local_capability(args.key, input, args.dotenv, args.no_dotenv);
    }

    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(ApiCredentials credentials,
                   resolve_api_credentials(ctx.environment, ctx.project_config, std::nullopt));
    VLX_TRY_ASSIGN(nlohmann::json input, shared::arguments::read_json_input(args.data));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(credentials));

    if (!args.stream) {
        VLX_TRY_ASSIGN(RunCapabilityResult response, client.run_capability(worker_id, args.key, input));
        return write_stdout_json_exact(response.result.compact());
    }

    // Lines arrive whole (a character cut between two chunks is decoded once
    // its line is complete) and are shown as soon as they end.
    ColorStream err = ColorStream::open(StdStream::Err);
    // Stays true once a line has reported an error. Later lines are still shown, and the failure
    // is returned only after the stream has ended.
    bool failed = false;
    VLX_TRY(client.run_capability_streaming(worker_id, args.key, input, [&](std::string_view line) -> Status {
        std::string_view trimmed = trim_unicode_whitespace(line);
        if (trimmed.empty()) return {};
        VLX_TRY_ASSIGN(bool reported, print_exec_stream_line(trimmed, err));
        failed = failed || reported;
        return {};
    }));
    if (failed) {
        return CliError::api_with_hint(
            "Run failed.",
            "Run `vlx workers runs list` to see recent runs, or `vlx workers runs logs <run-id>` to view logs.");
    }
    return {};
}

}  // namespace vlx::workers
