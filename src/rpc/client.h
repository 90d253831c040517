// The client of the service's internal RPC API: one POST of a JSON body per operation to
// "<base URL>/api/v3/<operation>" with the workspace token as bearer credential, and the one
// mapping of failed answers to CliError that every operation shares.
//
//     VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());   // the command context's factory
//     Result<ListWorkersResponse> workers = client.list_workers();
//
// Every operation begins its error messages with its own failure text ("Failed to list
// workers"); an answer that does not decode gives its parse message ("Failed to parse list
// workers response") with the reader's error as cause, and one that did not arrive whole gives
// the failure text with the transfer's failure (a broken build or exec stream "Failed to read
// build stream" or "Failed to read exec stream", the capability list "Failed to read list
// capabilities response"). Requests are sent once, never retried, and keep the request policy
// (http/request_policy.h): an operation names its kind (a capability run or a tool call waits
// long), a streamed answer has no whole-exchange limit. The records an operation takes and yields
// are declared in src/records/; include their headers where the operation is called.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "error.h"
#include "http/http_client.h"

namespace vlx {

struct Capability;

// Answer records (worker, app, workflow and tool records).
struct AttachDatabaseResponse;
struct CallFunctionResponse;
struct CancelWorkflowRunResponse;
struct CreateAppBuildResponse;
struct CreateAppResponse;
struct CreateWorkerResponse;
struct DescribeFunctionResponse;
struct DetachDatabaseResponse;
struct DownloadWorkerSourceResponse;
struct FetchAndSaveCapabilitiesResponse;
struct GetOauthRedirectUriResponse;
struct GetOauthTokenResponse;
struct GetRunLogsResponse;
struct GetSyncStatusResponse;
struct GetWorkerResponse;
struct GetWorkerUsageResponse;
struct GetWorkflowRunLogsResponse;
struct GetWorkflowRunResponse;
struct ListCapabilitiesResponse;
struct SentCapabilityList;
struct ListDatabasesResponse;
struct ListFunctionsResponse;
struct ListRunsResponse;
struct ListSecretsResponse;
struct ListWorkersResponse;
struct ListWorkflowRunAttemptsResponse;
struct ListWorkflowRunsResponse;
struct PullEnvEntry;
struct PullEnvResponse;
struct RenameWorkerResponse;
struct RunCapabilityResult;
struct StartOauthResponse;
struct SyncDryRunResponseWrapper;
struct SyncForceRunResponse;
struct SyncStateGetResponse;
struct SyncStateResetResponse;
struct TemplateWorkerResponse;
struct UpdateCapabilityDisabledResponse;
struct UpdateWebhookSyncVerificationEnabledResponse;
struct UpdateWorkerResponse;
struct WorkersAvailabilityResponse;

// Receives the lines of a streamed answer (build and exec streams) as they arrive: each line
// without its line feed, as UTF-8 text (invalid bytes replaced). An error stops the stream and
// becomes the operation's result unchanged.
using StreamLineHandler = std::function<Status(std::string_view line)>;

// A 2xx answer of send_rpc_request.
struct RpcResponse {
    // Status, headers and, unless it went to a stream handler, the whole body.
    http::Response response;
    // Set when the transfer failed after the head had arrived: the body is incomplete.
    std::optional<CliError> read_error;
};

class InternalApiClient;

// What a started request keeps until its transfer has finished (see StartedRpcRequest).
struct RpcExchange;

// A request started on the client's event loop (HttpClient::start, wait and take_finished):
// `finish` turns the transfer's result into the answer with the same mapping as
// send_rpc_request. A request that failed before it could be sent has no transfer; `finish`
// then gives that failure whatever it is passed.
class StartedRpcRequest {
public:
    std::optional<http::HttpClient::TransferId> transfer() const { return transfer_; }
    Result<RpcResponse> finish(Result<http::Response> sent);
    // A request that failed before it was sent.
    static StartedRpcRequest failed(CliError error) {
        StartedRpcRequest started;
        started.early_ = std::move(error);
        return started;
    }

private:
    friend StartedRpcRequest start_rpc_request(http::Request request, InternalApiClient& client,
                                               std::string_view failure_text, const StreamLineHandler* on_line);
    std::shared_ptr<RpcExchange> exchange_;
    std::optional<http::HttpClient::TransferId> transfer_;
    std::optional<CliError> early_;
};

// An operation started on the client's event loop; `finish` gives its decoded answer or its
// error, exactly as the blocking operation would.
template <class Answer>
class StartedCall {
public:
    using Decode = std::function<Result<Answer>(RpcResponse)>;
    StartedCall(StartedRpcRequest request, Decode decode) : request_(std::move(request)), decode_(std::move(decode)) {}

    std::optional<http::HttpClient::TransferId> transfer() const { return request_.transfer(); }
    Result<Answer> finish(Result<http::Response> sent) {
        Result<RpcResponse> answer = request_.finish(std::move(sent));
        if (!answer) return std::move(answer).error();
        return decode_(std::move(answer).value());
    }
    // Drives `http` until the answer is there.
    Result<Answer> wait(http::HttpClient& http) {
        if (auto id = transfer()) return finish(http.finish(*id));
        return finish(CliError::request("error sending request", nullptr));
    }

private:
    StartedRpcRequest request_;
    Decode decode_;
};

class InternalApiClient {
public:
    // Keeps the base URL (used unchanged: no slash added or removed) and the token; its
    // requests go through `http` (a command's: CommandContext::rpc) and keep the request policy.
    InternalApiClient(std::string base_url, std::string token, bool verbose, bool unsafe_verbose,
                      http::HttpClient http);

    // A POST of base URL + `path` ("/api/v3/<operation>") carrying "Authorization: Bearer <token>",
    // of the kind Whole until the operation names another.
    http::Request post(std::string_view path) const;

    const std::string& base_url() const { return base_url_; }
    bool verbose() const { return verbose_; }
    bool unsafe_verbose() const { return unsafe_verbose_; }
    http::HttpClient& http() { return http_; }

    // --- Operations (operation name in the comment; the body's keys in their order) --------
    //
    // The start_ forms start the same operation on the event loop of http() and answer when
    // their transfer has finished (see StartedCall).

    StartedCall<ListWorkersResponse> start_list_workers();
    StartedCall<GetWorkerResponse> start_get_worker(const std::string& worker_id);
    StartedCall<ListCapabilitiesResponse> start_list_capabilities(const std::string& worker_id);
    StartedCall<GetSyncStatusResponse> start_get_sync_status(const std::string& worker_id);
    StartedCall<ListRunsResponse> start_list_runs(const std::string& worker_id, std::uint64_t page_size,
                                                  const std::optional<std::string>& cursor);
    StartedCall<ListSecretsResponse> start_list_secrets(const std::string& worker_id);
    StartedCall<GetRunLogsResponse> start_get_run_logs(const std::string& worker_id, const std::string& run_id);
    StartedCall<GetOauthTokenResponse> start_get_oauth_token(const std::string& worker_id,
                                                             const std::string& oauth_capability_key);
    StartedCall<SyncForceRunResponse> start_force_run_sync(const std::string& worker_id,
                                                           const std::string& capability_key);
    StartedCall<GetWorkflowRunResponse> start_get_workflow_run(const std::string& worker_id, const std::string& run_id,
                                                               const std::optional<std::string>& attempt_run_id);
    StartedCall<UpdateCapabilityDisabledResponse> start_update_capability_disabled(const std::string& worker_id,
                                                                                   const std::string& capability_key,
                                                                                   const std::string& capability_type,
                                                                                   bool disabled);

    // workersListWorkers: {}
    Result<ListWorkersResponse> list_workers();
    // workersGetWorker: workerId
    Result<GetWorkerResponse> get_worker(const std::string& worker_id);
    // workersCreateWorker: name, uploadType ("source" or "bundle")
    Result<CreateWorkerResponse> create_worker(const std::string& name, const std::string& upload_type);
    // workersUpdateWorker: workerId, uploadType
    Result<UpdateWorkerResponse> update_worker(const std::string& worker_id, const std::string& upload_type);
    // workersRenameWorker: workerId, name
    Result<RenameWorkerResponse> rename_worker(const std::string& worker_id, const std::string& name);
    // workersDeleteWorker: workerId
    Status delete_worker(const std::string& worker_id);
    // workersBuildWorker: workerId, stream (true); the BuildStreamLine lines go to `on_line`.
    Status build_worker(const std::string& worker_id, const StreamLineHandler& on_line);
    // workersGetAvailability: {}
    Result<WorkersAvailabilityResponse> get_availability();
    // workersGetUsage: workerId
    Result<GetWorkerUsageResponse> get_worker_usage(const std::string& worker_id);
    // workersDownloadSource: workerId
    Result<DownloadWorkerSourceResponse> download_worker_source(const std::string& worker_id);
    // workersCreateWorkerFromTemplate: name, template
    Result<TemplateWorkerResponse> create_worker_from_template(const std::string& template_id, const std::string& name);

    // workersListCapabilities: workerId. The answer body is traced with --verbose.
    Result<ListCapabilitiesResponse> list_capabilities(const std::string& worker_id);
    // The same, each capability kept as the text it came as (read again in full when it is used).
    Result<SentCapabilityList> list_capabilities_as_sent(const std::string& worker_id);
    // workersFetchAndSaveCapabilities: workerId, deployRunId (optional), markDeploymentComplete
    Result<FetchAndSaveCapabilitiesResponse> fetch_and_save_capabilities(
        const std::string& worker_id, const std::optional<std::string>& deploy_run_id, bool mark_deployment_complete);
    // workersUpdateCapabilityDisabled: workerId, capabilityKey, capabilityType, disabled.
    // Failure text "Unable to update <capabilityType> capability".
    Result<UpdateCapabilityDisabledResponse> update_capability_disabled(const std::string& worker_id,
                                                                        const std::string& capability_key,
                                                                        const std::string& capability_type,
                                                                        bool disabled);
    // workersUpdateWebhookSyncVerificationEnabled: workerId, capabilityKey, enabled
    Result<UpdateWebhookSyncVerificationEnabledResponse> update_webhook_sync_verification_enabled(
        const std::string& worker_id, const std::string& capability_key, bool enabled);

    // workersRunCapability: workerId, capabilityKey, args, stream (false); answered once the run
    // has ended (a long wait).
    Result<RunCapabilityResult> run_capability(const std::string& worker_id, const std::string& capability_key,
                                               const nlohmann::json& args);
    // workersRunCapability: workerId, capabilityKey, args, stream (true); the ExecStreamLine
    // lines go to `on_line`.
    Status run_capability_streaming(const std::string& worker_id, const std::string& capability_key,
                                    const nlohmann::json& args, const StreamLineHandler& on_line);
    // workersRunCapability for a workflow: workerId, capabilityKey (the workflow key), args (its
    // input), stream (false); answered with the run once it has started, so not a long wait. The
    // texts of run_capability.
    Result<RunCapabilityResult> start_workflow_run(const std::string& worker_id, const std::string& workflow_key,
                                                   const nlohmann::json& input);
    // workersRunCapability: workerId, capabilityKey, context, stream (false)
    Result<SyncDryRunResponseWrapper> dry_run_sync(const std::string& worker_id, const std::string& capability_key,
                                                   const nlohmann::json& context);

    // workersListRunsForWorker: workerId, pageSize, cursor (optional)
    Result<ListRunsResponse> list_runs(const std::string& worker_id, std::uint64_t page_size,
                                       const std::optional<std::string>& cursor);
    // workersGetRunLogs: workerId, runId
    Result<GetRunLogsResponse> get_run_logs(const std::string& worker_id, const std::string& run_id);

    // workersListSecrets: workerId
    Result<ListSecretsResponse> list_secrets(const std::string& worker_id);
    // workersUpsertSecrets: workerId, secrets [{key, value}] in the given order
    Status upsert_secrets(const std::string& worker_id, const std::vector<PullEnvEntry>& secrets);
    // workersDeleteSecret: workerId, key
    Status delete_secret(const std::string& worker_id, const std::string& key);
    // workersPullEnv: workerId
    Result<PullEnvResponse> pull_env(const std::string& worker_id);

    // workersGetSyncStatus: workerId
    Result<GetSyncStatusResponse> get_sync_status(const std::string& worker_id);
    // workersSyncStateGet: workerId, capabilityKey
    Result<SyncStateGetResponse> get_sync_state(const std::string& worker_id, const std::string& capability_key);
    // workersSyncStateReset: workerId, capabilityKey
    Result<SyncStateResetResponse> reset_sync_state(const std::string& worker_id, const std::string& capability_key);
    // workersSyncForceRun: workerId, capabilityKey
    Result<SyncForceRunResponse> force_run_sync(const std::string& worker_id, const std::string& capability_key);

    // workersStartOauth: workerId, oauthCapabilityKey
    Result<StartOauthResponse> start_oauth(const std::string& worker_id, const std::string& oauth_capability_key);
    // workersGetOauthRedirectUri: {}
    Result<GetOauthRedirectUriResponse> get_oauth_redirect_uri();
    // workersGetOauthToken: workerId, oauthCapabilityKey
    Result<GetOauthTokenResponse> get_oauth_token(const std::string& worker_id,
                                                  const std::string& oauth_capability_key);

    // workersListDatabases: workerId
    Result<ListDatabasesResponse> list_databases(const std::string& worker_id);
    // workersAttachDatabase: workerId, databaseKey, collectionId
    Result<AttachDatabaseResponse> attach_database(const std::string& worker_id, const std::string& database_key,
                                                   const std::string& collection_id);
    // workersDetachDatabase: workerId, databaseKey (optional), collectionId (optional)
    Result<DetachDatabaseResponse> detach_database(const std::string& worker_id,
                                                   const std::optional<std::string>& database_key,
                                                   const std::optional<std::string>& collection_id);

    // workersListFunctions: {}
    Result<ListFunctionsResponse> list_functions();
    // workersDescribeFunction: functionName
    Result<DescribeFunctionResponse> describe_function(const std::string& function_name);
    // workersCallFunction: functionName, functionArgs (an object, members sorted by key)
    Result<CallFunctionResponse> call_function(const std::string& function_name,
                                               const std::map<std::string, nlohmann::json>& function_args);

    // appsCreateApp: name, description (optional)
    Result<CreateAppResponse> create_app(const std::string& name, const std::optional<std::string>& description);
    // appsCreateBuild: appId
    Result<CreateAppBuildResponse> create_app_build(const std::string& app_id);
    // appsCompleteBuild: appId, version; the BuildStreamLine lines go to `on_line`.
    Status complete_app_build(const std::string& app_id, std::uint64_t version, const StreamLineHandler& on_line);
    // appsInstallAppResources: workerId
    Status install_app_resources(const std::string& worker_id);

    // workersListWorkflowRuns: workerId, workflowKey (optional), status (optional), pageSize, cursor (optional)
    Result<ListWorkflowRunsResponse> list_workflow_runs(const std::string& worker_id,
                                                        const std::optional<std::string>& workflow_key,
                                                        const std::optional<std::string>& status,
                                                        std::uint64_t page_size,
                                                        const std::optional<std::string>& cursor);
    // workersGetWorkflowRun: workerId, runId, attemptRunId (optional)
    Result<GetWorkflowRunResponse> get_workflow_run(const std::string& worker_id, const std::string& run_id,
                                                    const std::optional<std::string>& attempt_run_id);
    // workersGetWorkflowRunLogs: workerId, runId, attemptRunId (optional)
    Result<GetWorkflowRunLogsResponse> get_workflow_run_logs(const std::string& worker_id, const std::string& run_id,
                                                             const std::optional<std::string>& attempt_run_id);
    // workersListWorkflowRunAttempts: workerId, runId, pageSize, cursor (optional)
    Result<ListWorkflowRunAttemptsResponse> list_workflow_run_attempts(const std::string& worker_id,
                                                                       const std::string& run_id,
                                                                       std::uint64_t page_size,
                                                                       const std::optional<std::string>& cursor);
    // workersCancelWorkflowRun: workerId, runId, attemptRunId (optional)
    Result<CancelWorkflowRunResponse> cancel_workflow_run(const std::string& worker_id, const std::string& run_id,
                                                          const std::optional<std::string>& attempt_run_id);

private:
    std::string base_url_;
    std::string token_;
    http::HttpClient http_;
    bool verbose_ = false;
    bool unsafe_verbose_ = false;
};

// Sends one request of `client`, traces it with --verbose and maps every failure to a CliError
// whose message begins with `failure_text`. A 2xx answer is returned with its body read whole,
// or, with `on_line`, with its body handed to `on_line` line by line.
Result<RpcResponse> send_rpc_request(http::Request request, InternalApiClient& client, std::string_view failure_text,
                                     const StreamLineHandler* on_line = nullptr);
// The same request started on the client's event loop.
StartedRpcRequest start_rpc_request(http::Request request, InternalApiClient& client, std::string_view failure_text,
                                    const StreamLineHandler* on_line = nullptr);

// The refusal of a token without the right to manage workers (status 403).
CliError workers_permission_error(std::string_view failure_text, std::uint16_t status);

// The error of a non-2xx answer other than 401, from its body text (service error body,
// HTML page, plain text or nothing).
CliError rpc_status_error(std::string_view failure_text, std::uint16_t status, std::string_view body);

// Fills the empty URL lists of webhook capabilities from their unique webhook IDs:
// "<base>/webhooks/worker/<workspace>/<worker>/<unique ID>/<capability key>". Without a base
// URL nothing changes; trailing slashes of the base are dropped.
void fill_webhook_urls(Capability& capability, const std::optional<std::string>& webhook_base_url,
                       std::string_view workspace_id, std::string_view worker_id);
void fill_webhook_urls(std::vector<Capability>& capabilities, const std::optional<std::string>& webhook_base_url,
                       std::string_view workspace_id, std::string_view worker_id);

}  // namespace vlx
