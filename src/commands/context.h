// What the dispatcher hands every command body besides its own arguments: the values of the
// invocation and the one place where the clients that talk to the network are made. Every client
// keeps the request policy (http/request_policy.h). A REST call is sent on the context's public API
// client and its answer read as a record declared in records/, both by `fetch_public_answer<T>`:
//
//     Status run_thing(const ThingArgs& args, const CommandContext& ctx) {
//         VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
//         VLX_TRY_ASSIGN(PageWithProperties page,
//                        fetch_public_answer<PageWithProperties>(api.client, "GET",
//                                                                shared::pages::page_path(args.page_id),
//                                                                std::nullopt, "Failed to parse the page response"));
//         ...
//         VLX_TRY_ASSIGN(InternalApiClient rpc, ctx.rpc());
//         VLX_TRY_ASSIGN(http::HttpClient download, ctx.http());
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/command.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "config/workers_local_config.h"
#include "error.h"
#include "http/http_client.h"
#include "public_api/client.h"
#include "rpc/client.h"

namespace vlx {

// A public API client together with the HTTP client it borrows; moving it keeps `client.http`
// valid.
struct PublicApiSession {
    std::unique_ptr<http::HttpClient> http;
    PublicApiClient client;
};

// Makes an HTTP client, with a shorter whole-exchange limit when one is given.
using HttpClientFactory =
    std::function<Result<http::HttpClient>(std::optional<std::chrono::milliseconds> whole_exchange)>;

struct CommandContext {
    Environment environment = Environment::Prod;
    // The project file: --workers-config-file / VELLIX_WORKERS_CONFIG_FILE, or for the apps
    // commands --apps-config-file / "app.json"; none: workers.json in the working directory. It is
    // read once, on first use, by whatever needs it first (the credentials, the worker, the body);
    // a body that writes it saves through it (`ctx.project_config.save(config)`).
    ProjectConfig project_config;
    bool verbose = false;
    bool unsafe_verbose = false;
    // The whole command tree, every experimental part hidden, for the commands that render help
    // of their own (`vlx api`, `vlx tools call`); set by the dispatcher.
    cli::Command (*cli_tree)() = nullptr;
    // The program path as invoked (the first process argument), for the completion scripts that
    // call the program back; set by the dispatcher.
    std::optional<std::string> program_path;

    // Where every client of this context gets its HTTP client; none: http::build_http_client.
    // The dispatcher leaves it unset; a test sets it to see or steer what a command sends.
    HttpClientFactory make_http;

    // Plain HTTP: downloads, the code host, presigned uploads, documentation pages, the
    // OpenAPI description. Every client below is made on one of these, and fails as it does when
    // no client can be built (no usable libcurl): the command then sends nothing.
    Result<http::HttpClient> http() const;
    // The same with a shorter whole-exchange limit, one of the exceptions the policy names.
    Result<http::HttpClient> http(std::chrono::milliseconds whole_exchange) const;

    // The public API, resolved in this order: the token (nothing is sent before it is known),
    // the Vellix-Version (`explicit_version` unchanged, else the newest of the OpenAPI
    // description), the base URL. The first failure is returned unchanged.
    Result<PublicApiSession> public_api(const std::optional<std::string>& explicit_version) const;
    // The same with the token resolved by the caller (the version and base URL follow).
    Result<PublicApiSession> public_api_with_token(std::string token,
                                                   const std::optional<std::string>& explicit_version) const;

    // The internal RPC client with the credentials of the active environment (no explicit
    // workspace), or with credentials resolved by the caller.
    Result<InternalApiClient> rpc() const;
    Result<InternalApiClient> rpc(const ApiCredentials& credentials) const;
    // The same with a base URL and token of the caller's (the tools, `workers oauth show-redirect-url`).
    Result<InternalApiClient> rpc(std::string base_url, std::string token) const;
};

}  // namespace vlx
