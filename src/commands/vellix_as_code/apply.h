// `vlx vellix-as-code apply`: get a project's intents, bind them to the
// workspace, submit them with the resources of earlier runs, wait for the
// service's task and record the result in the local state.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/vellix_as_code/args.h"
#include "commands/vellix_as_code/raw_state.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"
#include "json/raw_value.h"
#include "public_api/client.h"

namespace vlx::vellix_as_code {

Status run_apply(const ApplyArgs& args, const CommandContext& ctx);

// A request of the as-code API: the client's settings plus the beta header.
PublicApiRequest api_request(const PublicApiClient& client, std::string method, std::string_view path,
                             std::optional<nlohmann::json> body);

// {"createdRecordCounts", "resourceIdToResourcePointers", "stateFile"}, as compact text.
Result<std::string> run_result_json(const RawState& state, const json::RawMap<std::uint64_t>& counts,
                                    const std::filesystem::path& state_file);

// "<name> (<id>)" for a workspace the user signed in to, else the ID.
std::string workspace_display(Environment environment, std::string_view workspace_id);

// The canonical absolute path of SCRIPT, or SCRIPT as typed when it cannot be resolved.
std::string script_display_path(const std::filesystem::path& script);

// "no new records", or "<n> <kind>" for each kind in key order, joined with ", ".
std::string created_counts_summary(const json::RawMap<std::uint64_t>& counts);

}  // namespace vlx::vellix_as_code
