/*
 * Applies a set of intents to a workspace and records which resources came of it. run_apply
 * settles the script kind, workspace and state path, locks and loads the state, then builds or
 * reads the intents and anchors them to the workspace. submit_and_wait posts them with the known
 * resource pointers and polls the resulting task until it yields a RunResult, an error or the poll
 * limit. The result is merged into the anchored state and saved, and the summary or JSON is
 * printed from that merged state.
 */
#include "commands/vellix_as_code/apply.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "commands/context.h"
#include "commands/vellix_as_code/binding.h"
#include "commands/vellix_as_code/project_build.h"
#include "commands/vellix_as_code/state_store.h"
#include "commands/vellix_as_code/task_status.h"
#include "config/workspaces.h"
#include "http/http_client.h"
#include "output.h"
#include "public_api/openapi_cache.h"
#include "records/infra_as_code.h"
#include "status.h"
#include "util/display_text.h"
#include "util/url.h"

namespace fs = std::filesystem;

namespace vlx::vellix_as_code {

namespace {

constexpr std::string_view kBetaHeader = "Vellix-Beta";
constexpr std::string_view kBetaValue = "vellix-as-code-2026-07-31";
// Limits the number of status requests, not the time: the total wait also depends on the pause
// chosen after each answer.
constexpr int kMaxPolls = 600;

enum class ScriptKind { Project, IntentsFile };

// The directory test comes first, so a directory named `x.json` is still a project. Otherwise the
// extension decides, ignoring ASCII case: `a.JSON` gives ".JSON", five characters, lowered to
// ".json". A .json path is accepted here even if nothing exists there; that only shows when the
// file is read.
Result<ScriptKind> classify_script(const fs::path& script) {
    struct stat st {};
    bool exists = ::stat(script.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return ScriptKind::Project;
    std::string extension = script.extension().string();
    if (extension.size() == 5) {
        std::string lower;
        for (char c : extension) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == ".json") return ScriptKind::IntentsFile;
    }
    // stat follows symbolic links and lstat does not. A dangling link therefore fails the first
    // and passes the second, and gets the message about accepted kinds instead of "does not
    // exist".
    if (!exists && ::lstat(script.c_str(), &st) != 0) {
        return CliError::operation(display_path(script) + " does not exist.");
    }
    return CliError::operation(
        "Only project directories and .json intents files can be applied.",
        "Create a project with `vlx vellix-as-code new`; `vlx vellix-as-code apply <dir>` builds it and applies the "
        "intents it emits.");
}

std::uint64_t now_ms() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives a negative count, which the unsigned cast would wrap to a huge
    // timestamp.
    if (since.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Submits the intents and polls the task until it ends.
Result<RunResult> submit_and_wait(const PublicApiClient& client, const RawState& anchored,
                                  const nlohmann::json& intents, const std::string& workspace_id) {
    // {"existingResources": <the pointers>, "intents": <the intents>}, written as the tree of it would be.
    std::string body = "{\"existingResources\":";
    // The pointers are spliced in as JSON text, so they need no conversion to a tree; only the
    // intents are serialized here.
    body += anchored.resource_id_to_resource_pointers.compact();
    body += ",\"intents\":";
    body += json::write_value(intents, json::Layout::Compact);
    body += '}';
    // No body is passed because the finished text goes into json_text on the next line.
    PublicApiRequest submit = api_request(client, "POST", "/v1/infra_as_code", std::nullopt);
    submit.json_text = std::move(body);
    VLX_TRY_ASSIGN(auto submitted, execute_public_request(*client.http, std::move(submit)));
    constexpr std::string_view context = "Failed to parse the Vellix-as-Code submit response";
    VLX_TRY_ASSIGN(SubmittedInfraTask task, read_public_answer<SubmittedInfraTask>(submitted, context, client.verbose));
    if (!task.id) {
        return CliError::api("Malformed response from the Vellix-as-Code submit: missing task id");
    }
    std::string task_id = std::move(*task.id);
    // The ID goes into the status path (the record refuses `.` and `..`): an empty one names another.
    if (task_id.empty()) return CliError::api("Malformed response from the Vellix-as-Code submit: invalid task id");
    // The cleaned form is for messages only. The request path below is built from the raw ID,
    // percent-encoded, so that cleaning cannot change which task is asked for.
    std::string shown_id = safe_display_text(task_id);
    write_stderr("Submitted task " + shown_id + ". Waiting for completion...\n");

    std::string status_path = "/v1/async_tasks/" + encode_path_segment(task_id);
    // The limit is tested before each request: polls 0 to 599 send one, and 600 ends with the
    // error. The first request goes out without a pause.
    for (int polls = 0;; ++polls) {
        if (polls >= kMaxPolls) {
            return CliError::api_with_hint(
                "Vellix-as-Code task " + shown_id + " did not finish after " + std::to_string(kMaxPolls) + " polls",
                "Re-run the command later, or check the task with `vlx api v1/async_tasks/" + shown_id + "`.");
        }
        // Declared outside the block so that it outlives the response, which is destroyed at the
        // closing brace.
        InfraTaskStatus status;
        {
            // The answer's text goes once it is read: the result is then read from the status alone.
            VLX_TRY_ASSIGN(auto response,
                           execute_public_request(*client.http, api_request(client, "GET", status_path, {})));
            VLX_TRY_ASSIGN(status,
                           read_public_answer<InfraTaskStatus>(
                               response, "Failed to parse the Vellix-as-Code task status response", client.verbose));
        }
        // There are three outcomes: an error ends the wait, a RunResult is returned, and anything
        // else must be TaskPending, since std::get throws on another alternative.
        auto poll = interpret_task_status(task_id, workspace_id, status);
        if (!poll) return CliError::api(safe_display_text(poll.error().message()));
        if (auto* done = std::get_if<RunResult>(&*poll)) return std::move(*done);
        double wait = poll_wait_seconds(std::get<TaskPending>(*poll).wait_seconds);
        // A wait of zero or less skips the sleep and polls again at once; such a round still
        // counts towards the limit.
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
}

}  // namespace

PublicApiRequest api_request(const PublicApiClient& client, std::string method, std::string_view path,
                             std::optional<nlohmann::json> body) {
    // Both the submit and the status polls are built here, so both carry the beta header. With
    // std::nullopt the request has no body value.
    PublicApiRequest request = client.request(std::move(method), path);
    request.body = std::move(body);
    request.headers.emplace_back(std::string(kBetaHeader), std::string(kBetaValue));
    return request;
}

Result<std::string> run_result_json(const RawState& state, const json::RawMap<std::uint64_t>& counts,
                                    const fs::path& state_file) {
    // The keys are written in alphabetical order, the order a default nlohmann::json object would
    // give. Only the path goes through write_value, because it may hold quotes or backslashes that
    // need escaping; the other two parts are already JSON.
    std::string out = "{\"createdRecordCounts\":";
    out += counts.compact();
    out += ",\"resourceIdToResourcePointers\":";
    out += state.resource_id_to_resource_pointers.compact();
    out += ",\"stateFile\":";
    out += json::write_value(display_path(state_file), json::Layout::Compact);
    out += '}';
    return out;
}

std::string workspace_display(Environment environment, std::string_view workspace_id) {
    return workspace_display_name(environment, workspace_id);
}

std::string script_display_path(const fs::path& script) {
    std::error_code ec;
    fs::path canonical = fs::canonical(script, ec);
    return display_path(ec ? script : canonical);
}

// For example, the counts {"database": 1, "page": 3} give "1 database, 3 page"; the kind is
// printed as its key, with no plural form.
std::string created_counts_summary(const json::RawMap<std::uint64_t>& counts) {
    if (counts.empty()) return "no new records";
    std::string out;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Each count was read as a u64, so each decodes.
        Result<std::uint64_t> count = counts.at(i);
        if (!out.empty()) out += ", ";
        out += std::to_string(count ? count.value() : 0) + " " + counts.key(i);
    }
    return out;
}

// The order matters: the script kind, workspace, state name and state ownership are checked before
// the build, and the build before anything is sent, so an early failure creates no records.
Status run_apply(const ApplyArgs& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    VLX_TRY_ASSIGN(ScriptKind kind, classify_script(args.script));
    VLX_TRY_ASSIGN(std::string workspace_id, resolve_workspace_id(environment, ctx.project_config));
    fs::path state_path;
    if (args.state) {
        // An explicit path is used as given, without the name check or the per-workspace location.
        state_path = *args.state;
    } else {
        VLX_TRY(validate_state_name(args.name));
        VLX_TRY_ASSIGN(state_path, state_file_path(environment, workspace_id, args.name));
    }
    const std::string label = args.state ? display_path(*args.state) : args.name;
    // Two applies of one state at once would each write it without what the other created.
    VLX_TRY_ASSIGN(StateLock state_lock, lock_state(state_path, label));
    // Read only once the lock is held. state_lock lives until this function returns, so the load,
    // the submit and the save all fall within its lifetime.
    VLX_TRY_ASSIGN(std::optional<RawState> loaded, load_state(state_path));
    if (loaded) VLX_TRY(check_state_workspace(*loaded, workspace_id));

    nlohmann::json intents;
    if (kind == ScriptKind::Project) {
        VLX_TRY_ASSIGN(fs::path intents_file, build_project(args.script));
        VLX_TRY_ASSIGN(intents, read_intents_file(intents_file));
    } else {
        write_stderr("Reading intents from " + display_path(args.script) + "...\n");
        VLX_TRY_ASSIGN(intents, read_intents_file(args.script));
    }
    // Must come before the submit, which sends the pointers of the anchored state as
    // existingResources. `loaded` is moved from here and must not be read afterwards.
    VLX_TRY_ASSIGN(RawState anchored, anchor_workspace(std::move(loaded), workspace_id, intents));
    std::string last_script = script_display_path(args.script);

    // The session is requested only now, so a failed build or unreadable intents file returns
    // before it is needed.
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    VLX_TRY_ASSIGN(RunResult result, submit_and_wait(api.client, anchored, intents, workspace_id));

    // The counts are passed without a move because the summary and the JSON still read them below;
    // the pointers are not needed again and are moved into the merge.
    StateMeta meta{workspace_id, now_ms(), last_script, result.created_record_counts};
    RawState next = merge_state(std::move(anchored), std::move(result.resource_pointers), std::move(meta));
    // The run result is made only to be printed: it holds the pointers once more.
    auto print_run_result = [&]() -> Status {
        VLX_TRY_ASSIGN(std::string run_result, run_result_json(next, result.created_record_counts, state_path));
        return print_json_text(run_result, "Failed to serialize the run result");
    };
    // On this path the JSON is printed even without --json, and the command still returns the save
    // error.
    if (Status saved = save_state(state_path, next); !saved) {
        // The records exist on the service now: keep their mapping where the user can see it.
        VLX_TRY(print_run_result());
        return saved;
    }

    print_success("Applied to workspace " + workspace_display(environment, workspace_id) +
                  ". Created: " + created_counts_summary(result.created_record_counts) + ". State '" + label +
                  "' written to " + display_path(state_path));
    if (args.json) return print_run_result();
    return {};
}

}  // namespace vlx::vellix_as_code
