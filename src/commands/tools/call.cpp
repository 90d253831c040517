#include "commands/tools/call.h"

#include <type_traits>
#include <variant>

#include "cli/help.h"
#include "commands/shared/arguments/json_input.h"
#include "commands/tools/describe.h"
#include "commands/tools/list.h"
#include "json/json.h"
#include "output.h"
#include "records/tools.h"
#include "rpc/client.h"
#include "util/display_text.h"
#include "util/overloaded.h"
#include "util/utf8.h"

namespace vlx::tools {

namespace {

constexpr std::string_view kNotAnObjectHint =
    "Pass `{}` for no args, or an object like `--data '{\"url\":\"https://app.vellix.com/...\"}'`.";

}  // namespace

std::string_view tool_access_word(bool mutating) { return mutating ? "write" : "read"; }

std::string tool_display_text(std::string_view text) { return safe_display_text(utf8_lossy(text), "\n\t"); }

Result<ToolInput> parse_tool_input(std::string_view text, std::string_view context) {
    Result<nlohmann::json> parsed = json::parse_value(text);
    if (!parsed) return CliError::json(std::string(context), make_cause(parsed.error().message()));
    nlohmann::json& value = parsed.value();
    if (!value.is_object()) {
        return CliError::api_with_hint("Tool input must be a JSON object.", std::string(kNotAnObjectHint));
    }
    ToolInput input;
    for (auto& [key, member] : value.items()) input.emplace(key, std::move(member));
    return input;
}

Result<ToolInput> read_tool_input(const std::optional<std::string>& data) {
    if (data) return parse_tool_input(*data, "Invalid JSON in --data");
    VLX_TRY_ASSIGN(std::optional<std::string> piped,
                   shared::arguments::read_stdin_json_text("Failed to read from stdin"));
    if (!piped) return ToolInput{};
    return parse_tool_input(*piped, "Invalid JSON from stdin");
}

Status print_call_help(const CommandContext& ctx) {
    if (ctx.cli_tree == nullptr) return CliError::other("tools subcommand is defined");
    cli::Command root = ctx.cli_tree();
    const cli::Command* tools = root.resolve_subcommand("tools");
    if (tools == nullptr) return CliError::other("tools subcommand is defined");
    const cli::Command* call = tools->resolve_subcommand("call");
    if (call == nullptr) return CliError::other("tools call subcommand is defined");
    // The help rendered from the command declarations, styled like the parser's own help.
    HumanText help = HumanText::declared(cli::render_help(*call, cli::HelpKind::Long));  // exact: declared help
    Status written = ColorStream::open(StdStream::Out).write_all(help);
    if (!written) {
        return CliError::io("Failed to print `vlx tools call` help",
                            make_cause(written.error().message(), written.error().cause()));
    }
    return {};
}

namespace {

// The tools talk to the internal API of the chosen environment with the resolved token.
Result<InternalApiClient> tools_api_client(const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string token, resolve_api_token(ctx.environment, ctx.project_config));
    return ctx.rpc(internal_api_base_url(ctx.environment), std::move(token));
}

Status run_call(const CallArgs& call, const CommandContext& ctx) {
    if (!call.name) return print_call_help(ctx);
    VLX_TRY_ASSIGN(InternalApiClient client, tools_api_client(ctx));
    if (call.help) {
        VLX_TRY_ASSIGN(DescribeFunctionResponse reply, client.describe_function(*call.name));
        return print_tool_help(reply.function, call.json);
    }
    VLX_TRY_ASSIGN(ToolInput input, read_tool_input(call.data));
    VLX_TRY_ASSIGN(CallFunctionResponse reply, client.call_function(*call.name, input));
    return print_json_value(reply.result, "Failed to format tool result");
}

Status run_list(const ListArgs& list, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(InternalApiClient client, tools_api_client(ctx));
    VLX_TRY_ASSIGN(ListFunctionsResponse reply, client.list_functions());
    return print_list(reply.functions, list.output.mode());
}

}  // namespace

Status run(const Args& command, const CommandContext& ctx) {
    return std::visit(Overloaded{
                          [&](const CallArgs& call) { return run_call(call, ctx); },
                          [&](const ListArgs& list) { return run_list(list, ctx); },
                      },
                      command.command);
}

}  // namespace vlx::tools
