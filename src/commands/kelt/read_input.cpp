/*
 * Reads text from standard input or a file and reports failures with the bare reason as message.
 * The two whole-input readers gather bytes and an error number, then share checked_text for the
 * verdict; the line reader works byte by byte.
 */
#include "commands/kelt/read_input.h"

#include <unistd.h>

#include <cerrno>

#include "util/fd_io.h"
#include "util/file_read.h"
#include "util/utf8.h"

namespace vlx::kelt {

namespace {

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// A failure whose message is its reason, so that a caller may quote either.
CliError failure(CausePtr reason) {
    // Copied out first, because the next line moves the cause away.
    std::string text = reason->text;
    return CliError::io(std::move(text), std::move(reason));
}

Result<std::string> checked_text(int err, std::string text) {
    // A read error takes precedence, so partial text is not judged as UTF-8.
    if (err != 0) return failure(os_error_cause(err));
    if (!is_valid_utf8(text)) return failure(make_cause(std::string(kNotUtf8)));
    return text;
}

}  // namespace

Result<std::string> read_all_stdin() {
    std::string text;
    int err = read_fd_all(STDIN_FILENO, text);
    return checked_text(err, std::move(text));
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
    std::string text;
    int err = read_file_bytes(path, text);
    return checked_text(err, std::move(text));
}

Result<std::optional<std::string>> read_stdin_line() {
    std::string line;
    bool any = false;
    for (;;) {
        char c = 0;
        // Reading single bytes takes nothing beyond the newline from the descriptor.
        ssize_t n = read_fd_some(STDIN_FILENO, &c, 1);
        if (n < 0) return failure(last_os_error_cause());
        if (n == 0) break;
        // Set before the newline test, so a blank line yields an empty string and only end of
        // input yields none.
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (!any) return std::optional<std::string>();
    // One carriage return is dropped: "yes\r\n" becomes "yes".
    if (line.ends_with('\r')) line.pop_back();
    return std::optional<std::string>(std::move(line));
}

}  // namespace vlx::kelt
