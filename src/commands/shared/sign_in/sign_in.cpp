/*
 * Signs a user in through the browser, saves the result and gives commands their credentials,
 * starting that login when none are found. The login runs in a fixed order: start a session, show
 * its page and code, wait for the confirmation, then store the token and workspace. Credential
 * resolution reads the configuration first and resolves again after a login, so what the login
 * saved reaches the command through the configuration and not through a return value.
 */
#include "commands/shared/sign_in/sign_in.h"

#include <chrono>
#include <variant>

#include <unistd.h>

#include "commands/context.h"
#include "commands/shared/sign_in/workspace_picker.h"
#include "config/global_config.h"
#include "config/token_store.h"
#include "config/workspaces.h"
#include "output.h"
#include "records/login.h"
#include "rpc/login_operations.h"
#include "status.h"
#include "util/open_url.h"

namespace vlx::shared::sign_in {

namespace {

constexpr std::chrono::seconds kLoginRequestTimeout{15};

}  // namespace

Result<LoginStart> start_login_session(http::HttpClient& client, const std::string& base_url) {
    VLX_TRY_ASSIGN(LoginInitResponse session, cli_login_init(client, base_url));
    return LoginStart{std::move(session.session_id), std::move(session.verification_code),
                      std::move(session.browser_url)};
}

Result<std::optional<LoginConfirmed>> redeem_login_session(http::HttpClient& client, const std::string& base_url,
                                                           const std::string& session_id) {
    VLX_TRY_ASSIGN(LoginRedeemResponse outcome, cli_login_redeem(client, base_url, session_id));
    auto* confirmed = std::get_if<LoginRedeemResponse::Confirmed>(&outcome.value);
    // Two layers of result: an error means the call itself failed, while an empty optional means
    // the call worked but brought no confirmation.
    if (confirmed == nullptr) return std::optional<LoginConfirmed>();
    // The check runs before the token leaves this function, so an unusable one never reaches
    // `save_login`.
    VLX_TRY(check_token(confirmed->token, "the login answer", "Run `vlx login` again."));
    return std::optional<LoginConfirmed>(
        LoginConfirmed{std::move(confirmed->token), std::move(confirmed->space_id), std::move(confirmed->space_name)});
}

Result<http::HttpClient> login_http_client(const CommandContext& ctx) {
    return ctx.http(std::chrono::duration_cast<std::chrono::milliseconds>(kLoginRequestTimeout));
}

Status login_with_browser(const CommandContext& ctx) {
    const ProjectConfig& workers_config = ctx.project_config;
    const Environment environment = ctx.environment;
    VLX_TRY_ASSIGN(http::HttpClient client, login_http_client(ctx));
    const std::string base_url = internal_api_base_url(environment);
    VLX_TRY_ASSIGN(auto session, start_login_session(client, base_url));

    // Only a web address goes to the browser, as one argument and never
    // through a shell; anything else is shown for the user to judge.
    if (!open_url(session.browser_url)) {
        print_warning("Could not open browser automatically. Please visit:\n  " +
                      HumanText::one_line(session.browser_url));
    }

    // The code is bold by the colour decision of standard output, although it goes to standard error.
    const bool bold = color_choice(StdStream::Out) == ColorChoice::Always;
    HumanText block = "\n  Opening browser to log in. Confirm that this verification code matches\n"
                      "  what you see in the browser:\n\n    ";
    // The code comes from the service, so it passes through `one_line` before it joins the styled
    // text.
    block += styled(Style::Bold, HumanText::one_line(session.verification_code)) + "\n\n";
    (void)ColorStream(std_stream_fd(StdStream::Err), !bold).write_all(block);

    // Starts only after the code has been written, since the user needs the code while the next
    // call waits for the confirmation.
    Spinner spinner = start_spinner("Waiting for confirmation...");
    auto outcome = redeem_login_session(client, base_url, session.session_id);
    if (!outcome) return std::move(outcome).error();
    // The session cannot be redeemed any more, so the user has to start over with a new one;
    // nothing has been saved yet.
    if (!*outcome) return CliError::auth("Login session expired. Please try again.", "");
    // A reference into `outcome`, which must stay alive and unmoved until the last use below.
    const LoginConfirmed& confirmed = **outcome;
    // The message covers the confirmation only; saving comes next and can still fail with its own
    // error.
    spinner.finish_with_message("Authenticated!");
    VLX_TRY(save_login(environment, confirmed.workspace_id, confirmed.workspace_name, confirmed.token));
    warn_if_workspace_overridden(environment, workers_config, confirmed.workspace_id);
    warn_env_token_precedence();
    return {};
}

Status save_login(Environment environment, std::string_view workspace_id, std::string_view workspace_name,
                  std::string_view token) {
    // One hold across the three files, so that they agree whatever other sign-ins run at once.
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    // The default workspace is switched last. If storing the token or remembering the workspace
    // fails, the default still names the earlier workspace and not one without a stored login.
    VLX_TRY(store_token(workspace_id, token));
    VLX_TRY(remember_workspace(environment, workspace_id, workspace_name));
    return set_default_workspace(environment, workspace_id);
}

Result<DeployCredentials> resolve_auth_with_login(const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    const ProjectConfig& config_path = ctx.project_config;
    // The choice is made before the credentials are resolved, because it takes part in resolving
    // them; an empty one leaves the decision to the configuration.
    VLX_TRY_ASSIGN(std::optional<std::string> picked, select_target_workspace(environment, config_path));
    auto credentials = resolve_api_credentials(environment, config_path, picked);
    if (credentials) return DeployCredentials{std::move(credentials).value(), picked};
    // Only a missing or refused sign-in at a terminal leads to the browser; other errors, and
    // scripts without a terminal, get the first error back.
    if (credentials.error().kind() != CliError::Kind::Auth || !is_interactive()) {
        return std::move(credentials).error();
    }
    VLX_TRY(login_with_browser(ctx));
    // Resolves a second time with the same choice. A failure now is returned as it is, so a login
    // that did not help cannot start a loop.
    VLX_TRY_ASSIGN(ApiCredentials again, resolve_api_credentials(environment, config_path, picked));
    return DeployCredentials{std::move(again), picked};
}

}  // namespace vlx::shared::sign_in
