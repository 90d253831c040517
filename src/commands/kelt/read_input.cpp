#include "commands/kelt/read_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/utf8.h"

namespace vlx::kelt {

namespace {

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// A failure whose message is its reason, so that a caller may quote either.
CliError failure(CausePtr reason) {
    std::string text = reason->text;
    return CliError::io(std::move(text), std::move(reason));
}

Result<std::string> read_fd_all(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(last_os_error_cause());
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!is_valid_utf8(text)) return failure(make_cause(std::string(kNotUtf8)));
    return text;
}

}  // namespace

Result<std::string> read_all_stdin() { return read_fd_all(STDIN_FILENO); }

Result<std::string> read_text_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(last_os_error_cause());
    Result<std::string> text = read_fd_all(fd);
    ::close(fd);
    return text;
}

Result<std::optional<std::string>> read_stdin_line() {
    std::string line;
    bool any = false;
    for (;;) {
        char c = 0;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(last_os_error_cause());
        }
        if (n == 0) break;
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (!any) return std::optional<std::string>();
    if (line.ends_with('\r')) line.pop_back();
    return std::optional<std::string>(std::move(line));
}

}  // namespace vlx::kelt
