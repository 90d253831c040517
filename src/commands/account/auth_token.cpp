/*
 * Resolves the API token from the current environment and project configuration, then prints it in
 * the chosen output mode. When no token can be resolved the error returns before any write, so a
 * pipe receives nothing from here.
 */
#include "commands/account/auth_token.h"

#include <string>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "config/resolution.h"
#include "output.h"

namespace vlx::account {

Status run_auth_token(const AuthTokenArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string token, resolve_api_token(ctx.environment, ctx.project_config));
    switch (args.output.mode()) {
        case OutputMode::Human: return write_stdout("TOKEN  " + token + "\n");
        // No label here, unlike the human form, so a script can use the line as it is.
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, token + "\n");
        case OutputMode::Json: {
            nlohmann::json value = nlohmann::json::object();
            value["token"] = token;
            StdoutLock out;
            return write_json_value(out, value, "Failed to serialize auth token");
        }
    }
    return {};
}

}  // namespace vlx::account
