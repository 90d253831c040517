// Arguments of `vlx skills`: download, upload and create skills.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"

namespace vlx {

struct SkillsDownloadArgs {
    std::string page;
    std::optional<std::filesystem::path> directory;
    bool force = false;
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<SkillsDownloadArgs>& a);
};

struct SkillsUploadArgs {
    std::optional<std::filesystem::path> directory;
    std::optional<std::string> page;
    bool allow_deleting_content = false;
    std::optional<std::string> vellix_version;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<SkillsUploadArgs>& a);
};

struct SkillsCreateArgs {
    std::string db;
    std::optional<std::filesystem::path> directory;
    std::optional<std::string> vellix_version;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<SkillsCreateArgs>& a);
};

using SkillsCommand = std::variant<SkillsDownloadArgs, SkillsUploadArgs, SkillsCreateArgs>;

struct SkillsArgs {
    SkillsCommand command;
    static void describe(cli::Args<SkillsArgs>& a);
};

// The help block that closes the long help of every skills command.
std::string skills_scope_block();

}  // namespace vlx
