/*
 * Routes a parsed `vlx api` command line to one handler. Help is tested first, then the `ls`
 * subcommand, then the lookups that need a path, and what remains is sent as a raw request.
 */
#include "commands/api/api.h"

#include "commands/api/lookup.h"
#include "commands/api/request.h"
#include "util/overloaded.h"

namespace vlx::api {

Status run(const Args& args, const CommandContext& ctx) {
    // The parser's built-in help is turned off for this command, so the flag arrives here as an
    // ordinary field.
    if (args.help) {
        if (!args.path) return print_help(ctx);
        return print_endpoint_help_form(*args.path, args.method, ctx);
    }
    if (args.command) {
        return args.command->visit(Overloaded{
            [&](const api::ListArgs& list) { return run_ls(list, ctx); },
        });
    }
    if (!args.path) {
        return CliError::api_with_hint("`vlx api` requires a path or subcommand.",
                                       "Run `vlx api --help` to see the available forms.");
    }
    if (args.docs) return print_endpoint_docs(*args.path, args.method, ctx);
    if (args.spec) return print_openapi_fragment(*args.path, args.method, ctx);
    return run_raw_request(args, ctx);
}

}  // namespace vlx::api
