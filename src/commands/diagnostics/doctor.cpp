/*
 * Gathers the state a command would run with into a list of named results, then prints that list
 * as one aligned report. run_doctor drives it, and each step feeds the next: the workspace cache
 * supplies names for later rows, the resolved workspace selects the saved token, and the token is
 * used for the two access requests. Helpers turn failures into warnings, so a broken step adds a
 * row and the run goes on. Rows appear in the order they are appended.
 */
#include "commands/diagnostics/doctor.h"

#include <algorithm>
#include <optional>

#include "build_config.h"
#include "commands/context.h"
#include "commands/diagnostics/debug.h"
#include "commands/shared/release/update_notice.h"
#include "config/global_config.h"
#include "config/paths.h"
#include "config/pending_login.h"
#include "config/resolution.h"
#include "config/token_store.h"
#include "config/workers_local_config.h"
#include "http/http_client.h"
#include "output.h"
#include "public_api/client.h"
#include "public_api/openapi_cache.h"
#include "records/workers.h"
#include "rpc/client.h"
#include "util/display_text.h"
#include "util/env.h"

namespace vlx::diagnostics {

namespace {

constexpr std::string_view kLoginHint = "run `vlx login` to authenticate";
constexpr std::string_view kReloginHint = "run `vlx login` to re-authenticate";
constexpr std::string_view kCurrent = VLX_VERSION;

DoctorCheck pass(std::string name, HumanText detail) {
    return DoctorCheck{std::move(name), CheckStatus::Pass, std::move(detail), std::nullopt};
}

DoctorCheck warning(std::string name, HumanText detail, std::optional<HumanText> hint = std::nullopt) {
    return DoctorCheck{std::move(name), CheckStatus::Warning, std::move(detail), std::move(hint)};
}

// Keeps the error's own hint, so advice written where the error arose reaches the report. The
// prefix says which item failed, as in "config.json: " followed by the message.
DoctorCheck from_error(std::string name, const CliError& error, std::string_view prefix = {}) {
    return warning(std::move(name), std::string(prefix) + error.message(), error.hint());
}

// A login in progress, when there is one. The configuration lock is never waited for: the record
// is read without it (it is only ever replaced whole), and the lock is tried once only to name a
// lock file that no login could use, with the reason. A record that cannot be read is no login.
std::optional<DoctorCheck> pending_login_check() {
    auto lock = try_lock_config_files();
    auto pending = PendingLogin::peek();
    std::string detail;
    if (pending && *pending) {
        detail = PendingLogin::is_stale(**pending) ? "stale login session found" : "login session in progress";
    }
    // A lock error takes the row but keeps what the record showed: a stale record gives "stale
    // login session found; " and then the lock's message. With no record the prefix is empty.
    if (!lock) return from_error("Pending login", lock.error(), detail.empty() ? "" : detail + "; ");
    if (detail.empty()) return std::nullopt;
    return warning("Pending login", detail);
}

// The order of the tests matters. A failed lookup ends the check first, as there is nothing to
// compare with; a pre-release build is then reported as such before versions are compared, so it
// gets no upgrade hint. What remains is a stable build, and it passes unless the published version
// is newer.
DoctorCheck version_check(const CommandContext& ctx) {
    std::string current = "v" + std::string(kCurrent);
    auto latest = shared::release::fetch_checked_latest_version(ctx);
    if (!latest) return warning("CLI version", current + " (could not check for updates)");
    if (shared::release::is_prerelease_version(kCurrent)) {
        return warning("CLI version", current + " (pre-release build, latest stable: v" + *latest + ")");
    }
    if (shared::release::is_newer_version(*latest, kCurrent)) {
        return warning("CLI version", current + " (v" + *latest + " available)", "run `vlx update` to upgrade");
    }
    return pass("CLI version", current + " (latest)");
}

// GlobalDefault leaves the switch for the shared return at the end. With no default label, a
// compiler that warns about unhandled enumerators can point here when a source is added.
std::string_view source_name(WorkspaceSource source) {
    switch (source) {
        case WorkspaceSource::Env: return "VELLIX_WORKSPACE_ID";
        case WorkspaceSource::WorkersConfig: return "workers.json";
        case WorkspaceSource::GlobalDefault: break;
    }
    return "config default";
}

// "Workers access" and "Public API access" with one and the same outcome.
void append_access_pair(std::vector<DoctorCheck>& checks, const std::string& detail,
                        const std::optional<std::string>& hint) {
    checks.push_back(warning("Workers access", detail, hint));
    checks.push_back(warning("Public API access", detail, hint));
}

// The checks' requests keep the request policy of every command, but are never traced: the report
// is the doctor's whole output.
CommandContext untraced(const CommandContext& ctx) {
    // Only these two members are carried over and the rest keep their defaults, which is what
    // leaves the verbose flags behind. A context member that requests come to depend on has to be
    // copied here as well.
    CommandContext quiet;
    quiet.environment = ctx.environment;
    quiet.make_http = ctx.make_http;
    return quiet;
}

// The list is fetched only to see whether the request succeeds; its content is dropped. An
// authentication error or an API status from 400 to 499 becomes the short "no Workers access", so
// 403 is folded into it, while 500 or an error without a status keeps its own message and hint.
DoctorCheck workers_access(const CommandContext& ctx, const std::string& base_url, const std::string& token) {
    auto client = untraced(ctx).rpc(base_url, token);
    if (!client) return from_error("Workers access", client.error());
    auto listed = client->list_workers();
    if (listed) return pass("Workers access", "Workers API authenticated successfully");
    const CliError& error = listed.error();
    auto status = error.status();
    if (error.kind() == CliError::Kind::Auth ||
        (error.kind() == CliError::Kind::Api && status && *status >= 400 && *status <= 499)) {
        return warning("Workers access", "no Workers access");
    }
    return from_error("Workers access", error);
}

// Asks for the current user as proof that the token works and ignores the answer. Unlike the
// Workers check, each failure is shown with its own message, whatever its status.
DoctorCheck public_api_access(const CommandContext& ctx, const std::string& token) {
    auto api = untraced(ctx).public_api_with_token(token, env_setting("VELLIX_API_VERSION"));
    if (!api) return from_error("Public API access", api.error());
    auto user = fetch_current_user(api->client);
    if (!user) return from_error("Public API access", user.error());
    return pass("Public API access", "Public API authenticated successfully");
}

}  // namespace

// Each lookup may miss (no cache, no such environment, no such workspace, an empty name), and each
// miss falls through to the bare ID. Callers can therefore pass an empty cache after a failed load
// and still get a usable label.
std::string workspace_label(const std::optional<WorkspacesCache>& cache, Environment environment,
                            std::string_view workspace_id) {
    if (cache) {
        auto env = cache->environments.find(std::string(environment.as_str()));
        if (env != cache->environments.end()) {
            auto entry = env->second.find(std::string(workspace_id));
            if (entry != env->second.end() && !entry->second.name.empty()) {
                return entry->second.name + " (" + entry->second.id + ")";
            }
        }
    }
    return std::string(workspace_id);
}

std::string describe_token_source(const TokenSource& source, const std::optional<WorkspacesCache>& cache,
                                  Environment environment) {
    if (source.kind == TokenSource::Kind::Env) return "VELLIX_API_TOKEN";
    return "saved credentials for " + workspace_label(cache, environment, source.workspace_id);
}

// The environment variable is tried before the workspace is looked at, so a token can be found
// even when no workspace was resolved. An empty optional means that no token exists; an error
// means that a source could not be read, and run_doctor reports the two differently.
Result<std::optional<DoctorToken>> resolve_doctor_token(const std::optional<std::string>& workspace_id) {
    VLX_TRY_ASSIGN(auto from_env, env_api_token());
    if (from_env) return std::optional<DoctorToken>(DoctorToken{*from_env, TokenSource{TokenSource::Kind::Env, {}}});
    if (!workspace_id) return std::optional<DoctorToken>();
    VLX_TRY_ASSIGN(auto saved, load_token(*workspace_id));
    if (!saved) return std::optional<DoctorToken>();
    return std::optional<DoctorToken>(DoctorToken{*saved, TokenSource{TokenSource::Kind::Saved, *workspace_id}});
}

// Adds at most one row, and none when the IDs agree. "N/A" is the marker decode_token_ids uses for
// a missing part: without a token ID the token counts as malformed, but a missing space ID alone
// is passed over, since there is nothing to compare.
void check_token_structure(std::vector<DoctorCheck>& checks, Environment environment, std::string_view token,
                           const std::optional<std::string>& workspace_id,
                           const std::optional<WorkspacesCache>& cache) {
    if (!workspace_id || (environment != Environment::Dev && environment != Environment::Stg)) return;
    TokenIds ids = decode_token_ids(token);
    if (ids.token_id == "N/A") {
        checks.push_back(warning("Token structure", "token has malformed structure", std::string(kReloginHint)));
        return;
    }
    if (ids.space_id == "N/A" || ids.space_id == *workspace_id) return;
    checks.push_back(warning("Token structure",
                             "token: " + ids.token_id + " (embedded space ID " + ids.space_id +
                                 " does not match workspace " + workspace_label(cache, environment, *workspace_id) +
                                 ")",
                             std::string(kReloginHint)));
}

HumanText doctor_report_text(const std::vector<DoctorCheck>& checks) {
    std::size_t width = 0;
    // The widest name has to be known before the first row is written. Widths are display columns,
    // not bytes, and because this is the maximum, the padding subtraction below cannot wrap
    // around.
    for (const auto& check : checks) width = std::max(width, text_display_width(check.name));
    std::size_t passed = 0;
    std::size_t warned = 0;
    HumanText out = "\n";
    for (const auto& check : checks) {
        out += "  " + check.name + std::string(width - text_display_width(check.name), ' ') + "  ";
        if (check.status == CheckStatus::Pass) {
            ++passed;
            out += styled(Style::Green, "\u2714");
        } else {
            ++warned;
            out += styled({Style::Bold, Style::Yellow}, "!");
        }
        out += "  " + check.detail + "\n";
        if (check.hint) {
            // Lines the hint up under the detail: 2 columns of indent, the name column, 2 spaces,
            // 1 for the mark and 2 more spaces make width + 7. Changing the row layout above means
            // changing this number.
            out += std::string(width + 7, ' ') + styled({Style::Bold, Style::Cyan}, "hint:") + " " +
                   styled(Style::Dim, *check.hint) + "\n";
        }
    }
    std::string summary;
    if (passed > 0) summary = std::to_string(passed) + " passed";
    // Zero counts are left out, so nine passes and one warning read "9 passed, 1 warning", and
    // warnings alone start the line without a comma.
    if (warned > 0) {
        if (!summary.empty()) summary += ", ";
        summary += std::to_string(warned) + (warned == 1 ? " warning" : " warnings");
    }
    out += "\n  " + summary + "\n\n";
    return out;
}

void print_doctor_report(const std::vector<DoctorCheck>& checks) {
    (void)styled_stderr().write_all(doctor_report_text(checks));
}

Status run_doctor(const DoctorArgs&, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    const ProjectConfig& project_config = ctx.project_config;
    std::vector<DoctorCheck> checks;
    checks.push_back(version_check(ctx));

    // Configuration files.
    auto dir = config_dir();
    auto config_loaded = GlobalConfig::load();
    auto cache_loaded = WorkspacesCache::load();
    std::optional<GlobalConfig> config;
    std::optional<WorkspacesCache> cache;
    // Without a configuration directory both load results are dropped, leaving config and cache
    // empty. Otherwise each is kept on its own: a bad config.json does not cost the workspace
    // names. Only one "Config" row is added, and a config.json error takes precedence over one in
    // workspaces.json.
    if (!dir) {
        checks.push_back(from_error("Config", dir.error()));
    } else {
        if (config_loaded) config = std::move(config_loaded).value();
        if (cache_loaded) cache = std::move(cache_loaded).value();
        if (!config_loaded) {
            checks.push_back(from_error("Config", config_loaded.error(), "config.json: "));
        } else if (!cache_loaded) {
            checks.push_back(from_error("Config", cache_loaded.error(), "workspaces.json: "));
        } else {
            checks.push_back(pass("Config", display_path(*dir)));
        }
    }

    // The project file, when there is one.
    std::optional<WorkersLocalConfig> project;
    const auto& project_loaded = project_config.load();
    // Three outcomes: a load error is a warning, no file adds no row, and a loaded file is copied
    // for the environment comparison below.
    if (!project_loaded) {
        checks.push_back(from_error("workers.json", project_loaded.error()));
    } else if (*project_loaded) {
        project = **project_loaded;
        std::string detail = "environment: " + std::string(Environment(project->environment).as_str());
        if (project->workspace_id) {
            detail += ", workspace: " + workspace_label(cache, environment, *project->workspace_id);
        }
        checks.push_back(pass("workers.json", detail));
    }

    std::string base_url = internal_api_base_url(environment);
    // Production gets no row. The two environments can differ because start_environment puts an
    // explicit choice before the project file: running in stg with a file that says prod gives the
    // warning.
    if (environment != Environment::Prod) {
        HumanText detail = std::string(environment.as_str()) + " \u2192 " + format_hyperlink(base_url, StdStream::Err);
        if (project && Environment(project->environment) != environment) {
            checks.push_back(warning("Environment", detail + " (workers.json specifies " +
                                                        std::string(Environment(project->environment).as_str()) + ")"));
        } else {
            checks.push_back(pass("Environment", detail));
        }
    }

    std::optional<std::string> default_workspace;
    if (config) {
        auto found = config->default_workspace_ids.find(std::string(environment.as_str()));
        if (found != config->default_workspace_ids.end()) default_workspace = found->second;
    }
    // A configuration that could not be loaded also ends up in the warning branch, next to its own
    // "Config" row.
    if (default_workspace) {
        checks.push_back(pass("Default workspace", workspace_label(cache, environment, *default_workspace)));
    } else {
        checks.push_back(warning("Default workspace",
                                 "no default workspace for " + std::string(environment.as_str()) + " environment",
                                 std::string(kLoginHint)));
    }

    std::optional<std::string> workspace_id;
    // On failure workspace_id stays empty and the run continues, since a token from the
    // environment needs no workspace.
    if (auto resolved = resolve_workspace(environment, project_config)) {
        workspace_id = resolved->id;
        checks.push_back(pass("Resolved workspace", workspace_label(cache, environment, resolved->id) + " from " +
                                                        std::string(source_name(resolved->source))));
    } else {
        checks.push_back(from_error("Resolved workspace", resolved.error()));
    }

    // Without a usable token no request is sent; both access rows repeat the reason, so the report
    // keeps the same rows in every case.
    auto token = resolve_doctor_token(workspace_id);
    if (!token) {
        checks.push_back(from_error("Token source", token.error()));
        append_access_pair(checks, token.error().message(), token.error().hint());
    } else if (!*token) {
        checks.push_back(warning("Token source", "no token found", std::string(kLoginHint)));
        append_access_pair(checks, "no token found", std::string(kLoginHint));
    } else {
        const DoctorToken& found = **token;
        checks.push_back(pass("Token source", describe_token_source(found.source, cache, environment)));
        check_token_structure(checks, environment, found.token, workspace_id, cache);
        checks.push_back(workers_access(ctx, base_url, found.token));
        checks.push_back(public_api_access(ctx, found.token));
    }

    if (auto pending = pending_login_check()) checks.push_back(std::move(*pending));

    print_doctor_report(checks);
    return {};
}

}  // namespace vlx::diagnostics
