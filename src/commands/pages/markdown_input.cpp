/*
 * Obtains the Markdown for a page from `--content`, standard input or an editor, and splits off
 * its front matter. Explicit input comes first; the editor opens only when neither source gave
 * text and standard error is a terminal. The editor path writes the initial text to a temporary
 * file, waits for the editor to exit and reads the file back. Blank text is refused whatever its
 * source, and an unchanged edit aborts.
 */
#include "commands/pages/markdown_input.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "output.h"
#include "tui/interrupt.h"
#include "util/env.h"
#include "util/file_read.h"
#include "util/process.h"
#include "util/shell_words.h"
#include "util/temp_file.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::pages {

namespace {

constexpr std::string_view kEditorHint = "Set $VISUAL or $EDITOR to your preferred editor.";

Result<std::string> read_stdin_markdown() { return read_stdin_utf8("Failed to read Markdown from stdin"); }

}  // namespace

bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

std::string editor_command() {
    if (auto visual = env_text("VISUAL")) return *visual;
    if (auto editor = env_text("EDITOR")) return *editor;
    return "vi";
}

Result<std::string> edit_in_editor(std::string_view initial) {
    std::string command = editor_command();
    auto words = split_shell_words(command);
    if (!words) {
        return CliError::api_with_hint(
            "Failed to parse editor command `" + command + "`.",
            "Set $VISUAL or $EDITOR to a valid shell-style command, for example `code --wait`.");
    }
    // Without this check an empty command would leave the temporary file's path as the first
    // argument, to be launched as the program.
    if (words->empty()) {
        return CliError::api_with_hint(
            "Editor command cannot be empty.",
            "Set $VISUAL or $EDITOR to your preferred editor, for example `vim` or `code --wait`.");
    }

    // Created only once the command has parsed, so a bad editor setting fails before there is a
    // file to remove.
    auto created = TempFile::create(".tmp", ".md");
    if (!created) return CliError::io("Failed to create temporary file for editor", created.error().cause());
    TempFile file = std::move(created).value();
    if (int err = file.write_all(initial); err != 0) {
        return CliError::io("Failed to write initial content to temporary file", os_error_cause(err));
    }

    ProcessSpec spec;
    // The path is added after the splitting, so it needs no shell quoting: `code --wait` becomes
    // the three arguments `code`, `--wait` and the path.
    spec.argv = std::move(*words);
    spec.argv.push_back(file.path().string());
    ExitStatus status;
    {
        // While the editor owns the terminal, Ctrl-C and Ctrl-\ are the editor's, so that
        // this process always gets to remove its temporary file.
        tui::TerminalSignalsIgnored guard;
        auto child = spawn_process(spec);
        if (!child) return CliError::io("Failed to launch editor `" + command + "`", child.error().cause());
        // The text is read back as soon as this returns, so the command must stay running until
        // editing ends. An editor that hands over to another window and exits at once would be
        // seen as having made no changes.
        status = child->wait();
    }
    if (!status.success()) {
        std::string how = status.code ? "status " + std::to_string(*status.code) : "a signal";
        return CliError::api_with_hint("Editor `" + command + "` exited with " + how + ".", std::string(kEditorHint));
    }

    std::string edited;
    if (int err = file.read_all(edited); err != 0) {
        return CliError::io("Failed to read edited content from temporary file", os_error_cause(err));
    }
    // An editor may save in another encoding, so the bytes are checked before they are used as
    // text.
    if (!is_valid_utf8(edited)) {
        return CliError::io("Failed to read edited content from temporary file",
                            make_cause("stream did not contain valid UTF-8"));
    }
    if (is_blank(edited)) return CliError::api("Aborted — editor content is empty.");
    // Compared byte for byte, so `abc` saved as `abc` plus a line end counts as a change. An
    // initial text that is blank and left alone is reported as empty by the line above instead.
    if (edited == initial) return CliError::api("Aborted — no changes made in editor.");
    return edited;
}

Result<MarkdownInput> read_markdown_input(const std::optional<std::string>& content, std::string_view initial) {
    std::optional<std::string> from_stdin;
    // Read even when `--content` is given, because both must be known to reject the pair. Empty
    // input counts as none, so `--content x < /dev/null` is accepted.
    if (!is_terminal_fd(STDIN_FILENO)) {
        VLX_TRY_ASSIGN(std::string text, read_stdin_markdown());
        if (!text.empty()) from_stdin = std::move(text);
    }

    std::string chosen;
    if (from_stdin && content) {
        return CliError::api_with_hint(
            "Markdown content can come from only one source, but got both `--content` and stdin.",
            "Use either `--content '<markdown>'` or redirect stdin, for example: `vlx pages create < page.md`.");
    }
    if (from_stdin || content) {
        chosen = from_stdin ? std::move(*from_stdin) : *content;
        if (is_blank(chosen)) {
            return CliError::api_with_hint("Markdown content cannot be empty.",
                                           "Provide non-empty Markdown with `--content` or stdin.");
        }
    } else if (is_terminal(StdStream::Err)) {
        // Needs no blank check here, since `edit_in_editor` already refuses blank text.
        VLX_TRY_ASSIGN(chosen, edit_in_editor(initial));
    } else {
        return CliError::api_with_hint(
            "No Markdown content provided.",
            "Provide `--content '<markdown>'` or redirect stdin, for example: `vlx pages edit <page-id> < page.md`.");
    }
    // The blank checks saw the whole text, so input holding just a front-matter block gets this
    // far and yields an empty body.
    return split_frontmatter(chosen);
}

}  // namespace vlx::pages
