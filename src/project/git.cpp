/*
 * Runs git as a child process and reduces each outcome to a small answer. A git that cannot start
 * makes the repository queries Undecided, which is_inside_git_repository reads as no, while
 * git_init returns it as an error; choose_git therefore asks git_available first.
 */
#include "project/git.h"

#include "util/process.h"
#include "util/whitespace.h"

namespace vlx {

bool git_available() {
    ProcessSpec command;
    command.argv = {"git", "--version"};
    command.in = StdioMode::Null;
    command.out = StdioMode::Null;
    command.err = StdioMode::Null;
    auto done = run_process(command);
    return done && done->success();
}

GitAnswer git_rev_parse_flag(const std::filesystem::path& dir, const char* flag) {
    ProcessSpec command;
    command.argv = {"git", "rev-parse", flag};
    command.cwd = dir;
    command.in = StdioMode::Null;
    auto done = run_captured(command, 64 * 1024);
    if (!done) return GitAnswer::Undecided;
    if (done->status.success())
        return trim_unicode_whitespace(done->out_tail) == "true" ? GitAnswer::Yes : GitAnswer::No;
    // A failing exit alone does not prove there is no repository, so other failures stay
    // Undecided.
    if (done->err_tail.find("not a git repository") != std::string::npos) return GitAnswer::No;
    return GitAnswer::Undecided;
}

// In a bare repository the work-tree query prints "false", so the second query is needed to
// recognise one.
bool is_inside_git_repository(const std::filesystem::path& dir) {
    return git_rev_parse_flag(dir, "--is-inside-work-tree") == GitAnswer::Yes ||
           git_rev_parse_flag(dir, "--is-bare-repository") == GitAnswer::Yes;
}

Result<bool> git_init(const std::filesystem::path& dir) {
    ProcessSpec command;
    command.argv = {"git", "init"};
    command.cwd = dir;
    command.out = StdioMode::Null;
    command.err = StdioMode::Null;
    auto done = run_process(command);
    if (!done) return CliError::io("Failed to run git init", done.error().cause());
    return done->success();
}

}  // namespace vlx
