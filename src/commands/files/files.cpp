/*
 * Routes each parsed `files` subcommand to its runner and returns that runner's status; `create`
 * goes to run_upload, which handles both stdin bytes and external URLs.
 */
#include "commands/files/files.h"

#include "commands/files/get.h"
#include "commands/files/list.h"
#include "commands/files/upload.h"
#include "util/overloaded.h"

namespace vlx::files {

Status run(const Args& args, const CommandContext& ctx) {
    return args.command.visit(Overloaded{
        [&](const CreateArgs& create) { return run_upload(create, ctx); },
        [&](const GetArgs& get) { return run_get(get, ctx); },
        [&](const ListArgs& list) { return run_list(list, ctx); },
    });
}

}  // namespace vlx::files
