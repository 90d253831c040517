/*
 * Logs a user in by one of three routes, chosen in run_login: redeeming a pending session,
 * starting a two-step login, or the interactive picker with a browser login behind it. The
 * two-step route spans two runs of the program, joined only by the PendingLogin record: the first
 * run saves the session ID and the poll loads it. The interactive route first offers the
 * workspaces already remembered for the environment and opens the browser when none is usable or a
 * new one is wanted.
 */
#include "commands/account/login.h"

#include "commands/context.h"
#include "commands/shared/sign_in/sign_in.h"
#include "commands/shared/sign_in/workspace_picker.h"
#include "config/global_config.h"
#include "config/pending_login.h"
#include "config/token_store.h"
#include "http/http_client.h"
#include "output.h"
#include "status.h"
#include "util/display_text.h"
#include "util/overloaded.h"

namespace vlx::account {

namespace {

constexpr std::string_view kNewWorkspaceItem = "Log in to new workspace";

// The two-step start: a session is started and saved, and the user (or the
// agent acting for them) is told how to confirm and finish it.
Status start_two_step_login(const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    // The record is written under the configuration lock, taken before the session is started:
    // a lock that cannot be had leaves no session open at the service.
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    // Building the client can fail too, so it also comes before the session is opened.
    VLX_TRY_ASSIGN(http::HttpClient client, shared::sign_in::login_http_client(ctx));
    VLX_TRY_ASSIGN(auto session, shared::sign_in::start_login_session(client, internal_api_base_url(environment)));
    // The ID must be saved before the URL is shown, since poll_login can find the session only
    // through this record. If saving fails, the user is not sent to confirm a login that could not
    // be finished.
    VLX_TRY(PendingLogin::save(session.session_id));

    const std::string poll = login_poll_command(environment);
    // The URL is the service's text, so it is cleaned before format_hyperlink adds its own
    // formatting around it.
    const std::string url = safe_display_text(session.browser_url);
    HumanText out = "Open this URL in your browser to log in:\n\n";
    out += "  " + format_hyperlink(url, StdStream::Out) + "\n\n";
    out += "Confirm that this verification code matches what you see in the browser:\n\n";
    out += "  " + HumanText::one_line(session.verification_code) + "\n\n";
    out += "Then run this command to complete login:\n\n";
    out += "  " + poll + "\n\n";
    VLX_TRY(write_stdout(out));
    print_hint("For agents: You must show the URL above to the user to click, then run `" + poll +
               "`. The poll command will wait for the user to confirm in the browser and exit once login is "
               "complete. Do not ask the user before polling \xe2\x80\x94 they have already requested to log in.");
    return {};
}

// Redeeming has three results. An error keeps the record for another try, an empty answer removes
// it and reports the session as expired, and a confirmed login removes it and saves the token as
// well as the workspace.
Status poll_login(const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    const ProjectConfig& workers_config = ctx.project_config;
    VLX_TRY_ASSIGN(auto record, PendingLogin::load());
    if (!record) {
        return CliError::auth("No pending login session found.", "Run 'vlx login' first to start a new login session.");
    }
    auto expired = [] { return CliError::auth("Login session expired.", "Run 'vlx login' to start a new one."); };
    // A stale record is dropped without asking the service. A second poll then reports that no
    // session is pending, not that it expired.
    if (PendingLogin::is_stale(*record)) {
        VLX_TRY(PendingLogin::remove(record->session_id));
        return expired();
    }

    VLX_TRY_ASSIGN(http::HttpClient client, shared::sign_in::login_http_client(ctx));
    auto outcome =
        shared::sign_in::redeem_login_session(client, internal_api_base_url(environment), record->session_id);
    if (!outcome) {
        // The record stays, so the poll can be run again.
        return std::move(outcome).error().with_hint(
            "Run 'vlx login poll' to try again, or 'vlx login' to start a new session.");
    }
    // Once the service has answered, the session is finished either way, so the record goes before
    // the answer is looked at.
    VLX_TRY(PendingLogin::remove(record->session_id));
    // The outcome is a Result around an optional: the first star reaches the optional, the second
    // the confirmed login.
    if (!*outcome) return expired();
    const shared::sign_in::LoginConfirmed& confirmed = **outcome;

    VLX_TRY(
        shared::sign_in::save_login(environment, confirmed.workspace_id, confirmed.workspace_name, confirmed.token));
    print_success("Logged in to workspace " + HumanText::one_line(confirmed.workspace_name));
    warn_if_workspace_overridden(environment, workers_config, confirmed.workspace_id);
    warn_env_token_precedence();
    return {};
}

Status interactive_login(const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    const ProjectConfig& workers_config = ctx.project_config;
    VLX_TRY_ASSIGN(auto entries, cached_workspaces_for_environment(environment));
    // With no remembered workspaces there is nothing to pick from, so the prompt is skipped.
    if (entries.empty()) return shared::sign_in::login_with_browser(ctx);

    auto items =
        shared::sign_in::workspace_picker_labels(entries, shared::sign_in::has_duplicate_workspace_names(entries));
    // This item must stay last, so that the other positions match those in entries. With three
    // saved workspaces, 0 to 2 pick one of them and 3, which equals entries.size(), asks for a new
    // login.
    items.emplace_back(kNewWorkspaceItem);
    VLX_TRY_ASSIGN(std::size_t chosen,
                   shared::sign_in::select_workspace_prompt(
                       std::move(items), shared::sign_in::default_workspace_position(environment, entries)));
    // Tested before entries[chosen] below, which would otherwise read past the end for the last
    // item.
    if (chosen == entries.size()) return shared::sign_in::login_with_browser(ctx);

    VLX_TRY_ASSIGN(bool switched, switch_to_saved_workspace(environment, workers_config, entries[chosen]));
    // False means the workspace is remembered but its token is gone, and only a new login can
    // supply one.
    if (switched) return {};
    print_warning("Token not found for this workspace. Starting browser login...");
    return shared::sign_in::login_with_browser(ctx);
}

}  // namespace

std::string login_poll_command(Environment environment) {
    // The poll is a separate run that settles its environment afresh, so the command has to name
    // it, or the session would be redeemed against another base URL.
    if (environment == Environment::Prod) return "vlx login poll";
    return "vlx login poll --env " + std::string(environment.as_str());
}

Status run_login(const LoginArgs& args, const CommandContext& ctx) {
    // Handled ahead of the terminal test, so a poll runs the same way from a script as from a
    // terminal.
    if (args.command) {
        return args.command->visit(Overloaded{
            [&](const LoginPoll&) { return poll_login(ctx); },
        });
    }
    // Without a terminal nobody can answer the picker, so the two-step login is used even when the
    // flag is absent.
    if (args.no_browser || !is_interactive()) return start_two_step_login(ctx);
    return interactive_login(ctx);
}

Result<bool> switch_to_saved_workspace(Environment environment, const ProjectConfig& workers_config,
                                       const WorkspaceEntry& entry) {
    VLX_TRY_ASSIGN(auto token, load_token(entry.id));
    // This test has to come before the default is set: otherwise the default could point to a
    // workspace with no token to use.
    if (!token) return false;
    VLX_TRY(set_default_workspace(environment, entry.id));
    print_success("Default workspace set to " + HumanText::one_line(entry.name));
    warn_if_workspace_overridden(environment, workers_config, entry.id);
    warn_env_token_precedence();
    return true;
}

}  // namespace vlx::account
