// `vlx doctor`: a fixed list of checks of this installation (version,
// configuration files, environment, workspace, token, access to both APIs,
// pending login), printed as one report on standard error. It always
// succeeds: problems are warnings with a hint, never repaired.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/context.h"
#include "commands/diagnostics/args.h"
#include "config/environment.h"
#include "config/workspaces.h"
#include "error.h"
#include "output.h"

namespace vlx::diagnostics {

enum class CheckStatus : std::uint8_t { Pass, Warning };

struct DoctorCheck {
    std::string name;
    CheckStatus status = CheckStatus::Pass;
    HumanText detail;
    std::optional<HumanText> hint;
};

// Where the doctor's token came from: VELLIX_API_TOKEN, or the saved token of
// a workspace.
struct TokenSource {
    enum class Kind : std::uint8_t { Env, Saved } kind = Kind::Env;
    std::string workspace_id;  // Saved only
};

struct DoctorToken {
    std::string token;
    TokenSource source;
};

// "<name> (<id>)" when the cache names the workspace for the environment, else the ID.
std::string workspace_label(const std::optional<WorkspacesCache>& cache, Environment environment,
                            std::string_view workspace_id);
std::string describe_token_source(const TokenSource& source, const std::optional<WorkspacesCache>& cache,
                                  Environment environment);
// VELLIX_API_TOKEN when set, else the saved token of the workspace, else none.
Result<std::optional<DoctorToken>> resolve_doctor_token(const std::optional<std::string>& workspace_id);
// Appends the "Token structure" warning when the token's embedded space ID
// does not match the workspace (dev and stg only).
void check_token_structure(std::vector<DoctorCheck>& checks, Environment environment, std::string_view token,
                           const std::optional<std::string>& workspace_id, const std::optional<WorkspacesCache>& cache);

// The report as written, with its escape sequences.
HumanText doctor_report_text(const std::vector<DoctorCheck>& checks);
void print_doctor_report(const std::vector<DoctorCheck>& checks);

// Runs every check and prints the report; always succeeds.
Status run_doctor(const DoctorArgs& args, const CommandContext& ctx);

}  // namespace vlx::diagnostics
