/*
 * Creates a project from a template by passing one request through a fixed sequence: choose the
 * directory, download and sanitize the archive, stage it, ask the user, place the files, then run
 * git and the install. The questions are asked from a callback that the extraction runs on the
 * staged tree, so a refusal or a cancellation leaves the target untouched. ScaffoldOptions carries
 * state across that boundary: the callback writes the git and install choices, and the later steps
 * read them. Cancelling travels as a false or empty result, apart from errors, and ends in
 * success.
 */
#include "project/scaffold.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "project/git.h"
#include "project/template_archive.h"
#include "status.h"
#include "tui/prompt.h"

namespace fs = std::filesystem;

namespace vlx {

namespace {

std::string join(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// A prompt that fails becomes an error and is not taken as a "no".
Result<bool> ask_yes_no(std::string_view question) {
    auto answer = tui::confirm(tui::standard_prompt_terminal(), question, true);
    if (!answer) return context_prompt_failed(tui::prompt_error_cause(answer.error()));
    return *answer;
}

}  // namespace

// Every stat failure reads as absent, including a path that may not be searched.
bool path_exists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void remove_if_empty_dir(const fs::path& dir) {
    std::error_code ec;
    // symlink_status keeps a link to an empty directory from being removed. Should an entry appear
    // after the emptiness check, fs::remove fails on the non-empty directory and nothing is lost.
    if (fs::is_directory(fs::symlink_status(dir, ec)) && fs::is_empty(dir, ec) && !ec) fs::remove(dir, ec);
}

Result<bool> confirm_overwrite(const std::vector<std::string>& conflicts, bool force, bool interactive) {
    // `force` is tested before `interactive`, so it also suppresses the question on a terminal.
    if (conflicts.empty() || force) return true;
    if (!interactive) {
        return CliError::other("Directory has conflicting files: " + join(conflicts), "Use --force to overwrite.");
    }
    tui::SelectPrompt prompt;
    prompt.prompt = "Directory has existing files (" + std::to_string(conflicts.size()) + " conflicts)";
    prompt.items = {"Overwrite conflicting files (" + join(conflicts) + ")", "Cancel"};
    auto choice = tui::select(tui::standard_prompt_terminal(), prompt);
    if (!choice) return context_prompt_failed(tui::prompt_error_cause(choice.error()));
    // Index 1 is "Cancel" in the items above; reordering them would change what this test means.
    if (*choice == 1) {
        print_warning("Cancelled.");
        return false;
    }
    return true;
}

Result<GitChoice> choose_git(const fs::path& project, bool git, bool no_git, bool interactive) {
    GitChoice out;
    if (!git_available()) return out;
    // An existing repository takes precedence over `git`, so none is nested inside it. The path is
    // checked first because the query uses the project as git's working directory, which may not
    // have been created yet.
    if (path_exists(project) && is_inside_git_repository(project)) {
        out.git_exists = true;
    } else if (git) {
        // `git` is tested before `no_git` and wins if both are set.
        out.init_git = true;
    } else if (!no_git && interactive) {
        VLX_TRY_ASSIGN(out.init_git, ask_yes_no("Initialize a git repository?"));
    }
    return out;
}

Result<bool> choose_install(bool install, bool no_install, bool may_ask) {
    // `install` likewise wins over `no_install`.
    if (install) return true;
    if (no_install || !may_ask) return false;
    return ask_yes_no("Install dependencies?");
}

Status run_git_step(const fs::path& project, const GitChoice& git) {
    if (git.init_git) {
        Spinner spinner = start_spinner("Initializing git repository...");
        // A git that cannot be started ends the scaffolding with an error, whereas a `git init`
        // that runs and fails only changes the spinner's message.
        VLX_TRY_ASSIGN(bool initialised, git_init(project));
        spinner.finish_with_message(initialised ? "Git repository initialized" : "Could not initialize git repository");
    } else if (git.git_exists) {
        ColorStream err = ColorStream::open(StdStream::Err);
        (void)err.write_all("  " + styled(Style::Dim, "Git repository already exists") + "\n");
    }
    return {};
}

Result<ProjectDirectory> prompt_project_directory(const std::optional<std::string>& directory) {
    std::error_code ec;
    fs::path working_dir = fs::current_path(ec);
    if (ec) return CliError::io("Failed to determine current directory", os_error_cause(ec.value()));
    ProjectDirectory out;
    out.interactive = is_interactive();
    out.display = ".";
    if (directory) {
        out.display = *directory;
    } else if (out.interactive) {
        tui::InputPrompt prompt;
        prompt.prompt = "Directory (" + display_path(working_dir) + ")";
        prompt.allow_empty = true;
        auto answer = tui::input_text(tui::standard_prompt_terminal(), prompt);
        if (!answer) return context_prompt_failed(tui::prompt_error_cause(answer.error()));
        // An empty answer keeps the default ".", the working directory.
        if (!answer->empty()) out.display = *answer;
    }
    // Joining with an absolute path replaces the left side: from /work, "app" gives /work/app, but
    // "/tmp/app" stays /tmp/app.
    out.path = out.display == "." ? working_dir : working_dir / out.display;
    return out;
}

Result<bool> extract_template(const TemplateExtraction& extract,
                              const std::function<Result<bool>(const fs::path& staged)>& settle) {
    // Optional so that the check can stop the spinner while `settle` asks its questions and start
    // a new one afterwards. When `settle` fails or cancels it stays empty, which is why it is
    // touched again only after success.
    std::optional<Spinner> spinner;
    spinner.emplace(start_spinner("Extracting template files..."));
    bool cancelled = false;
    Status extracted = extract([&](const fs::path& staged) -> Status {
        spinner.reset();
        VLX_TRY_ASSIGN(bool go_on, settle(staged));
        if (!go_on) {
            cancelled = true;
            return CliError::other("Cancelled.");  // never shown: it only stops the extraction
        }
        spinner.emplace(start_spinner("Extracting template files..."));
        return {};
    });
    // Must come before the error test, because a cancellation also arrives as a failed extraction
    // and would otherwise be reported as an error.
    if (cancelled) return false;
    if (!extracted) return std::move(extracted).error();
    spinner->finish_with_message("Template files extracted");
    return true;
}

Result<bool> confirm_staged_overwrite(const fs::path& staged, const fs::path& target, bool force, bool interactive) {
    // Conflicts are looked up by top-level name, so a template file src/index.ts is represented by
    // "src".
    return confirm_overwrite(list_directory_entry_names(target, staged_top_level_names(staged)), force, interactive);
}

// `options` goes both ways: `manager` and `interactive` are read from it, while `git` and
// `install` are filled in during extraction for the steps below and for the caller.
Result<std::optional<PackageManager>> set_up_scaffolded_project(const SanitizedArchive& archive,
                                                                const ProjectDirectory& dir,
                                                                const ScaffoldRequest& request,
                                                                ScaffoldOptions& options, ColorStream& output) {
    const fs::path& project = dir.path;
    const std::optional<std::string>& subdirectory = request.template_.subdirectory;
    // The project directory (and its parents) is created with the files, all or nothing; what
    // the user is asked comes once the archive has passed, before anything is written there.
    auto settle = [&](const fs::path& staged) -> Result<bool> {
        // An empty tree has two meanings: without a subdirectory the archive held no project
        // files, with one the requested path matched nothing. This runs first so that nobody is
        // asked about a template that cannot be used.
        if (staged_top_level_names(staged).empty()) {
            if (!subdirectory) {
                return CliError::other("Template archive contains no project files.",
                                       "Check the GitHub repository URL.");
            }
            return CliError::other("Template path '" + *subdirectory + "' was not found in the GitHub repository.",
                                   "Check the repository, ref, and template path.");
        }
        // The overwrite question precedes the git and install questions, so a user who cancels is
        // asked nothing more.
        VLX_TRY_ASSIGN(bool proceed, confirm_staged_overwrite(staged, project, request.force, dir.interactive));
        if (!proceed) return false;
        VLX_TRY_ASSIGN(options.git, choose_git(project, request.git, request.no_git, dir.interactive));
        VLX_TRY_ASSIGN(options.install, choose_install(request.install, request.no_install,
                                                       dir.interactive && request.offer_install_prompt));
        return true;
    };
    VLX_TRY_ASSIGN(bool extracted, extract_template(
                                       [&](const StagedTreeCheck& check) -> Status {
                                           auto made = extract_sanitized_archive(archive, project, check,
                                                                                 fs::path(dir.display));
                                           if (!made) return std::move(made).error();
                                           return {};
                                       },
                                       settle));
    // An empty result tells the caller that the user cancelled, and returning here keeps git and
    // the install from running in an untouched directory.
    if (!extracted) return std::optional<PackageManager>();
    // git init runs inside the project directory, which may not exist until the extraction has
    // finished.
    VLX_TRY(run_git_step(project, options.git));

    PackageManager manager = PackageManager::Npm;
    bool detected = false;
    if (options.manager) {
        manager = *options.manager;
    } else {
        // Detection waits until the files are in place so that the template's own lockfile or
        // packageManager field is counted.
        VLX_TRY_ASSIGN(auto detection, detect_package_manager(project, true));
        if (detection) {
            manager = detection->manager;
            detected = true;
        } else {
            manager = fallback_package_manager(project);
        }
    }
    // The question is put only when the manager is a fallback guess and is about to be used: an
    // explicit or detected manager settles it, and without an install there is nothing to run.
    if (!options.manager && !detected && options.interactive && options.install) {
        std::vector<PackageManager> choices;
        for (PackageManager pm : {PackageManager::Pnpm, PackageManager::Npm}) {
            // The fallback is offered even when it is not on PATH, so the list is never empty.
            // With both on PATH the fallback is pnpm and both are listed; with neither it is npm,
            // and npm is the only item.
            if (pm == manager || package_manager_on_path(pm, project)) choices.push_back(pm);
        }
        tui::SelectPrompt prompt;
        prompt.prompt = "Package manager?";
        for (std::size_t i = 0; i < choices.size(); ++i) {
            prompt.items.emplace_back(package_manager_name(choices[i]));
            if (choices[i] == manager) prompt.default_index = i;
        }
        auto choice = tui::select(tui::standard_prompt_terminal(), prompt);
        if (!choice) return context_prompt_failed(tui::prompt_error_cause(choice.error()));
        if (*choice >= choices.size()) return CliError::other("Invalid package manager selection.");
        manager = choices[*choice];
    }

    if (options.install) {
        std::string name(package_manager_name(manager));
        VLX_TRY_ASSIGN(bool installed, with_spinner("Installing dependencies with " + name + "...",
                                                    [&] { return install_dependencies(manager, project); }));
        // A failed install is only a warning, since the project files are usable and the command
        // can be repeated by hand. A manager that cannot be started has already returned an error
        // above.
        if (installed) {
            print_success_to(output, "Dependencies installed with " + name);
        } else {
            print_warning_to(output, "Failed to install dependencies");
            print_warning_to(output, "Run '" + name + " install' manually to install dependencies");
        }
    }
    return std::optional<PackageManager>(manager);
}

// Numbers are assigned after the optional steps are chosen, so they have no gaps: "my-app" with
// pnpm and no install gives 1 cd my-app, 2 pnpm install, 3 the first of `last_steps`; "." with an
// install starts directly at `last_steps`.
void print_next_steps(ColorStream& output, std::string_view display, bool installed,
                      const std::vector<std::string>& last_steps, PackageManager manager) {
    std::vector<std::string> steps;
    if (display != ".") steps.push_back("cd " + std::string(display));
    if (!installed) steps.push_back(std::string(package_manager_name(manager)) + " install");
    steps.insert(steps.end(), last_steps.begin(), last_steps.end());
    HumanText out = "\n" + styled(Style::Cyan, "Next steps:") + "\n\n";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        out += "  " + styled(Style::Bold, std::to_string(i + 1) + ".") + " " + styled(Style::Bold, steps[i]) + "\n";
    }
    out += "\n";
    (void)output.write_all(out);
}

Status scaffold_project_from_template(const ScaffoldRequest& request, http::HttpClient& client) {
    VLX_TRY_ASSIGN(ProjectDirectory dir, prompt_project_directory(request.directory));
    VLX_TRY_ASSIGN(TempFile downloaded, download_archive(client, request.template_.archive_url, kArchiveDownloadLimit,
                                                         ArchiveKind::Template));
    VLX_TRY_ASSIGN(SanitizedArchive archive,
                   sanitize_template_archive(std::move(downloaded), request.template_.subdirectory,
                                             kArchiveExtractionLimit, kArchiveEntryLimit, ArchiveKind::Template));

    ScaffoldOptions options;
    options.interactive = dir.interactive;
    options.manager = request.package_manager;
    // Recorded before set-up, which may create the directory; afterwards there would be no telling
    // whose it was.
    bool existed_before = path_exists(dir.path);
    ColorStream output = ColorStream::open(StdStream::Err);
    auto manager = set_up_scaffolded_project(archive, dir, request, options, output);
    if (!manager) {
        // Only a directory that was absent before is cleaned up, and only while empty, so files
        // already placed when a later step failed are kept.
        if (!existed_before) remove_if_empty_dir(dir.path);
        return std::move(manager).error();
    }
    // The outer result holds errors and the inner optional marks a cancellation, so both must be
    // checked before `**manager` is read below.
    if (!*manager) return {};  // the user cancelled
    print_success_to(output, request.project_label + " project created");
    print_next_steps(output, dir.display, options.install, {request.deploy_command}, **manager);
    return {};
}

}  // namespace vlx
