/*
 * Starts a workflow run and, when asked to wait, polls it until its status, an error or a deadline
 * ends the wait. run_trigger starts the run and sets the deadline. wait_for_run then loops over
 * fetch_run_until, which gets one answer within that deadline, and workflow_wait_outcome, which
 * decides whether the status ends the loop. The result is a WaitEnd, whose run is printed before
 * its outcome is returned as the command's status. parse_duration stands apart and turns duration
 * text into seconds.
 */
#include "commands/apps/workflows/trigger.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <span>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "commands/apps/workflows/args.h"
#include "commands/apps/workflows/common.h"
#include "commands/shared/arguments/json_input.h"
#include "commands/shared/completion/completion_cache.h"
#include "output.h"
#include "records/exec_stream.h"
#include "records/workflows.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::apps::workflows {

// The descriptor is a function-local static: built on the first call, then shared by later ones.
VLX_JSON_RECORD(WorkflowTriggerOutput) {
    using R = WorkflowTriggerOutput;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("WorkflowTriggerOutput", json::field("runId", &R::run_id),
                                          json::field("status", &R::status), json::field("run", &R::run));
    return d;
    // clang-format on
}

// The last character picks the unit and is cut off before the rest is parsed, so 2m gives 2 * 60 =
// 120 and a bare 90 gives 90. Zero is refused, and an unknown suffix stays in the number for
// parse_unsigned to judge.
ValueOrMessage<std::uint64_t> parse_duration(std::string_view text) {
    using R = ValueOrMessage<std::uint64_t>;
    auto invalid = [&] {
        return R::failure("invalid duration '" + std::string(text) +
                          "'; use a positive number with an optional s, m, or h suffix");
    };
    if (text.empty()) return invalid();
    std::uint64_t unit = 1;
    std::string_view number = text;
    switch (text.back()) {
        case 'h':
            unit = 3600;
            number.remove_suffix(1);
            break;
        case 'm':
            unit = 60;
            number.remove_suffix(1);
            break;
        case 's':
            unit = 1;
            number.remove_suffix(1);
            break;
        default: break;
    }
    if (number.empty()) return invalid();
    auto count = shared::ids::parse_unsigned(number);
    if (!count || count.value() == 0) return invalid();
    // The division is tested first, so the product on the right is only computed when it cannot
    // wrap. 720h gives 2592000, which equals the maximum and passes; 721h gives 2595600 and fails.
    if (count.value() > std::numeric_limits<std::uint64_t>::max() / unit ||
        count.value() * unit > MAX_TRIGGER_TIMEOUT_SECONDS) {
        return R::failure("duration '" + std::string(text) + "' is too long; the maximum is 720h");
    }
    return count.value() * unit;
}

// An empty optional means keep polling, and a status not named here gives that too, so an unknown
// one does not end the wait. A set optional holds either success or an error, so test the optional
// before the status inside it.
std::optional<Status> workflow_wait_outcome(const WorkflowRun& run, std::string_view worker_id,
                                            Environment environment) {
    const std::string& status = run.status;
    if (status == "success") return Status{};
    std::string run_id = safe_display_text(run.run_id);
    if (status == "error" || status == "cancelled") {
        return Status(CliError::exit_code_error(
            "Workflow run " + run_id + " finished with status " + status + ".",
            "See its logs with " + workflow_runs_command_text("logs", run.run_id, worker_id, environment) + ".",
            WORKFLOW_FAILED_EXIT));
    }
    if (status == "waiting") {
        return Status(CliError::exit_code_error(
            "Workflow run " + run_id + " is waiting for input, an event, or a timer.",
            "Check it with " + workflow_runs_command_text("get", run.run_id, worker_id, environment) + ".",
            WORKFLOW_WAITING_EXIT));
    }
    return std::nullopt;
}

CliError wait_timed_out_error(std::string_view run_id, std::string_view worker_id, Environment environment,
                              const std::optional<WorkflowRun>& last_run) {
    std::string message = "Timed out waiting for run " + safe_display_text(run_id);
    if (last_run) message += "; its last reported status was " + safe_display_text(last_run->status);
    message += '.';
    return CliError::exit_code_error(
        std::move(message),
        "Check it later with " + workflow_runs_command_text("get", run_id, worker_id, environment) + ".",
        WORKFLOW_TIMED_OUT_EXIT);
}

namespace {

using Clock = std::chrono::steady_clock;

// The run as it is now; none when the deadline passed before the answer came
// (the request is then abandoned).
Result<std::optional<WorkflowRun>> fetch_run_until(InternalApiClient& client, const std::string& worker_id,
                                                   const std::string& run_id,
                                                   const std::optional<Clock::time_point>& deadline) {
    StartedCall<GetWorkflowRunResponse> call = client.start_get_workflow_run(worker_id, run_id, std::nullopt);
    http::HttpClient& http = client.http();
    std::optional<http::HttpClient::TransferId> transfer = call.transfer();
    // Without a deadline there is nothing to cut short, and without a transfer ID there is nothing
    // to watch or cancel, so both cases use the blocking wait.
    if (!deadline || !transfer) {
        VLX_TRY_ASSIGN(GetWorkflowRunResponse answer, call.wait(http));
        return std::optional<WorkflowRun>(std::move(answer.run));
    }
    for (;;) {
        // Finished transfers are looked at before the clock, so an answer that is already in
        // counts even when the deadline has just passed. The ID is compared so that only this
        // call's transfer is read as its answer.
        if (auto done = http.take_finished(); done && done->first == *transfer) {
            VLX_TRY_ASSIGN(GetWorkflowRunResponse answer, call.finish(std::move(done->second)));
            return std::optional<WorkflowRun>(std::move(answer.run));
        }
        Clock::time_point now = Clock::now();
        if (now >= *deadline) {
            http.cancel(*transfer);
            return std::optional<WorkflowRun>();
        }
        // Rounded up, because 0.4 ms left would otherwise become a wait of 0 and the loop would
        // spin until the deadline.
        http.wait(std::span<http::WaitFd>(), std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
    }
}

// How a wait ended. After a time-out or a failed fetch final_run is the last run seen, possibly
// still going, or none when no fetch succeeded; outcome is the status the command returns.
struct WaitEnd {
    std::optional<WorkflowRun> final_run;
    Status outcome;
};

WaitEnd wait_for_run(InternalApiClient& client, const std::string& worker_id, const std::string& run_id,
                     Environment environment, std::optional<Clock::time_point> deadline) {
    std::chrono::milliseconds interval = workflow_poll_start();
    const std::chrono::milliseconds longest = interval * 20;
    std::optional<WorkflowRun> last;
    for (;;) {
        // Tested before each request, so a deadline that ran out during the sleep starts no new
        // one.
        if (deadline && Clock::now() >= *deadline) {
            return {last, wait_timed_out_error(run_id, worker_id, environment, last)};
        }
        Result<std::optional<WorkflowRun>> fetched = fetch_run_until(client, worker_id, run_id, deadline);
        if (!fetched) {
            CliError error = std::move(fetched).error();
            std::optional<std::string> hint = error.hint();
            // The run was started even though this fetch failed, so an error without a hint of its
            // own gets one that names the run. A hint already there is kept.
            if (CliError::kind_has_hint(error.kind()) && (!hint || hint->empty())) {
                error =
                    std::move(error).with_hint("Run " + safe_display_text(run_id) + " was started; check it with " +
                                               workflow_runs_command_text("get", run_id, worker_id, environment) + ".");
            }
            return {last, std::move(error)};
        }
        if (!fetched.value()) return {last, wait_timed_out_error(run_id, worker_id, environment, last)};
        WorkflowRun run = std::move(*fetched.value());
        if (std::optional<Status> outcome = workflow_wait_outcome(run, worker_id, environment)) {
            return {std::move(run), std::move(*outcome)};
        }
        last = std::move(run);
        Clock::duration pause = interval;
        // The pause is cut to the time left: with 300 ms to go, 1 s becomes 300 ms. The lower
        // bound of zero covers a deadline that passed while the answer was being handled.
        if (deadline) pause = std::clamp<Clock::duration>(*deadline - Clock::now(), Clock::duration::zero(), pause);
        std::this_thread::sleep_for(pause);
        interval = std::min(interval * 2, longest);
    }
}

// A missing run still gives a complete answer: null fields in JSON, a dash as the second plain
// column, and the word unknown for people.
Status print_trigger_output(OutputMode mode, const std::string& run_id, const std::optional<WorkflowRun>& final_run) {
    switch (mode) {
        case OutputMode::Json: {
            WorkflowTriggerOutput output{run_id, std::nullopt, final_run};
            if (final_run) output.status = final_run->status;
            return print_json(output, "Failed to serialize workflow run");
        }
        case OutputMode::Plain: {
            std::string out;
            append_plain_line(out, {run_id, final_run ? std::string_view(final_run->status) : std::string_view("-")});
            return write_stdout_exact(Exact::PlainLines, out);
        }
        case OutputMode::Human: break;
    }
    return write_stdout("Run ID  " + HumanText::one_line(run_id) + "\nStatus  " +
                        HumanText::one_line(final_run ? std::string_view(final_run->status) : "unknown") + "\n");
}

}  // namespace

Status run_trigger(const TriggerArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, resolve_app_worker_id(args.worker_id, ctx));
    // The input is read before the request is made, so input that cannot be read fails with no run
    // started.
    VLX_TRY_ASSIGN(nlohmann::json input, shared::arguments::read_json_input(args.data));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(RunCapabilityResult response, client.start_workflow_run(worker_id, args.workflow_key, input));
    // Read from its text as from the value: of repeated keys the last stands, no position.
    bool not_json = false;
    Result<TriggerResult> started = json::deserialize_as_tree<TriggerResult>(response.result.compact(), not_json);
    if (!started) {
        return CliError::json("Failed to parse trigger workflow response", make_cause(started.error().message()));
    }
    const std::string& run_id = started.value().run_id;
    // Recorded as soon as the ID is known, before any waiting, so it is offered to the cache
    // however the wait ends.
    shared::completion::add_ids(shared::completion::Kind::WorkflowRunIds, ctx.environment, worker_id, run_id);

    OutputMode mode = args.output.mode();
    if (!args.wait) {
        switch (mode) {
            case OutputMode::Json: return print_json(started.value(), "Failed to serialize workflow run");
            case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, run_id + "\n");
            case OutputMode::Human: return write_stdout("Run ID  " + HumanText::one_line(run_id) + "\n");
        }
    }

    std::optional<Clock::time_point> deadline;
    // Counted from here, after the start request was answered, so that request does not use up the
    // time-out.
    if (args.timeout) deadline = Clock::now() + std::chrono::seconds(*args.timeout);
    WaitEnd end = wait_for_run(client, worker_id, run_id, ctx.environment, deadline);
    if (end.final_run) {
        shared::completion::record_run_attempt_id(ctx.environment, worker_id, end.final_run->attempt_run_id,
                                                  end.final_run->latest_attempt_run_id);
    }
    // Printed before the outcome is returned, so a failed, waiting or timed-out run still shows
    // its ID and status. If printing fails, that error is returned instead of the outcome.
    VLX_TRY(print_trigger_output(mode, run_id, end.final_run));
    return end.outcome;
}

}  // namespace vlx::apps::workflows
