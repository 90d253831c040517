/*
 * Reads standard input or a named file to its end through one shared loop, then checks the
 * collected bytes as UTF-8 before returning them. The caller's message heads every failure, and
 * the cause tells a failed read from bad text.
 */
#include "util/text_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/utf8.h"

namespace vlx {

namespace {

// Reads a descriptor to its end; the errno of a failed read, or 0.
int read_fd_all(int fd, std::string& out) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            // What was read before the failure stays in `out`; both callers drop it and return the
            // error.
            return errno;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<std::string> checked_text(std::string text, std::string_view message) {
    if (!is_valid_utf8(text)) return CliError::io(std::string(message), make_cause("stream did not contain valid UTF-8"));
    return text;
}

}  // namespace

Result<std::string> read_stdin_utf8(std::string_view message) {
    std::string text;
    if (int err = read_fd_all(STDIN_FILENO, text); err != 0) return CliError::io(std::string(message), os_error_cause(err));
    return checked_text(std::move(text), message);
}

Result<std::string> read_file_utf8(const std::filesystem::path& path, std::string_view message) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CliError::io(std::string(message), last_os_error_cause());
    std::string text;
    // The errno comes back as a value, so the close below cannot overwrite it before it is
    // reported.
    int err = read_fd_all(fd, text);
    ::close(fd);
    if (err != 0) return CliError::io(std::string(message), os_error_cause(err));
    return checked_text(std::move(text), message);
}

}  // namespace vlx
