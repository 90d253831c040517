/*
 * Turns a tool name and a JSON object into one request and prints the reply as JSON. run_call
 * picks between three paths: no name shows the command's help without a client, `--help` asks the
 * service to describe the tool, and otherwise read_tool_input supplies the object for the call.
 * Text from either input source goes through parse_tool_input, with a different error message for
 * each.
 */
#include "commands/tools/call.h"

#include "cli/help.h"
#include "commands/shared/arguments/json_input.h"
#include "commands/tools/describe.h"
#include "commands/tools/tools.h"
#include "json/json.h"
#include "output.h"
#include "records/tools.h"
#include "rpc/client.h"

namespace vlx::tools {

namespace {

constexpr std::string_view kNotAnObjectHint =
    "Pass `{}` for no args, or an object like `--data '{\"url\":\"https://app.vellix.com/...\"}'`.";

}  // namespace

Result<ToolInput> parse_tool_input(std::string_view text, std::string_view context) {
    Result<nlohmann::json> parsed = json::parse_value(text);
    if (!parsed) return CliError::json(std::string(context), make_cause(parsed.error().message()));
    nlohmann::json& value = parsed.value();
    if (!value.is_object()) {
        return CliError::api_with_hint("Tool input must be a JSON object.", std::string(kNotAnObjectHint));
    }
    ToolInput input;
    // The parsed document is not used again, so its values are moved, not copied; `{"b":1,"a":2}`
    // ends up as a, b.
    for (auto& [key, member] : value.items()) input.emplace(key, std::move(member));
    return input;
}

Result<ToolInput> read_tool_input(const std::optional<std::string>& data) {
    // Any given text counts, even an empty one: it goes to the parser and standard input is left
    // unread.
    if (data) return parse_tool_input(*data, "Invalid JSON in --data");
    VLX_TRY_ASSIGN(std::optional<std::string> piped,
                   shared::arguments::read_stdin_json_text("Failed to read from stdin"));
    if (!piped) return ToolInput{};
    return parse_tool_input(*piped, "Invalid JSON from stdin");
}

Status print_call_help(const CommandContext& ctx) {
    if (ctx.cli_tree == nullptr) return CliError::other("tools subcommand is defined");
    // Holds the nodes that `tools` and `call` point into, so it has to outlive the rendering of
    // the help.
    cli::Command root = ctx.cli_tree();
    const cli::Command* tools = root.resolve_subcommand("tools");
    if (tools == nullptr) return CliError::other("tools subcommand is defined");
    const cli::Command* call = tools->resolve_subcommand("call");
    if (call == nullptr) return CliError::other("tools call subcommand is defined");
    // The help rendered from the command declarations, styled like the parser's own help.
    HumanText help = cli::help_text(*call, cli::HelpKind::Long);
    Status written = ColorStream::open(StdStream::Out).write_all(help);
    if (!written) {
        return CliError::io("Failed to print `vlx tools call` help",
                            make_cause(written.error().message(), written.error().cause()));
    }
    return {};
}

Status run_call(const CallArgs& call, const CommandContext& ctx) {
    if (!call.name) return print_call_help(ctx);
    // Made before any input is read, so a token that cannot be resolved is reported without
    // waiting on standard input.
    VLX_TRY_ASSIGN(InternalApiClient client, tools_api_client(ctx));
    if (call.help) {
        VLX_TRY_ASSIGN(DescribeFunctionResponse reply, client.describe_function(*call.name));
        return print_tool_help(reply.function, call.json);
    }
    VLX_TRY_ASSIGN(ToolInput input, read_tool_input(call.data));
    VLX_TRY_ASSIGN(CallFunctionResponse reply, client.call_function(*call.name, input));
    return print_json(reply.result, "Failed to format tool result");
}

}  // namespace vlx::tools
