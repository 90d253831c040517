// Arguments of the workers groups that connect a worker to other things:
// `databases` (attach, detach, list), `oauth` (show-redirect-url, start,
// token) and `webhooks` (list, verification enable/disable).
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"

namespace vlx {

// -- databases --------------------------------------------------------------------

struct DatabasesAttachArgs {
    std::string database_key;
    std::string database;  // canonical lower-case hyphenated ID
    std::optional<std::string> worker_id;
    bool yes = false;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<DatabasesAttachArgs>& a);
};

// Exactly one of `database_key` and `data_source` is present.
struct DatabasesDetachArgs {
    std::optional<std::string> database_key;
    std::optional<std::string> data_source;  // canonical lower-case hyphenated ID
    std::optional<std::string> worker_id;
    bool yes = false;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<DatabasesDetachArgs>& a);
};

struct DatabasesListArgs {
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<DatabasesListArgs>& a);
};

struct DatabasesCommand {
    std::variant<DatabasesAttachArgs, DatabasesDetachArgs, DatabasesListArgs> command;
    static void describe(cli::Args<DatabasesCommand>& a);
};

// -- oauth ------------------------------------------------------------------------

struct OauthShowRedirectUrlArgs {
    static void describe(cli::Args<OauthShowRedirectUrlArgs>& a);
};

struct OauthStartArgs {
    std::optional<std::string> worker_id;
    std::string key;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<OauthStartArgs>& a);
};

struct OauthTokenArgs {
    std::optional<std::string> worker_id;
    std::string key;
    bool json = false;
    bool plain = false;  // just the token, for piping
    static void describe(cli::Args<OauthTokenArgs>& a);
};

struct OauthCommand {
    std::variant<OauthShowRedirectUrlArgs, OauthStartArgs, OauthTokenArgs> command;
    static void describe(cli::Args<OauthCommand>& a);
};

// -- webhooks ---------------------------------------------------------------------

struct WebhooksListArgs {
    std::optional<std::string> worker_id;  // any text: not checked as a worker ID
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WebhooksListArgs>& a);
};

// Serves both `verification enable` and `verification disable`.
struct WebhooksVerificationArgs {
    std::string key;
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<WebhooksVerificationArgs>& a);
};

struct WebhooksVerificationEnable {
    WebhooksVerificationArgs args;
    static void describe(cli::Args<WebhooksVerificationEnable>& a);
};
struct WebhooksVerificationDisable {
    WebhooksVerificationArgs args;
    static void describe(cli::Args<WebhooksVerificationDisable>& a);
};

struct WebhooksVerificationCommand {
    std::variant<WebhooksVerificationEnable, WebhooksVerificationDisable> command;
    // True for `enable`.
    bool enable() const { return std::holds_alternative<WebhooksVerificationEnable>(command); }
    const WebhooksVerificationArgs& args() const {
        return std::visit([](const auto& v) -> const WebhooksVerificationArgs& { return v.args; }, command);
    }
    static void describe(cli::Args<WebhooksVerificationCommand>& a);
};

struct WebhooksCommand {
    std::variant<WebhooksListArgs, WebhooksVerificationCommand> command;
    static void describe(cli::Args<WebhooksCommand>& a);
};

// "Environment Variables:" of the workers commands that also call the public API.
std::string workers_api_env_block();

}  // namespace vlx
