#include "commands/skills/skills.h"

#include <sys/stat.h>

#include <type_traits>
#include <variant>

namespace vlx::skills {

Status require_skill_directory(const std::filesystem::path& directory) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return CliError::other("`" + display_path(directory) + "` is not a directory.",
                               "Pass a skill directory containing a SKILL.md file.");
    }
    return {};
}

Status run(const Args& args, const CommandContext& scope) {
    return std::visit(
        [&](const auto& sub) -> Status {
            using T = std::decay_t<decltype(sub)>;
            if constexpr (std::is_same_v<T, DownloadArgs>) return run_download(sub, scope);
            else if constexpr (std::is_same_v<T, UploadArgs>) return run_upload(sub, scope);
            else return run_create(sub, scope);
        },
        args.command);
}

}  // namespace vlx::skills
