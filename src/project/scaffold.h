// A new local project from a template archive on the code host (`workers new`,
// `apps new`): the directory, the download and checks of the archive, the
// conflict check, git and install choices, extraction and set-up, and the
// closing "Next steps:" block. Everything is written to standard error.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "output.h"
#include "project/archive_intake.h"
#include "project/package_manager.h"
#include "project/worker_templates.h"

namespace vlx {

struct ScaffoldRequest {
    TemplateLocation template_;
    std::optional<std::string> directory;
    std::string project_label;   // "Worker", "App": before " project created"
    std::string deploy_command;  // the last next step
    bool force = false;
    bool git = false;
    bool no_git = false;
    bool install = false;
    bool no_install = false;
    // Whether "Install dependencies?" may be asked at all.
    bool offer_install_prompt = false;
    std::optional<PackageManager> package_manager;
};

struct ProjectDirectory {
    std::string display;  // as given or typed; "." for the working directory
    std::filesystem::path path;
    bool interactive = false;
};

// The DIRECTORY argument, else "." without a terminal, else asked.
Result<ProjectDirectory> prompt_project_directory(const std::optional<std::string>& directory);

// Whether anything is at `path` (a link counts when its target exists).
bool path_exists(const std::filesystem::path& path);
// Removes `dir` when it is an empty directory; errors are ignored.
void remove_if_empty_dir(const std::filesystem::path& dir);

// The names of the directory's entries that the template would overwrite. True to go on (none,
// `force`, or the user chose to overwrite); false when the user cancelled ("Cancelled." is
// printed). Without a terminal, conflicts are an error that points to --force.
Result<bool> confirm_overwrite(const std::vector<std::string>& conflicts, bool force, bool interactive);

struct GitChoice {
    bool init_git = false;
    bool git_exists = false;  // the directory is already inside a repository
};

// Only where git is on PATH: a directory inside a repository is left to it; otherwise `git`
// initialises one and a terminal is asked unless `no_git`.
Result<GitChoice> choose_git(const std::filesystem::path& project, bool git, bool no_git, bool interactive);
// `install`, else asked when `may_ask` and not `no_install`.
Result<bool> choose_install(bool install, bool no_install, bool may_ask);
// Runs git init under its spinner, or says that the repository already exists.
Status run_git_step(const std::filesystem::path& project, const GitChoice& git);

struct ScaffoldOptions {
    bool interactive = false;
    GitChoice git;
    bool install = false;
    std::optional<PackageManager> manager;
};

// Creates the directory, extracts the archive into it, runs git init and the
// install as asked, and answers the package manager settled on.
Result<PackageManager> set_up_scaffolded_project(const SanitizedArchive& archive, const std::filesystem::path& project,
                                                 const ScaffoldOptions& options,
                                                 const std::optional<std::string>& subdirectory, ColorStream& output);

// The numbered "Next steps:" block: cd (unless "."), the install when not done, then `last_steps`.
void print_next_steps(ColorStream& output, std::string_view display, bool installed,
                      const std::vector<std::string>& last_steps, PackageManager manager);

// Success covers a created project and a cancellation by the user. The template
// archive is downloaded through `client`.
Status scaffold_project_from_template(const ScaffoldRequest& request, http::HttpClient& client);

}  // namespace vlx
