/*
 * Sends each `vlx skills` subcommand to its own run function and provides the directory check for
 * skill directories.
 */
#include "commands/skills/skills.h"

#include <sys/stat.h>

#include "util/overloaded.h"

namespace vlx::skills {

Status require_skill_directory(const std::filesystem::path& directory) {
    struct stat st {};
    // A path that does not exist and one that is not a directory share one message, since stat
    // failing is treated the same way.
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return CliError::other("`" + display_path(directory) + "` is not a directory.",
                               "Pass a skill directory containing a SKILL.md file.");
    }
    return {};
}

Status run(const Args& args, const CommandContext& scope) {
    return args.command.visit(Overloaded{
        [&](const DownloadArgs& sub) { return run_download(sub, scope); },
        [&](const UploadArgs& sub) { return run_upload(sub, scope); },
        [&](const CreateArgs& sub) { return run_create(sub, scope); },
    });
}

}  // namespace vlx::skills
