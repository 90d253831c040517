// Arguments of `vlx files`: create, get and list file uploads.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::files {

// `vlx files create`: bytes from standard input, or an import from a public URL.
struct CreateArgs {
    std::optional<std::string> filename;
    std::optional<std::string> content_type;
    std::optional<std::string> external_url;
    shared::arguments::OutputArgs output;
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<CreateArgs>& a);
};

struct GetArgs {
    std::string upload_id;
    shared::arguments::OutputArgs output;
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<GetArgs>& a);
};

struct ListArgs {
    shared::arguments::OutputArgs output;
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<ListArgs>& a);
};

using Command = cli::ChosenSubcommand<CreateArgs, GetArgs, ListArgs>;

struct Args {
    Command command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::files
