#include "commands/tokens/rotate.h"

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/tokens/exchange.h"
#include "commands/tokens/signing.h"
#include "config/token_store.h"
#include "http/http_client.h"
#include "http/trace.h"
#include "output.h"
#include "status.h"
#include "util/url.h"

namespace vlx::tokens {

namespace {

std::string exchange_form(std::string_view subject_token, std::string_view assertion) {
    const std::pair<std::string_view, std::string_view> fields[] = {
        {"grant_type", "urn:ietf:params:oauth:grant-type:token-exchange"},
        {"subject_token", subject_token},
        {"subject_token_type", "urn:ietf:params:oauth:token-type:access_token"},
        {"client_assertion_type", "urn:ietf:params:oauth:client-assertion-type:jwt-bearer"},
        {"client_assertion", assertion},
    };
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += form_urlencode(name);
        body += '=';
        body += form_urlencode(value);
    }
    return body;
}

// The answer of the token endpoint: its status and whole body.
Result<http::Response> exchange(const CommandContext& ctx, const std::string& url, std::string body) {
    const bool verbose = ctx.verbose;
    const bool unsafe_verbose = ctx.unsafe_verbose;
    VLX_TRY_ASSIGN(http::HttpClient client, ctx.http());
    http::Request request = http::Request::post(url);
    request.header("Content-Type", "application/x-www-form-urlencoded");
    request.body = std::move(body);
    if (Status checked = http::check_request(request); !checked) {
        return CliError::request_with_hint("Failed to build the token exchange request", std::nullopt,
                                           http::client_error_cause(checked.error()));
    }
    // The form carries both tokens: the trace never shows a body.
    if (verbose) trace_request(request.method, request.url, request.headers, unsafe_verbose);

    bool answered = false;
    http::ResponseSink sink{[&](const http::Response& head) -> Result<http::BodyAction> {
                                answered = true;
                                if (verbose) trace_response(head.status, head.headers, unsafe_verbose);
                                return http::BodyAction::Buffer;
                            },
                            nullptr};
    Result<http::Response> sent = client.send(std::move(request), std::move(sink));
    if (sent) return sent;
    if (!answered) {
        return CliError::request_with_hint("Failed to reach the token exchange endpoint", std::string(TOKEN_RETRY_HINT),
                                           http::client_error_cause(sent.error()));
    }
    return CliError::request("Failed to read the token exchange response", http::client_error_cause(sent.error()));
}

Status print_expiry_result(const std::optional<std::uint64_t>& expires_in) {
    nlohmann::json value = nlohmann::json::object();
    value["expires_in"] = expires_in ? nlohmann::json(*expires_in) : nlohmann::json(nullptr);
    return print_json_value(value, "Failed to serialize the rotation result");
}

}  // namespace

Status run_rotate(const RotateArgs& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    VLX_TRY_ASSIGN(std::string client_id, required_option_value(args.client_id, "--client-id", "VELLIX_CLIENT_ID"));
    VLX_TRY_ASSIGN(std::filesystem::path key_path,
                   required_option_path(args.private_key, "--private-key", "VELLIX_PRIVATE_KEY_PATH"));

    std::optional<std::filesystem::path> token_file;
    if (args.token_file) {
        std::error_code error;
        std::filesystem::path canonical = std::filesystem::canonical(*args.token_file, error);
        if (error) {
            return CliError::io("Failed to read " + display_path(*args.token_file), os_error_cause(error.value()));
        }
        token_file = std::move(canonical);
    }

    VLX_TRY_ASSIGN(std::string current_token, read_current_token(token_file));
    VLX_TRY_ASSIGN(SigningKey key, load_signing_key(key_path));
    std::string endpoint = token_endpoint_url(environment);
    VLX_TRY_ASSIGN(std::string assertion, sign_client_assertion(key, client_id, args.key_id, endpoint));

    VLX_TRY_ASSIGN(http::Response answer, exchange(ctx, endpoint, exchange_form(current_token, assertion)));
    if (!answer.is_success()) {
        Result<OauthErrorBody> body = json::deserialize<OauthErrorBody>(answer.body);
        return token_exchange_error(answer.status, body ? body.value() : OauthErrorBody{});
    }
    Result<ExchangedToken> decoded = json::deserialize<ExchangedToken>(answer.body);
    if (!decoded) {
        return CliError::response_parse("Failed to parse the token exchange response",
                                        make_cause(decoded.error().message()));
    }
    const ExchangedToken& result = decoded.value();
    VLX_TRY(check_token(result.access_token, "the token exchange answer", TOKEN_RETRY_HINT));

    OutputMode mode = args.output.mode();
    std::string expiry = describe_token_expiry(result.expires_in);
    if (token_file) {
        VLX_TRY(save_rotated_token(*token_file, current_token, result.access_token));
        print_success("Saved the new token to " + display_path(*token_file) + ". " + expiry);
        if (mode == OutputMode::Json) return print_expiry_result(result.expires_in);
        return {};
    }
    write_stderr(expiry + "\n");
    return print_rotated_token(mode, result);
}

}  // namespace vlx::tokens
