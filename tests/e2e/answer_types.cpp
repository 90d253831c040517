/*
 * Maps internal API operations to the record types their answers are parsed into, so that a table
 * of commands can be given answer types in bulk. The lookups chain: with_answer_types takes a
 * command's type from the caller's overrides or hands its route to route_answer, which strips the
 * method and path prefix and asks operation_answer for the rest. An unknown operation or a foreign
 * route comes out as a null pointer, so callers must test an AnswerType before calling it.
 */
#include "e2e/answer_types.h"

#include <map>

#include "json/json.h"
#include "records/apps.h"
#include "records/availability.h"
#include "records/capabilities.h"
#include "records/databases.h"
#include "records/exec_stream.h"
#include "records/login.h"
#include "records/oauth.h"
#include "records/runs.h"
#include "records/secrets.h"
#include "records/syncs.h"
#include "records/tools.h"
#include "records/uploads.h"
#include "records/usage.h"
#include "records/workers.h"
#include "records/workflow_runs.h"

namespace vlx::test {

AnswerType operation_answer(const std::string& operation) {
    // Built once, on the first call, and shared by later ones. The values are addresses of
    // json::ops instantiations, so filling the map calls none of them. Keys must be unique: a
    // repeated one compiles, but only one of its entries is kept.
    static const std::map<std::string, AnswerType> all = {
        {"workersCliLoginInit", &json::ops<LoginInitResponse>},
        {"workersCliLoginRedeem", &json::ops<LoginRedeemResponse>},
        {"workersListWorkers", &json::ops<ListWorkersResponse>},
        {"workersGetWorker", &json::ops<GetWorkerResponse>},
        {"workersCreateWorker", &json::ops<CreateWorkerResponse>},
        {"workersUpdateWorker", &json::ops<UpdateWorkerResponse>},
        {"workersRenameWorker", &json::ops<RenameWorkerResponse>},
        {"workersGetAvailability", &json::ops<WorkersAvailabilityResponse>},
        {"workersGetUsage", &json::ops<GetWorkerUsageResponse>},
        {"workersDownloadSource", &json::ops<DownloadWorkerSourceResponse>},
        {"workersCreateWorkerFromTemplate", &json::ops<TemplateWorkerResponse>},
        {"workersFetchAndSaveCapabilities", &json::ops<FetchAndSaveCapabilitiesResponse>},
        {"workersUpdateCapabilityDisabled", &json::ops<UpdateCapabilityDisabledResponse>},
        {"workersUpdateWebhookSyncVerificationEnabled", &json::ops<UpdateWebhookSyncVerificationEnabledResponse>},
        {"workersListRunsForWorker", &json::ops<ListRunsResponse>},
        {"workersGetRunLogs", &json::ops<GetRunLogsResponse>},
        {"workersListSecrets", &json::ops<ListSecretsResponse>},
        {"workersPullEnv", &json::ops<PullEnvResponse>},
        {"workersGetSyncStatus", &json::ops<GetSyncStatusResponse>},
        {"workersSyncStateGet", &json::ops<SyncStateGetResponse>},
        {"workersSyncStateReset", &json::ops<SyncStateResetResponse>},
        {"workersSyncForceRun", &json::ops<SyncForceRunResponse>},
        {"workersStartOauth", &json::ops<StartOauthResponse>},
        {"workersGetOauthRedirectUri", &json::ops<GetOauthRedirectUriResponse>},
        {"workersGetOauthToken", &json::ops<GetOauthTokenResponse>},
        {"workersListDatabases", &json::ops<ListDatabasesResponse>},
        {"workersAttachDatabase", &json::ops<AttachDatabaseResponse>},
        {"workersDetachDatabase", &json::ops<DetachDatabaseResponse>},
        {"workersListFunctions", &json::ops<ListFunctionsResponse>},
        {"workersDescribeFunction", &json::ops<DescribeFunctionResponse>},
        {"workersCallFunction", &json::ops<CallFunctionResponse>},
        {"appsCreateApp", &json::ops<CreateAppResponse>},
        {"appsCreateBuild", &json::ops<CreateAppBuildResponse>},
        {"workersListWorkflowRuns", &json::ops<ListWorkflowRunsResponse>},
        {"workersGetWorkflowRun", &json::ops<GetWorkflowRunResponse>},
        {"workersGetWorkflowRunLogs", &json::ops<GetWorkflowRunLogsResponse>},
        {"workersListWorkflowRunAttempts", &json::ops<ListWorkflowRunAttemptsResponse>},
        {"workersCancelWorkflowRun", &json::ops<CancelWorkflowRunResponse>},
    };
    const auto found = all.find(operation);
    return found == all.end() ? nullptr : found->second;
}

AnswerType route_answer(const std::string& route) {
    const std::string prefix = "POST /api/v3/";
    // The match is exact, including the method and the single space. "POST
    // /api/v3/workersListWorkers" loses its 13-character prefix and is looked up as
    // "workersListWorkers", while a GET route gives null without a lookup.
    return route.starts_with(prefix) ? operation_answer(route.substr(prefix.size())) : nullptr;
}

// Works on its by-value copy of the table, so a caller that passes an lvalue keeps its own map
// unchanged. Keys in `own` that match no command are ignored.
std::map<std::string, ShapedCommand> with_answer_types(std::map<std::string, ShapedCommand> commands,
                                                       const std::map<std::string, AnswerType>& own) {
    for (auto& [key, command] : commands) {
        const auto found = own.find(key);
        // Overwrites whatever answer the command already had, even with null. Presence in `own`
        // decides, not the value: a null entry there stays null and the route is not consulted.
        command.answer = found != own.end() ? found->second : route_answer(command.shaped);
    }
    return commands;
}

}  // namespace vlx::test
