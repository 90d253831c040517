/*
 * Reads runs from the service and prints them, either a page of many or one in detail. Both
 * commands resolve the worker, send the request and feed the IDs they see to the completion cache
 * before they print. The list decodes only the members it needs through two small records, while
 * the detail view uses the full run and also interprets its pending input request. The formatting
 * functions do no I/O, and the run_ functions choose among them by output mode.
 */
#include "commands/apps/workflows/runs/list.h"

#include <optional>
#include <string>
#include <vector>

#include "commands/shared/completion/completion_cache.h"
#include "commands/shared/printing/list_output.h"
#include "json/json.h"
#include "output.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::apps::workflows::runs {

namespace {

// Prefers the attempt the answer names and falls back to the latest one. The reference points into
// the run, which must outlive it.
const std::string& shown_attempt_run_id(const WorkflowRun& run) {
    return run.attempt_run_id ? *run.attempt_run_id : run.latest_attempt_run_id;
}

// The case with both parts is tested first, or the name would be lost: "approve" and "s1" give
// "approve (step s1)", the step alone "step s1", and neither gives "pending".
std::string input_request_text(const PendingInputRequest& request) {
    if (request.name && request.step_key) return *request.name + " (step " + *request.step_key + ")";
    if (request.step_key) return "step " + *request.step_key;
    if (request.name) return *request.name;
    return "pending";
}

// What a line of the list shows of a run, and what completion keeps of it: each read from a run's
// kept text as WorkflowRun reads it, its other members passed over unread.
struct WorkflowRunRow {
    // workflow_runs_row fills this struct by position, so the order of the fields matters;
    // swapping two strings would still compile.
    std::string run_id;
    std::string workflow_key;
    std::string status;
    std::string started_at;
    std::optional<std::string> ended_at;
};
struct WorkflowRunIds {
    std::string run_id;
    std::string latest_attempt_run_id;
};

// Record descriptors keep one field per line.
// clang-format off
VLX_JSON_RECORD(WorkflowRunRow) {
    using R = WorkflowRunRow;
    // Built on the first call and kept for later ones, so decoding many runs does not rebuild the
    // descriptor.
    static const auto d = json::record<R>("WorkflowRun",
        json::field("runId", &R::run_id).id(),
        json::field("workflowKey", &R::workflow_key),
        json::field("status", &R::status),
        json::field("startedAt", &R::started_at),
        json::field("endedAt", &R::ended_at));
    return d;
}

VLX_JSON_RECORD(WorkflowRunIds) {
    using R = WorkflowRunIds;
    static const auto d = json::record<R>("WorkflowRun",
        json::field("runId", &R::run_id).id(),
        json::field("latestAttemptRunId", &R::latest_attempt_run_id).id());
    return d;
}
// clang-format on

std::vector<std::string> run_row(const WorkflowRunRow& run) {
    return {run.run_id, run.workflow_key, run.status, run.started_at + "  " + run.ended_at.value_or("-")};
}

}  // namespace

PendingInputRequest read_pending_input_request(const json::RawValue& request, std::string_view base_url) {
    PendingInputRequest out;
    // The first character tells an object from other JSON values. A string, number or array gives
    // a request with every field empty, not an error.
    if (request.compact().front() != '{') return out;
    // An object always reads: each member is kept only when it is text, the last of repeated keys.
    bool not_json = false;
    auto read = json::deserialize_as_tree<WorkflowInputRequest>(request.compact(), not_json);
    if (!read) return out;
    // An absent text stays absent instead of becoming empty, so that callers can still put their
    // own "-" in its place.
    auto cleaned = [](const std::optional<std::string>& text) -> std::optional<std::string> {
        if (!text) return std::nullopt;
        return replace_control_chars(*text);
    };
    out.name = cleaned(read->name);
    out.step_key = cleaned(read->step_key);
    out.expires_at = cleaned(read->expires_at);
    std::optional<std::string> page_id = cleaned(read->request_page_id);
    if (!page_id) page_id = cleaned(read->database_block_id);
    if (page_id) {
        std::string url(base_url);
        url += '/';
        // Hyphens are dropped from the ID only, not from the base URL: the ID "12ab-34cd" becomes
        // "<base URL>/12ab34cd". With neither ID present, page_url stays empty.
        for (char c : *page_id) {
            if (c != '-') url += c;
        }
        out.page_url = std::move(url);
    }
    return out;
}

TextTable workflow_runs_table() {
    // The two times are one cell: started-at is not padded, ended-at follows it.
    return TextTable({"RUN ID", "WORKFLOW", "STATUS", "STARTED AT  ENDED AT"});
}

std::vector<std::string> workflow_runs_row(const WorkflowRun& run) {
    // Goes through the same run_row as the list command, so both give identical cells.
    return run_row({run.run_id, run.workflow_key, run.status, run.started_at, run.ended_at});
}

std::string format_workflow_runs_table(std::span<const WorkflowRun> runs) {
    TextTable table = workflow_runs_table();
    for (const WorkflowRun& run : runs) table.add_row(workflow_runs_row(run));
    return table.render();
}

HumanText format_workflow_run_details(const WorkflowRun& run, std::string_view base_url) {
    HumanText out;
    auto shown = [&out](std::string_view label, const HumanText& value) {
        // Values start in column 17: "Run ID" has 6 characters and gets 10 spaces. A label must
        // not exceed 16 characters, because the unsigned subtraction would wrap to a huge count;
        // the longest here, "Attempt run ID", has 14.
        out += std::string(label) + std::string(16 - label.size(), ' ');
        out += value + "\n";
    };
    // Plain values are made one line of HumanText first; the hyperlink calls shown directly
    // because it is already HumanText.
    auto line = [&shown](std::string_view label, std::string_view value) { shown(label, HumanText::one_line(value)); };
    line("Run ID", run.run_id);
    line("Workflow", run.workflow_key);
    line("Status", run.status);
    line("Started at", run.started_at);
    line("Ended at", run.ended_at.value_or("-"));
    line("Attempt", std::to_string(run.attempt_number));
    line("Attempt run ID", shown_attempt_run_id(run));
    // A missing member and a JSON null both mean that nothing is awaited, and the lines below are
    // then left out.
    if (run.workflow_input_request && !run.workflow_input_request->is_null()) {
        PendingInputRequest request = read_pending_input_request(*run.workflow_input_request, base_url);
        line("Input request", input_request_text(request));
        if (request.page_url) shown("Answer at", format_hyperlink(*request.page_url, StdStream::Out));
        line("Expires at", request.expires_at.value_or("-"));
    }
    return out;
}

std::string format_workflow_run_line(const WorkflowRun& run, std::string_view base_url) {
    // Stays empty when the run awaits no input, so the last four fields become "-" and the number
    // of fields does not change for scripts.
    PendingInputRequest request;
    if (run.workflow_input_request && !run.workflow_input_request->is_null()) {
        request = read_pending_input_request(*run.workflow_input_request, base_url);
    }
    std::string out;
    append_plain_line(
        out, {run.run_id, run.workflow_key, run.status, run.started_at, run.ended_at.value_or("-"),
              std::to_string(run.attempt_number), shown_attempt_run_id(run), request.name.value_or("-"),
              request.step_key.value_or("-"), request.page_url.value_or("-"), request.expires_at.value_or("-")});
    // Removes the line feed that append_plain_line put at the end; run_get adds it again when it
    // writes the line.
    out.pop_back();
    return out;
}

Status check_returned_attempt(const std::optional<std::string>& requested, const std::optional<std::string>& returned) {
    // An answer that names no attempt also fails once one was requested, since an empty optional
    // never equals a filled one. The comparison is exact, so letter case counts; the requested ID
    // arrives in lower case.
    if (!requested || requested == returned) return {};
    return CliError::api_with_hint(
        "The server did not return attempt `" + *requested + "`.",
        "This Vellix environment may not support `--attempt` yet. Retry without it to read the latest attempt.");
}

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(AppWorkerClient app, app_worker_client(args.worker_id, ctx));
    std::optional<std::string> status;
    if (args.status) status = std::string(as_str(*args.status));
    VLX_TRY_ASSIGN(ListWorkflowRunsResponse response,
                   app.client.list_workflow_runs(app.worker_id, args.workflow_key, status, args.pagination.page_size,
                                                 args.pagination.cursor));
    // The runs are decoded one at a time, for completion and again as each is printed.
    const json::RawList<WorkflowRun>& runs = response.runs;
    {
        // Both lists are filled before either is stored, so a run that cannot be decoded ends the
        // command with the cache untouched and nothing printed.
        std::vector<std::string> run_ids, attempt_ids;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            VLX_TRY_ASSIGN(WorkflowRunIds run, runs.part_at<WorkflowRunIds>(i));
            run_ids.push_back(std::move(run.run_id));
            attempt_ids.push_back(std::move(run.latest_attempt_run_id));
        }
        using shared::completion::Kind;
        shared::completion::add_ids(Kind::WorkflowRunIds, ctx.environment, app.worker_id, run_ids);
        shared::completion::add_ids(Kind::WorkflowAttemptRunIds, ctx.environment, app.worker_id, attempt_ids);
    }

    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) return print_json(response, "Failed to serialize workflow runs");
    if (mode == OutputMode::Plain) {
        std::string out;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            VLX_TRY_ASSIGN(WorkflowRunRow run, runs.part_at<WorkflowRunRow>(i));
            append_plain_line(out,
                              {run.run_id, run.workflow_key, run.status, run.started_at, run.ended_at.value_or("-")});
        }
        // Plain output does not return here, so the note about further runs below appears in this
        // mode too, on stderr and apart from the data.
        VLX_TRY(write_stdout_exact(Exact::PlainLines, out));
    } else if (runs.empty()) {
        write_stderr("No workflow runs found.\n");
    } else {
        VLX_TRY(shared::printing::write_table_rows(
            workflow_runs_table(), runs.size(), [&runs](std::size_t i) -> Result<std::vector<std::string>> {
                // Each row is decoded when it is asked for, and the Result lets a decoding error
                // travel out through write_table_rows.
                VLX_TRY_ASSIGN(WorkflowRunRow run, runs.part_at<WorkflowRunRow>(i));
                return run_row(run);
            }));
    }
    // Tested apart from the number of runs, because a page can be empty and still have a cursor to
    // a next one.
    if (response.next_cursor) {
        write_stderr("\nMore runs may be available. Use --cursor " + HumanText::one_line(*response.next_cursor) +
                     " to continue.\n");
    }
    return {};
}

Status run_get(const GetArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(AppWorkerClient app, app_worker_client(args.worker_id, ctx));
    std::string base_url = app.client.base_url();
    VLX_TRY_ASSIGN(GetWorkflowRunResponse response,
                   app.client.get_workflow_run(app.worker_id, args.run_id, args.attempt));
    // Comes before caching and printing, so an answer for another attempt is neither remembered
    // nor shown as the one requested.
    VLX_TRY(check_returned_attempt(args.attempt, response.run.attempt_run_id));
    shared::completion::record_run_attempt_id(ctx.environment, app.worker_id, response.run.attempt_run_id,
                                              response.run.latest_attempt_run_id);
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(response, "Failed to serialize workflow run");
        case OutputMode::Plain:
            return write_stdout_exact(Exact::PlainLines, format_workflow_run_line(response.run, base_url) + "\n");
        case OutputMode::Human: break;
    }
    return write_stdout(format_workflow_run_details(response.run, base_url));
}

}  // namespace vlx::apps::workflows::runs
