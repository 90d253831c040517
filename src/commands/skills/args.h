// Arguments of `vlx skills`: download, upload and create skills.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::skills {

struct DownloadArgs {
    std::string page;
    std::optional<std::filesystem::path> directory;
    bool force = false;
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<DownloadArgs>& a);
};

struct UploadArgs {
    std::optional<std::filesystem::path> directory;
    std::optional<std::string> page;
    bool allow_deleting_content = false;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<UploadArgs>& a);
};

struct CreateArgs {
    std::string db;
    std::optional<std::filesystem::path> directory;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<CreateArgs>& a);
};

using Command = cli::ChosenSubcommand<DownloadArgs, UploadArgs, CreateArgs>;

struct Args {
    Command command;
    static void describe(cli::Args<Args>& a);
};

// The help block that closes the long help of every skills command.
std::string scope_block();

}  // namespace vlx::skills
