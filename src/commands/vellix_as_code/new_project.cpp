/*
 * Creates a project directory from a downloaded template archive. run_new asks for the directory,
 * downloads the archive and hands both to set_up_project, which extracts it, runs the git step and
 * installs dependencies if chosen. The questions are asked in a callback that runs on the staged
 * tree, so a refusal or a failed check there stops the extraction. Cancelling is not an error: it
 * travels back as an empty optional inside a successful result.
 */
#include "commands/vellix_as_code/new_project.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "commands/context.h"
#include "http/http_client.h"
#include "output.h"
#include "project/archive_intake.h"
#include "project/code_host.h"
#include "project/git.h"
#include "project/scaffold.h"
#include "status.h"
#include "tui/prompt.h"
#include "util/archive_extract.h"
#include "util/env.h"
#include "util/temp_file.h"

namespace fs = std::filesystem;

namespace vlx::vellix_as_code {

std::string template_url() {
    if (auto url = env_text("VELLIX_VAC_TEMPLATE_URL")) return *url;
    return code_host_url() + "/" + kTemplateOrganisation + "/vellix-as-code-template/archive/refs/heads/main.tar.gz";
}

Result<std::optional<std::pair<PackageManager, bool>>> set_up_project(const fs::path& archive,
                                                                      const ProjectDirectory& dir,
                                                                      const NewArgs& args) {
    const fs::path& target = dir.path;
    GitChoice git;
    bool install = false;
    // Runs during extraction, on the staged copy. It fills `git` and `install` by reference for
    // the steps after extraction; returning false means the user declined, while an error aborts
    // with its reason.
    auto settle = [&](const fs::path& staged) -> Result<bool> {
        VLX_TRY_ASSIGN(bool proceed, confirm_staged_overwrite(staged, target, args.force, dir.interactive));
        if (!proceed) return false;
        VLX_TRY_ASSIGN(git, choose_git(target, args.git, args.no_git, dir.interactive));
        VLX_TRY_ASSIGN(install, choose_install(args.install, args.no_install, dir.interactive));
        // The template's own licence file is dropped from the staged copy so that it does not land
        // in the user's project. A template without one is fine (ENOENT), and any other failure
        // only warns, naming the path the user will see rather than the staged one.
        fs::path license = staged / "LICENSE.md";
        if (::unlink(license.c_str()) != 0 && errno != ENOENT) {
            print_warning("Failed to remove " + display_path(target / "LICENSE.md") + ": " +
                          last_os_error_cause()->text);
        }
        // A required file may come from either side: a directory that already holds package.json
        // satisfies the check even if the template lacks it.
        for (const char* required : {"package.json", "AGENTS.md"}) {
            if (!path_exists(staged / required) && !path_exists(target / required)) {
                return CliError::other(std::string("Template is missing ") + required);
            }
        }
        return true;
    };
    VLX_TRY_ASSIGN(bool extracted, extract_template(
                                       [&](const StagedTreeCheck& check) -> Status {
                                           ExtractRules rules = ExtractRules::as_code_template();
                                           rules.given_destination = dir.display;
                                           auto made = extract_archive(archive, target, rules, check);
                                           if (!made) return std::move(made).error();
                                           return {};
                                       },
                                       settle));
    // `git` and `install` may still hold their initial values here, so nothing below may run after
    // a cancel.
    if (!extracted) return std::optional<std::pair<PackageManager, bool>>();
    VLX_TRY(run_git_step(target, git));
    VLX_TRY_ASSIGN(PackageManager manager, choose_package_manager(target));
    if (install) {
        std::string name(package_manager_name(manager));
        Spinner spinner = start_spinner("Installing dependencies with " + name + "...");
        // An install that reports false leaves the project in place and only prints a warning with
        // the command to run by hand; an error from the call itself still ends the function.
        VLX_TRY_ASSIGN(bool installed, install_dependencies(manager, target));
        if (installed) {
            spinner.finish_with_message("Dependencies installed with " + name);
        } else {
            spinner.finish_with_message("Failed to install dependencies");
            print_warning("Run '" + name + " install' manually to install dependencies");
        }
    }
    return std::optional<std::pair<PackageManager, bool>>(std::pair(manager, install));
}

Status run_new(const NewArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(ProjectDirectory dir, prompt_project_directory(args.directory));
    const fs::path& target = dir.path;

    VLX_TRY_ASSIGN(http::HttpClient client, ctx.http());
    // The archive is fetched before the target is touched, so a failed download leaves the
    // directory as it was. `archive` must stay in scope until set_up_project returns, which reads
    // the file through its path.
    auto archive = download_archive(client, template_url(), kArchiveDownloadLimit, ArchiveKind::Template);
    if (!archive) return std::move(archive).error();

    // Taken before set_up_project, which may create the directory. On failure only a directory
    // that was not there before is a candidate for removal, and only when empty, so a user's own
    // empty directory stays.
    bool existed_before = path_exists(target);
    auto made = set_up_project(archive->path(), dir, args);
    if (!made) {
        if (!existed_before) remove_if_empty_dir(target);
        return std::move(made).error();
    }
    if (!*made) return {};  // the user cancelled
    // The outer dereference is the result, the inner one the optional; both were tested just
    // above.
    const auto [manager, install] = **made;
    print_success("Vellix-as-Code project created");
    ColorStream err = ColorStream::open(StdStream::Err);
    print_next_steps(err, dir.display, install, {"vlx login", "vlx vellix-as-code apply ."}, manager);
    return {};
}

}  // namespace vlx::vellix_as_code
