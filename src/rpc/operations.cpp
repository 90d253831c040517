// The operations of the internal RPC API: one description each (name, failure text, parse
// message), the request record written as the body, the answer decoded into its record.
#include <utility>

#include <nlohmann/json.hpp>

#include "http/trace.h"
#include "json/json.h"
#include "records/app_requests.h"
#include "records/apps.h"
#include "records/availability.h"
#include "records/capabilities.h"
#include "records/databases.h"
#include "records/exec_stream.h"
#include "records/oauth.h"
#include "records/runs.h"
#include "records/secrets.h"
#include "records/syncs.h"
#include "records/tools.h"
#include "records/uploads.h"
#include "records/usage.h"
#include "records/workers.h"
#include "records/workflow_runs.h"
#include "records/workflows.h"
#include "rpc/client.h"
#include "util/url.h"

namespace vlx {

// Derives the webhook URLs of one capability when its list is empty. With base "B//", workspace
// "w", worker "k", key "hook" and ids ["a","b"] the list becomes
// ["B/webhooks/worker/w/k/a/hook","B/webhooks/worker/w/k/b/hook"]. It is all or nothing: an id
// that cannot be read, or a URL that cannot be written, leaves the list empty instead of partly
// filled, and the caller gets no error.
void fill_webhook_urls(Capability& capability, const std::optional<std::string>& webhook_base_url,
                       std::string_view workspace_id, std::string_view worker_id) {
    if (!webhook_base_url) return;
    // A list that already has entries is kept as it is, so a second call changes nothing once the
    // URLs are filled in.
    if (capability.tag != "webhook" || !capability.webhook_urls.empty()) return;
    // The order matters: the ids are looked up through the state, so the state has to be known to
    // exist first.
    if (!capability.state || !capability.state->unique_webhook_ids) return;
    // A view into the caller's string: trimming slashes moves its end and copies nothing. A base
    // made of slashes alone ends up empty, which stops the loop.
    std::string_view base = *webhook_base_url;
    while (base.ends_with('/')) base.remove_suffix(1);
    // Each variable part is encoded on its own and the slashes between the parts are added
    // afterwards; encoding the joined path would treat separators and content alike.
    std::string prefix = std::string(base) + "/webhooks/worker/" + encode_path_segment(workspace_id) + "/" +
                         encode_path_segment(worker_id) + "/";
    // The URLs written as the list's text, then read back as the answer's lists are kept.
    const json::RawList<std::string>& ids = *capability.state->unique_webhook_ids;
    std::string urls = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Ids are read from the raw list one at a time, so a bad element can show up after earlier
        // URLs have been written. Returning then drops the unfinished text.
        Result<std::string> id = ids.at(i);
        if (!id) return;
        // Serializing the string adds the JSON quotes and escapes, so the results can be joined
        // with commas as they stand.
        Result<std::string> url =
            json::serialize(prefix + encode_path_segment(*id) + "/" + encode_path_segment(capability.key));
        if (!url) return;
        if (i > 0) urls += ',';
        urls += *url;
    }
    urls += ']';
    // No ids give "[]" and so an empty list. The assignment below is the sole write to the
    // capability and comes last, which is what keeps a failure from leaving half a list behind.
    Result<json::RawList<std::string>> filled = json::deserialize<json::RawList<std::string>>(urls);
    if (filled) capability.webhook_urls = std::move(filled).value();
}

// Capabilities are judged one by one: those that are not webhooks, or that already have URLs, pass
// through unchanged, so a mixed list can be handed over whole.
void fill_webhook_urls(std::vector<Capability>& capabilities, const std::optional<std::string>& webhook_base_url,
                       std::string_view workspace_id, std::string_view worker_id) {
    for (Capability& capability : capabilities)
        fill_webhook_urls(capability, webhook_base_url, workspace_id, worker_id);
}

// ---------------------------------------------------------------------------
// Operations.

namespace {

// Puts the parser's message under a fixed headline, with the parser's own cause below it. The
// decode function of the login operations builds the same chain, so a malformed body reads alike
// in both places.
CausePtr decode_error_cause(const CliError& json_error) {
    return make_cause("error decoding response body", make_cause(json_error.message(), json_error.cause()));
}

// One operation of the internal API: its name, the text its failures begin with, the
// message of an answer that does not decode, and whether the service answers only when its work
// has ended (the request policy's named exception).
struct Operation {
    // Goes straight after "/api/v3/" to form the path, so it must be valid there without encoding.
    // Entries may share a name: kRunCapability and kDryRunSync both call workersRunCapability.
    std::string_view name;
    // The headline when the body cannot be serialized or the request fails, used again by
    // decode_answer when the answer's body breaks off.
    std::string_view failure;
    // Left empty by the operations whose answer is not decoded. An operation passed to call or
    // start_call needs it, or a decoding failure would carry an empty message.
    std::string_view parse = {};
    // Copied onto the request in start_operation. Entries that leave it out get false and are
    // treated as ordinary short requests.
    bool waits_for_work = false;
};

// The body of the operations without parameters: {}.
struct EmptyRequest {};
// A record without fields still needs a descriptor, because the general body_text serializes this
// type in the same way as any other request record.
VLX_JSON_RECORD(EmptyRequest) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<EmptyRequest>("EmptyRequest");
    return d;
    // clang-format on
}

// The body of workersCreateWorkerFromTemplate: an object built here, written with its keys sorted.
struct JsonBody {
    nlohmann::json value;
};

// As an exact match that is not a template, this overload wins over the one below for a JsonBody.
// Without it the body would go to json::serialize instead of write_value.
Result<std::string> body_text(const JsonBody& body) { return json::write_value(body.value, json::Layout::Compact); }
template <class Body>
Result<std::string> body_text(const Body& body) {
    return json::serialize(body, json::Layout::Compact);
}

// Builds the POST, writes the body and starts the transfer without waiting for it. The body is
// turned into text before this returns, so callers can pass a temporary record. The failure text
// is a parameter of its own, not read from op, because start_update_capability_disabled composes
// one per call. on_line stays null unless the answer is to be handled line by line.
template <class Body>
StartedRpcRequest start_operation(InternalApiClient& client, const Operation& op, std::string_view failure,
                                  const Body& body, const StreamLineHandler* on_line = nullptr) {
    http::Request request = client.post("/api/v3/" + std::string(op.name));
    // This has to be set before the request is moved into start_rpc_request; a later change would
    // not reach the transfer.
    request.waits_for_work = op.waits_for_work;
    Result<std::string> text = body_text(body);
    if (!text) {
        // Nothing has been sent at this point. The error travels inside the StartedRpcRequest, so
        // callers handle a body that could not be written in the same way as a failed transfer.
        return StartedRpcRequest::failed(
            CliError::request_with_hint(std::string(failure), std::nullopt, make_cause(text.error().message())));
    }
    request.set_json_body(std::move(text).value());
    return start_rpc_request(std::move(request), client, failure, on_line);
}

// Starts the operation and waits for its transfer. The wait ends before this returns, which is why
// a line handler passed by pointer need only live as long as the call.
template <class Body>
Result<RpcResponse> send_operation(InternalApiClient& client, const Operation& op, std::string_view failure,
                                   const Body& body, const StreamLineHandler* on_line = nullptr) {
    StartedRpcRequest started = start_operation(client, op, failure, body, on_line);
    // Without an id there is no transfer to wait for. finish still needs a result to work on, so
    // it is given a plain request error below.
    if (auto id = started.transfer()) return started.finish(client.http().finish(*id));
    return started.finish(CliError::request("error sending request", nullptr));
}

// Turns a finished answer into its record and keeps two failures apart: op.failure if the body
// broke off, op.parse if it arrived but did not fit the record. For kGetWorker that is "Failed to
// get worker" against "Failed to parse get worker response".
template <class Answer>
Result<Answer> decode_answer(const Operation& op, RpcResponse answer) {
    // An answer that did not arrive whole failed in transfer, not in decoding.
    if (answer.read_error) {
        return CliError::request_with_hint(std::string(op.failure), std::nullopt,
                                           http::client_error_cause(*answer.read_error));
    }
    Result<Answer> decoded = json::deserialize<Answer>(answer.response.body);
    if (!decoded)
        return CliError::request_with_hint(std::string(op.parse), std::nullopt, decode_error_cause(decoded.error()));
    return decoded;
}

// An operation whose answer is decoded into `Answer`, started on the event loop.
template <class Answer, class Body>
StartedCall<Answer> start_call(InternalApiClient& client, const Operation& op, const Body& body) {
    // The decoder can run after this function has returned and holds op by reference, so op must
    // outlive the StartedCall. The constants below do; an Operation built on the stack would not.
    // Neither the body nor the client is captured.
    return StartedCall<Answer>(start_operation(client, op, op.failure, body),
                               [&op](RpcResponse answer) { return decode_answer<Answer>(op, std::move(answer)); });
}

// The same, waited for.
template <class Answer, class Body>
Result<Answer> call(InternalApiClient& client, const Operation& op, const Body& body) {
    // Going through start_call keeps the waiting and the started form of an operation on one path,
    // with the same request, the same decoding and the same messages.
    return start_call<Answer>(client, op, body).wait(client.http());
}

// An operation whose answer is only its status.
template <class Body>
Status call_without_answer(InternalApiClient& client, const Operation& op, const Body& body) {
    // The RpcResponse is dropped here, its read_error included: once send_operation has succeeded,
    // a body that breaks off does not fail the call.
    VLX_TRY(send_operation(client, op, op.failure, body));
    return {};
}

// An operation whose answer is a stream of lines; `read_failure` reports a broken stream.
template <class Body>
Status call_streaming(InternalApiClient& client, const Operation& op, const Body& body,
                      const StreamLineHandler& on_line, std::string_view read_failure) {
    // Passes a pointer to the caller's handler, which stays valid because send_operation returns
    // only after the wait for the transfer. op.failure covers a request that failed, read_failure
    // a stream that broke.
    VLX_TRY_ASSIGN(RpcResponse answer, send_operation(client, op, op.failure, body, &on_line));
    // Lines may already have reached on_line by now, so a caller that gets this error can have
    // shown or stored part of the output.
    if (answer.read_error) {
        return CliError::request_with_hint(std::string(read_failure), std::nullopt,
                                           http::client_error_cause(*answer.read_error));
    }
    return {};
}

// Shared by build_worker and complete_app_build, whose streams break with the same message
// although their requests fail with different ones.
constexpr std::string_view kReadBuildStream = "Failed to read build stream";
constexpr std::string_view kReadExecStream = "Failed to read exec stream";

// The fields are positional: service name, failure text, parse message, long wait. Entries that
// stop after the failure text belong to operations that check only the status or read a stream.
// These constants have static storage, which the reference held by start_call's decoder depends
// on.
constexpr Operation kCompleteAppBuild{"appsCompleteBuild", "Failed to build app"};
constexpr Operation kCreateApp{"appsCreateApp", "Failed to create app", "Failed to parse create app response"};
constexpr Operation kCreateAppBuild{"appsCreateBuild", "Failed to create app build",
                                    "Failed to parse create app build response"};
constexpr Operation kInstallAppResources{"appsInstallAppResources", "Failed to install app resources"};
constexpr Operation kAttachDatabase{"workersAttachDatabase", "Failed to attach worker database",
                                    "Failed to parse attach worker database response"};
constexpr Operation kBuildWorker{"workersBuildWorker", "Failed to build worker"};
// A tool's answer is its result, once the tool has run: a long wait.
constexpr Operation kCallFunction{"workersCallFunction", "Failed to call tool", "Failed to parse tool response", true};
constexpr Operation kCancelWorkflowRun{"workersCancelWorkflowRun", "Failed to cancel workflow run",
                                       "Failed to parse cancelled workflow run response"};
constexpr Operation kCreateWorker{"workersCreateWorker", "Failed to create worker",
                                  "Failed to parse create worker response"};
constexpr Operation kCreateWorkerFromTemplate{"workersCreateWorkerFromTemplate", "Failed to build worker from template",
                                              "Failed to parse template worker response"};
// The service's name speaks of a secret, the message of an environment variable. kListSecrets and
// kUpsertSecrets are split the same way, so keep the user's wording in the texts and the service's
// in the name.
constexpr Operation kDeleteSecret{"workersDeleteSecret", "Failed to unset environment variable"};
constexpr Operation kDeleteWorker{"workersDeleteWorker", "Failed to delete worker"};
constexpr Operation kDescribeFunction{"workersDescribeFunction", "Failed to get tool details",
                                      "Failed to parse tool details response"};
constexpr Operation kDetachDatabase{"workersDetachDatabase", "Failed to detach worker database",
                                    "Failed to parse detach worker database response"};
constexpr Operation kDownloadSource{"workersDownloadSource", "Failed to get worker source download",
                                    "Failed to parse worker source download"};
constexpr Operation kFetchAndSaveCapabilities{"workersFetchAndSaveCapabilities", "Failed to fetch capabilities",
                                              "Failed to parse fetch capabilities response"};
constexpr Operation kGetAvailability{"workersGetAvailability", "Failed to check Workers availability",
                                     "Failed to parse Workers availability response"};
constexpr Operation kGetOauthRedirectUri{"workersGetOauthRedirectUri", "Failed to get OAuth redirect URI",
                                         "Failed to parse OAuth redirect URI response"};
constexpr Operation kGetOauthToken{"workersGetOauthToken", "Failed to get OAuth token",
                                   "Failed to parse get OAuth token response"};
constexpr Operation kGetRunLogs{"workersGetRunLogs", "Failed to get run logs", "Failed to parse get run logs response"};
constexpr Operation kGetSyncStatus{"workersGetSyncStatus", "Failed to get sync status",
                                   "Failed to parse sync status response"};
constexpr Operation kGetUsage{"workersGetUsage", "Failed to get worker usage", "Failed to parse worker usage response"};
constexpr Operation kGetWorker{"workersGetWorker", "Failed to get worker", "Failed to parse get worker response"};
constexpr Operation kGetWorkflowRun{"workersGetWorkflowRun", "Failed to get workflow run",
                                    "Failed to parse workflow run response"};
constexpr Operation kGetWorkflowRunLogs{"workersGetWorkflowRunLogs", "Failed to get workflow run logs",
                                        "Failed to parse workflow run logs response"};
constexpr Operation kListCapabilities{"workersListCapabilities", "Failed to list capabilities",
                                      "Failed to parse list capabilities response"};
constexpr Operation kListDatabases{"workersListDatabases", "Failed to list databases",
                                   "Failed to parse list databases response"};
// What the service's names call functions the messages call tools, as in kDescribeFunction and
// kCallFunction.
constexpr Operation kListFunctions{"workersListFunctions", "Failed to list tools", "Failed to parse tools response"};
constexpr Operation kListRuns{"workersListRunsForWorker", "Failed to list runs", "Failed to parse list runs response"};
constexpr Operation kListSecrets{"workersListSecrets", "Failed to list environment variables",
                                 "Failed to parse list environment variables response"};
constexpr Operation kListWorkers{"workersListWorkers", "Failed to list workers",
                                 "Failed to parse list workers response"};
constexpr Operation kListWorkflowRunAttempts{"workersListWorkflowRunAttempts", "Failed to list workflow run attempts",
                                             "Failed to parse workflow run attempts response"};
constexpr Operation kListWorkflowRuns{"workersListWorkflowRuns", "Failed to list workflow runs",
                                      "Failed to parse list workflow runs response"};
constexpr Operation kPullEnv{"workersPullEnv", "Failed to pull environment variables",
                             "Failed to parse pull env response"};
constexpr Operation kRenameWorker{"workersRenameWorker", "Failed to rename worker",
                                  "Failed to parse rename worker response"};
// A run answers only when the capability has ended: a long wait. Streamed, its head comes when
// the run starts and its lines as it runs; a workflow's run is answered once it has started.
constexpr Operation kRunCapability{"workersRunCapability", "Failed to execute capability",
                                   "Failed to parse execute capability response", true};
// There is no parse message, since call_streaming hands over lines and decodes no record. The
// long-wait flag stays false, unlike in kRunCapability.
constexpr Operation kRunCapabilityStreaming{"workersRunCapability", "Failed to execute capability"};
// Differs from kRunCapability in the long-wait flag alone. Merging the two would put a request
// that is answered early under the waiting rules of a long one.
constexpr Operation kStartWorkflowRun{"workersRunCapability", "Failed to execute capability",
                                      "Failed to parse execute capability response"};
// A dry run answers with the page of the sync once that page has run: a long wait.
constexpr Operation kDryRunSync{"workersRunCapability", "Failed to dry-run sync capability",
                                "Failed to parse dry-run sync response", true};
constexpr Operation kStartOauth{"workersStartOauth", "Failed to start OAuth flow",
                                "Failed to parse start OAuth response"};
constexpr Operation kSyncForceRun{"workersSyncForceRun", "Failed to trigger sync",
                                  "Failed to parse trigger sync response"};
constexpr Operation kSyncStateGet{"workersSyncStateGet", "Failed to get sync state",
                                  "Failed to parse sync state response"};
constexpr Operation kSyncStateReset{"workersSyncStateReset", "Failed to reset sync state",
                                    "Failed to parse sync state reset response"};
// The failure text is empty because it depends on the capability's type:
// start_update_capability_disabled composes it and passes it to start_operation itself.
constexpr Operation kUpdateCapabilityDisabled{"workersUpdateCapabilityDisabled", "",
                                              "Failed to parse update capability response"};
constexpr Operation kUpdateWebhookSyncVerification{"workersUpdateWebhookSyncVerificationEnabled",
                                                   "Unable to update webhook synchronous verification",
                                                   "Failed to parse webhook verification response"};
constexpr Operation kUpdateWorker{"workersUpdateWorker", "Failed to update worker",
                                  "Failed to parse update worker response"};
constexpr Operation kUpsertSecrets{"workersUpsertSecrets", "Failed to set environment variables"};

}  // namespace

// Returns once the request has been started, so a caller can start further requests before it
// waits for this one.
StartedCall<ListWorkersResponse> InternalApiClient::start_list_workers() {
    return start_call<ListWorkersResponse>(*this, kListWorkers, EmptyRequest{});
}

// Where a method and its start_ form come as a pair, the waiting one adds nothing but the wait. A
// change to the request or to its decoding therefore belongs in the start_ form, and both follow.
Result<ListWorkersResponse> InternalApiClient::list_workers() { return start_list_workers().wait(http_); }

StartedCall<GetWorkerResponse> InternalApiClient::start_get_worker(const std::string& worker_id) {
    // WorkerIdRequest is the body of several operations that need no more than a worker. A field
    // added to it would also be sent by delete_worker and pull_env, among others.
    return start_call<GetWorkerResponse>(*this, kGetWorker, WorkerIdRequest{worker_id});
}

Result<GetWorkerResponse> InternalApiClient::get_worker(const std::string& worker_id) {
    return start_get_worker(worker_id).wait(http_);
}

Result<CreateWorkerResponse> InternalApiClient::create_worker(const std::string& name, const std::string& upload_type) {
    // Both arguments are strings and fill the record by position, so swapping them would compile.
    // update_worker and rename_worker build their records in the same way.
    return call<CreateWorkerResponse>(*this, kCreateWorker, CreateWorkerRequest{name, upload_type});
}

Result<UpdateWorkerResponse> InternalApiClient::update_worker(const std::string& worker_id,
                                                              const std::string& upload_type) {
    return call<UpdateWorkerResponse>(*this, kUpdateWorker, UpdateWorkerRequest{worker_id, upload_type});
}

Result<RenameWorkerResponse> InternalApiClient::rename_worker(const std::string& worker_id, const std::string& name) {
    return call<RenameWorkerResponse>(*this, kRenameWorker, RenameWorkerRequest{worker_id, name});
}

Status InternalApiClient::delete_worker(const std::string& worker_id) {
    // Only success or failure comes back; whatever the service writes in the body of a successful
    // answer is not looked at.
    return call_without_answer(*this, kDeleteWorker, WorkerIdRequest{worker_id});
}

Status InternalApiClient::build_worker(const std::string& worker_id, const StreamLineHandler& on_line) {
    // on_line is used while this call is still waiting. The returned Status tells whether the
    // request and its stream came through; what the lines say about the build is left to the
    // handler.
    return call_streaming(*this, kBuildWorker, BuildWorkerRequest{worker_id, true}, on_line, kReadBuildStream);
}

Result<WorkersAvailabilityResponse> InternalApiClient::get_availability() {
    return call<WorkersAvailabilityResponse>(*this, kGetAvailability, EmptyRequest{});
}

Result<GetWorkerUsageResponse> InternalApiClient::get_worker_usage(const std::string& worker_id) {
    return call<GetWorkerUsageResponse>(*this, kGetUsage, WorkerIdRequest{worker_id});
}

Result<DownloadWorkerSourceResponse> InternalApiClient::download_worker_source(const std::string& worker_id) {
    return call<DownloadWorkerSourceResponse>(*this, kDownloadSource, WorkerIdRequest{worker_id});
}

Result<TemplateWorkerResponse> InternalApiClient::create_worker_from_template(const std::string& template_id,
                                                                              const std::string& name) {
    // This body is built by hand instead of from a request record. Its keys are written sorted, so
    // "name" comes before "template" whatever the order of the assignments below.
    JsonBody body{nlohmann::json::object()};
    body.value["template"] = template_id;
    body.value["name"] = name;
    return call<TemplateWorkerResponse>(*this, kCreateWorkerFromTemplate, body);
}

namespace {

// workersListCapabilities, its answer read as `Answer` (a list of capabilities).
template <class Answer>
StartedCall<Answer> start_capability_list(InternalApiClient& client, bool verbose, const std::string& worker_id) {
    // Does not use start_call, because this answer needs more than decode_answer offers: a trace
    // of the body in verbose mode and errors of its own. The flag is captured by value, so the
    // decoder reads nothing from the client when it runs later.
    return StartedCall<Answer>(
        start_operation(client, kListCapabilities, kListCapabilities.failure, WorkerIdRequest{worker_id}),
        [verbose](RpcResponse answer) -> Result<Answer> {
            // A broken body has its own text here, where decode_answer would repeat the
            // operation's failure text. Leaving before the trace also means that no incomplete
            // body is printed.
            if (answer.read_error) {
                return CliError::request_with_hint("Failed to read list capabilities response", std::nullopt,
                                                   http::client_error_cause(*answer.read_error));
            }
            // Traced before decoding, so that a body which does not fit the record is still shown,
            // which is when it is needed most.
            if (verbose) trace_response_body(answer.response.body, trace_content_type(answer.response.headers));
            Result<Answer> decoded = json::deserialize<Answer>(answer.response.body);
            if (!decoded) {
                // Reported as a response_parse error with the parser's message directly as the
                // cause. The extra headline of decode_error_cause is not added for this operation.
                return CliError::response_parse(std::string(kListCapabilities.parse),
                                                make_cause(decoded.error().message(), decoded.error().cause()));
            }
            return decoded;
        });
}

}  // namespace

StartedCall<ListCapabilitiesResponse> InternalApiClient::start_list_capabilities(const std::string& worker_id) {
    // verbose_ is read at this moment; changing it after the start has no effect on a call already
    // under way.
    return start_capability_list<ListCapabilitiesResponse>(*this, verbose_, worker_id);
}

Result<ListCapabilitiesResponse> InternalApiClient::list_capabilities(const std::string& worker_id) {
    return start_list_capabilities(worker_id).wait(http_);
}

Result<SentCapabilityList> InternalApiClient::list_capabilities_as_sent(const std::string& worker_id) {
    // Sends the same request as list_capabilities and shares its trace and its errors. Only the
    // type that the body is decoded into differs, so the two can fail to decode on different
    // bodies.
    return start_capability_list<SentCapabilityList>(*this, verbose_, worker_id).wait(http_);
}

Result<FetchAndSaveCapabilitiesResponse> InternalApiClient::fetch_and_save_capabilities(
    const std::string& worker_id, const std::optional<std::string>& deploy_run_id, bool mark_deployment_complete) {
    // An absent deploy_run_id is passed on as absent, not replaced by an empty string, so the
    // record can tell the two apart.
    return call<FetchAndSaveCapabilitiesResponse>(
        *this, kFetchAndSaveCapabilities,
        FetchAndSaveCapabilitiesRequest{worker_id, deploy_run_id, mark_deployment_complete});
}

StartedCall<UpdateCapabilityDisabledResponse> InternalApiClient::start_update_capability_disabled(
    const std::string& worker_id, const std::string& capability_key, const std::string& capability_type,
    bool disabled) {
    // For the type "sync" this gives "Unable to update sync capability". The type is inserted as
    // the caller spelled it, and the same string goes into the request.
    std::string failure = "Unable to update " + capability_type + " capability";
    return StartedCall<UpdateCapabilityDisabledResponse>(
        start_operation(*this, kUpdateCapabilityDisabled, failure,
                        UpdateCapabilityDisabledRequest{worker_id, capability_key, capability_type, disabled}),
        [](RpcResponse answer) {
            // Names the constant directly, so nothing is captured: the decoder depends neither on
            // the local failure text nor on the arguments, which may be gone when it runs.
            return decode_answer<UpdateCapabilityDisabledResponse>(kUpdateCapabilityDisabled, std::move(answer));
        });
}

Result<UpdateCapabilityDisabledResponse> InternalApiClient::update_capability_disabled(
    const std::string& worker_id, const std::string& capability_key, const std::string& capability_type,
    bool disabled) {
    return start_update_capability_disabled(worker_id, capability_key, capability_type, disabled).wait(http_);
}

Result<UpdateWebhookSyncVerificationEnabledResponse> InternalApiClient::update_webhook_sync_verification_enabled(
    const std::string& worker_id, const std::string& capability_key, bool enabled) {
    // The failure text here does not vary with the capability, so the constant can hold it and the
    // plain call path is enough, unlike for start_update_capability_disabled.
    return call<UpdateWebhookSyncVerificationEnabledResponse>(
        *this, kUpdateWebhookSyncVerification,
        UpdateWebhookSyncVerificationEnabledRequest{worker_id, capability_key, enabled});
}

Result<RunCapabilityResult> InternalApiClient::run_capability(const std::string& worker_id,
                                                              const std::string& capability_key,
                                                              const nlohmann::json& args) {
    // The last field is false here and true in run_capability_streaming. It has to match the way
    // the answer is read: call decodes one record, while call_streaming passes on lines.
    return call<RunCapabilityResult>(*this, kRunCapability,
                                     RunCapabilityRequest{worker_id, capability_key, args, false});
}

Status InternalApiClient::run_capability_streaming(const std::string& worker_id, const std::string& capability_key,
                                                   const nlohmann::json& args, const StreamLineHandler& on_line) {
    // The outcome of the run reaches the caller through on_line alone; this form yields no
    // RunCapabilityResult, and an OK status says only that the request succeeded and the stream
    // was read to its end.
    return call_streaming(*this, kRunCapabilityStreaming, RunCapabilityRequest{worker_id, capability_key, args, true},
                          on_line, kReadExecStream);
}

// Despite its name this waits for the answer and sends the same kind of body as run_capability.
// What differs is kStartWorkflowRun without the long wait: the service answers once the run has
// started, so the result does not mean that the workflow has ended.
Result<RunCapabilityResult> InternalApiClient::start_workflow_run(const std::string& worker_id,
                                                                  const std::string& workflow_key,
                                                                  const nlohmann::json& input) {
    return call<RunCapabilityResult>(*this, kStartWorkflowRun,
                                     RunCapabilityRequest{worker_id, workflow_key, input, false});
}

Result<SyncDryRunResponseWrapper> InternalApiClient::dry_run_sync(const std::string& worker_id,
                                                                  const std::string& capability_key,
                                                                  const nlohmann::json& context) {
    // Calls the same service operation as run_capability, but with its own request and answer
    // records, so the two cannot share one helper call.
    return call<SyncDryRunResponseWrapper>(*this, kDryRunSync,
                                           SyncDryRunRequest{worker_id, capability_key, context, false});
}

StartedCall<ListRunsResponse> InternalApiClient::start_list_runs(const std::string& worker_id, std::uint64_t page_size,
                                                                 const std::optional<std::string>& cursor) {
    // Fetches a single page. Walking the list is the caller's loop, which passes in a cursor for
    // each further page; nullopt means that none is given.
    return start_call<ListRunsResponse>(*this, kListRuns, ListRunsRequest{worker_id, page_size, cursor});
}

Result<ListRunsResponse> InternalApiClient::list_runs(const std::string& worker_id, std::uint64_t page_size,
                                                      const std::optional<std::string>& cursor) {
    return start_list_runs(worker_id, page_size, cursor).wait(http_);
}

StartedCall<GetRunLogsResponse> InternalApiClient::start_get_run_logs(const std::string& worker_id,
                                                                      const std::string& run_id) {
    return start_call<GetRunLogsResponse>(*this, kGetRunLogs, GetRunLogsRequest{worker_id, run_id});
}

Result<GetRunLogsResponse> InternalApiClient::get_run_logs(const std::string& worker_id, const std::string& run_id) {
    return start_get_run_logs(worker_id, run_id).wait(http_);
}

StartedCall<ListSecretsResponse> InternalApiClient::start_list_secrets(const std::string& worker_id) {
    return start_call<ListSecretsResponse>(*this, kListSecrets, WorkerIdRequest{worker_id});
}

Result<ListSecretsResponse> InternalApiClient::list_secrets(const std::string& worker_id) {
    return start_list_secrets(worker_id).wait(http_);
}

Status InternalApiClient::upsert_secrets(const std::string& worker_id, const std::vector<PullEnvEntry>& secrets) {
    // The entries go out together in one request, so there is one Status for the whole vector and
    // no result per entry. A caller that needs to know which entry failed has to send them singly.
    return call_without_answer(*this, kUpsertSecrets, UpsertSecretsRequest{worker_id, secrets});
}

Status InternalApiClient::delete_secret(const std::string& worker_id, const std::string& key) {
    return call_without_answer(*this, kDeleteSecret, DeleteSecretRequest{worker_id, key});
}

Result<PullEnvResponse> InternalApiClient::pull_env(const std::string& worker_id) {
    return call<PullEnvResponse>(*this, kPullEnv, WorkerIdRequest{worker_id});
}

StartedCall<GetSyncStatusResponse> InternalApiClient::start_get_sync_status(const std::string& worker_id) {
    return start_call<GetSyncStatusResponse>(*this, kGetSyncStatus, WorkerIdRequest{worker_id});
}

Result<GetSyncStatusResponse> InternalApiClient::get_sync_status(const std::string& worker_id) {
    return start_get_sync_status(worker_id).wait(http_);
}

Result<SyncStateGetResponse> InternalApiClient::get_sync_state(const std::string& worker_id,
                                                               const std::string& capability_key) {
    // CapabilityKeyRequest serves reading, resetting and force-running a sync alike. The constant
    // alone selects the action, and the compiler does not check that it belongs to the answer
    // type, so change the two together.
    return call<SyncStateGetResponse>(*this, kSyncStateGet, CapabilityKeyRequest{worker_id, capability_key});
}

Result<SyncStateResetResponse> InternalApiClient::reset_sync_state(const std::string& worker_id,
                                                                   const std::string& capability_key) {
    return call<SyncStateResetResponse>(*this, kSyncStateReset, CapabilityKeyRequest{worker_id, capability_key});
}

StartedCall<SyncForceRunResponse> InternalApiClient::start_force_run_sync(const std::string& worker_id,
                                                                          const std::string& capability_key) {
    // Started like a read, but it triggers work on the service: dropping the StartedCall or
    // sending the request again is not the same as repeating a query.
    return start_call<SyncForceRunResponse>(*this, kSyncForceRun, CapabilityKeyRequest{worker_id, capability_key});
}

Result<SyncForceRunResponse> InternalApiClient::force_run_sync(const std::string& worker_id,
                                                               const std::string& capability_key) {
    return start_force_run_sync(worker_id, capability_key).wait(http_);
}

// Here start_ belongs to the operation's own name: this method waits for the answer and returns a
// Result, not a StartedCall.
Result<StartOauthResponse> InternalApiClient::start_oauth(const std::string& worker_id,
                                                          const std::string& oauth_capability_key) {
    return call<StartOauthResponse>(*this, kStartOauth, OauthCapabilityRequest{worker_id, oauth_capability_key});
}

Result<GetOauthRedirectUriResponse> InternalApiClient::get_oauth_redirect_uri() {
    return call<GetOauthRedirectUriResponse>(*this, kGetOauthRedirectUri, EmptyRequest{});
}

StartedCall<GetOauthTokenResponse> InternalApiClient::start_get_oauth_token(const std::string& worker_id,
                                                                            const std::string& oauth_capability_key) {
    // Takes the same record as start_oauth, so the worker and key given there have to be given
    // here again to mean the same capability; the client remembers neither.
    return start_call<GetOauthTokenResponse>(*this, kGetOauthToken,
                                             OauthCapabilityRequest{worker_id, oauth_capability_key});
}

Result<GetOauthTokenResponse> InternalApiClient::get_oauth_token(const std::string& worker_id,
                                                                 const std::string& oauth_capability_key) {
    return start_get_oauth_token(worker_id, oauth_capability_key).wait(http_);
}

Result<ListDatabasesResponse> InternalApiClient::list_databases(const std::string& worker_id) {
    return call<ListDatabasesResponse>(*this, kListDatabases, WorkerIdRequest{worker_id});
}

Result<AttachDatabaseResponse> InternalApiClient::attach_database(const std::string& worker_id,
                                                                  const std::string& database_key,
                                                                  const std::string& collection_id) {
    // Three strings fill the record by position, worker first, then key, then collection. A swap
    // would compile and surface only in the service's answer.
    return call<AttachDatabaseResponse>(*this, kAttachDatabase,
                                        AttachDatabaseRequest{worker_id, database_key, collection_id});
}

Result<DetachDatabaseResponse> InternalApiClient::detach_database(const std::string& worker_id,
                                                                  const std::optional<std::string>& database_key,
                                                                  const std::optional<std::string>& collection_id) {
    // Either selector may be absent and is passed on as given, so which combinations are accepted
    // is decided by the service. Both have the same type, so their order needs care.
    return call<DetachDatabaseResponse>(*this, kDetachDatabase,
                                        DetachDatabaseRequest{worker_id, database_key, collection_id});
}

Result<ListFunctionsResponse> InternalApiClient::list_functions() {
    return call<ListFunctionsResponse>(*this, kListFunctions, EmptyRequest{});
}

Result<DescribeFunctionResponse> InternalApiClient::describe_function(const std::string& function_name) {
    return call<DescribeFunctionResponse>(*this, kDescribeFunction, DescribeFunctionRequest{function_name});
}

Result<CallFunctionResponse> InternalApiClient::call_function(
    const std::string& function_name, const std::map<std::string, nlohmann::json>& function_args) {
    // The map holds one value per argument name, in name order, and a value can be any JSON,
    // nested objects included. The answer comes only after the tool has run, so this call can
    // block for long.
    return call<CallFunctionResponse>(*this, kCallFunction, CallFunctionRequest{function_name, function_args});
}

Result<CreateAppResponse> InternalApiClient::create_app(const std::string& name,
                                                        const std::optional<std::string>& description) {
    return call<CreateAppResponse>(*this, kCreateApp, CreateAppRequest{name, description});
}

Result<CreateAppBuildResponse> InternalApiClient::create_app_build(const std::string& app_id) {
    return call<CreateAppBuildResponse>(*this, kCreateAppBuild, CreateAppBuildRequest{app_id});
}

Status InternalApiClient::complete_app_build(const std::string& app_id, std::uint64_t version,
                                             const StreamLineHandler& on_line) {
    // Streams in the same way as build_worker. The two are told apart by the failure text before
    // the stream begins: "Failed to build app" here, "Failed to build worker" there.
    return call_streaming(*this, kCompleteAppBuild, CompleteAppBuildRequest{app_id, version}, on_line,
                          kReadBuildStream);
}

Status InternalApiClient::install_app_resources(const std::string& worker_id) {
    // Although the operation is named for apps, it is addressed by a worker id, not by the app id
    // that create_app_build takes.
    return call_without_answer(*this, kInstallAppResources, InstallAppResourcesRequest{worker_id});
}

Result<ListWorkflowRunsResponse> InternalApiClient::list_workflow_runs(const std::string& worker_id,
                                                                       const std::optional<std::string>& workflow_key,
                                                                       const std::optional<std::string>& status,
                                                                       std::uint64_t page_size,
                                                                       const std::optional<std::string>& cursor) {
    // workflow_key, status and cursor share one type and are placed by position, with page_size
    // before the cursor. Swapping key and status would compile and filter on the wrong field.
    return call<ListWorkflowRunsResponse>(*this, kListWorkflowRuns,
                                          ListWorkflowRunsRequest{worker_id, workflow_key, status, page_size, cursor});
}

StartedCall<GetWorkflowRunResponse> InternalApiClient::start_get_workflow_run(
    const std::string& worker_id, const std::string& run_id, const std::optional<std::string>& attempt_run_id) {
    // WorkflowRunRequest also carries the log and cancel requests. An absent attempt_run_id is
    // passed on as absent; no attempt is chosen on this side.
    return start_call<GetWorkflowRunResponse>(*this, kGetWorkflowRun,
                                              WorkflowRunRequest{worker_id, run_id, attempt_run_id});
}

Result<GetWorkflowRunResponse> InternalApiClient::get_workflow_run(const std::string& worker_id,
                                                                   const std::string& run_id,
                                                                   const std::optional<std::string>& attempt_run_id) {
    return start_get_workflow_run(worker_id, run_id, attempt_run_id).wait(http_);
}

Result<GetWorkflowRunLogsResponse> InternalApiClient::get_workflow_run_logs(
    const std::string& worker_id, const std::string& run_id, const std::optional<std::string>& attempt_run_id) {
    // Offered in the waiting form only, so a loop over several runs fetches their logs one after
    // another. A started form would follow start_get_workflow_run, with the same record.
    return call<GetWorkflowRunLogsResponse>(*this, kGetWorkflowRunLogs,
                                            WorkflowRunRequest{worker_id, run_id, attempt_run_id});
}

Result<ListWorkflowRunAttemptsResponse> InternalApiClient::list_workflow_run_attempts(
    const std::string& worker_id, const std::string& run_id, std::uint64_t page_size,
    const std::optional<std::string>& cursor) {
    // One page per call, as with list_runs: the caller supplies the cursor for each later page.
    return call<ListWorkflowRunAttemptsResponse>(*this, kListWorkflowRunAttempts,
                                                 ListWorkflowRunAttemptsRequest{worker_id, run_id, page_size, cursor});
}

Result<CancelWorkflowRunResponse> InternalApiClient::cancel_workflow_run(
    const std::string& worker_id, const std::string& run_id, const std::optional<std::string>& attempt_run_id) {
    // The answer is decoded, unlike that of delete_worker. An error from here can therefore also
    // mean that the service answered with success but its body broke off or did not fit the
    // record, so it does not prove that the run goes on.
    return call<CancelWorkflowRunResponse>(*this, kCancelWorkflowRun,
                                           WorkflowRunRequest{worker_id, run_id, attempt_run_id});
}

}  // namespace vlx
