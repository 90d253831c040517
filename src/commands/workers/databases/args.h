// Arguments of `vlx workers databases`: attach, detach and list.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::workers::databases {

struct AttachArgs {
    std::string database_key;
    std::string database;  // canonical lower-case hyphenated ID
    std::optional<std::string> worker_id;
    bool yes = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<AttachArgs>& a);
};

// Exactly one of `database_key` and `data_source` is present.
struct DetachArgs {
    std::optional<std::string> database_key;
    std::optional<std::string> data_source;  // canonical lower-case hyphenated ID
    std::optional<std::string> worker_id;
    bool yes = false;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<DetachArgs>& a);
};

struct ListArgs {
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

struct Args {
    cli::ChosenSubcommand<AttachArgs, DetachArgs, ListArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::workers::databases
