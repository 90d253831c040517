// A new local project from a template archive on the code host (`workers new`,
// `apps new`): the directory, the download, the archive staged and checked, the
// conflict check, git and install choices, the move into place and set-up, and
// the closing "Next steps:" block. Everything is written to standard error.
#pragma once

#include <filesystem>
#include <functional>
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

// Unpacks a template into its target under the spinner "Extracting template files...", finished
// as "Template files extracted". `extract` runs the extraction with the check it is given;
// `settle` sees the staged, checked tree before anything reaches the target, with the spinner
// off (it may ask), and answers whether to go on. Answers false when it did not (the target
// is as it was).
using TemplateExtraction = std::function<Status(const StagedTreeCheck& check)>;
Result<bool> extract_template(const TemplateExtraction& extract,
                              const std::function<Result<bool>(const std::filesystem::path& staged)>& settle);

// The conflicts between a staged template tree and the target, through confirm_overwrite.
Result<bool> confirm_staged_overwrite(const std::filesystem::path& staged, const std::filesystem::path& target,
                                      bool force, bool interactive);

struct ScaffoldOptions {
    bool interactive = false;
    GitChoice git;
    bool install = false;
    std::optional<PackageManager> manager;
};

// Unpacks the archive into the directory (created with its parents, all or nothing). Once the
// tree is staged and checked, before anything reaches the directory, an empty template is
// refused, conflicts are confirmed and git and the install chosen (into `options`). Then runs
// git init and the install as asked. Answers the package manager settled on, or none when the
// user cancelled.
Result<std::optional<PackageManager>> set_up_scaffolded_project(const SanitizedArchive& archive,
                                                                const ProjectDirectory& dir,
                                                                const ScaffoldRequest& request,
                                                                ScaffoldOptions& options, ColorStream& output);

// The numbered "Next steps:" block: cd (unless "."), the install when not done, then `last_steps`.
void print_next_steps(ColorStream& output, std::string_view display, bool installed,
                      const std::vector<std::string>& last_steps, PackageManager manager);

// Success covers a created project and a cancellation by the user. The template
// archive is downloaded through `client`.
Status scaffold_project_from_template(const ScaffoldRequest& request, http::HttpClient& client);

}  // namespace vlx
