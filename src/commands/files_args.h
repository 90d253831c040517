// Arguments of `vlx files`: create, get and list file uploads.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"
#include "cli/help.h"

namespace vlx {

struct FilesCreateArgs {};

struct FilesGetArgs {
    std::string upload_id;
    std::optional<std::string> vellix_version;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<FilesGetArgs>& a);
};

struct FilesListArgs {
    std::optional<std::string> vellix_version;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<FilesListArgs>& a);
};

using FilesCommand = std::variant<FilesCreateArgs, FilesGetArgs, FilesListArgs>;

struct FilesArgs {
    FilesCommand command;
    static void describe(cli::Args<FilesArgs>& a);
};

// The environment rows that close the help of `files` and `datasources`.
void append_public_api_env_rows(cli::HelpBlock& block);

}  // namespace vlx
