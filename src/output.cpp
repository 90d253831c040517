#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vlx {

bool is_terminal_fd(int fd) { return ::isatty(fd) == 1; }

bool is_terminal(StdStream stream) { return is_terminal_fd(stream == StdStream::Out ? 1 : 2); }

namespace {

const char* env_or_null(const char* name) { return std::getenv(name); }

bool env_non_empty(const char* name) {
    const char* v = env_or_null(name);
    return v != nullptr && *v != '\0';
}

}  // namespace

ColorChoice color_choice(StdStream stream) {
    if (env_non_empty("NO_COLOR")) return ColorChoice::Never;
    if (env_non_empty("CLICOLOR_FORCE")) return ColorChoice::Always;
    const char* clicolor = env_or_null("CLICOLOR");
    if (clicolor != nullptr && std::string_view(clicolor) == "0") return ColorChoice::Never;
    if (!is_terminal(stream)) return ColorChoice::Never;
    const char* term = env_or_null("TERM");
    if (term == nullptr || std::string_view(term) != "dumb") return ColorChoice::Always;
    if (clicolor != nullptr || env_or_null("CI") != nullptr) return ColorChoice::Always;
    return ColorChoice::Never;
}

std::string strip_ansi_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '\x1b') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) break;
        char next = text[i + 1];
        if (next == '[') {
            // CSI: parameters and intermediates, then one final byte in 0x40..0x7e.
            std::size_t j = i + 2;
            while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7e)) ++j;
            i = j < text.size() ? j + 1 : j;
        } else if (next == ']') {
            // OSC: ends with BEL or ESC backslash.
            std::size_t j = i + 2;
            while (j < text.size()) {
                if (text[j] == '\x07') {
                    ++j;
                    break;
                }
                if (text[j] == '\x1b' && j + 1 < text.size() && text[j + 1] == '\\') {
                    j += 2;
                    break;
                }
                ++j;
            }
            i = j;
        } else {
            i += 2;
        }
    }
    return out;
}

int write_fd_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

Status StyledStream::write_all(std::string_view bytes) {
    int err = write_fd_all(2, strip_ ? std::string_view(strip_ansi_escapes(bytes)) : bytes);
    if (err != 0) return CliError::io("Failed to write to standard error", os_error_cause(err));
    return {};
}

StyledStream styled_stderr() { return StyledStream(color_choice(StdStream::Err) == ColorChoice::Never); }

}  // namespace vlx
