#include "json/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/utf8.h"

namespace vlx::json {

Result<std::optional<std::string>> read_owned_file_text(const std::filesystem::path& path, std::string_view name) {
    auto failed = [&](CausePtr cause) { return CliError::io("Failed to read " + std::string(name), std::move(cause)); };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return failed(last_os_error_cause());
    }
    std::string text;
    char buf[16384];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return failed(os_error_cause(err));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!is_valid_utf8(text)) return failed(make_cause("stream did not contain valid UTF-8"));
    return std::optional<std::string>(std::move(text));
}

CliError owned_file_parse_error(std::string_view name, CliError reader_error) {
    return CliError::json("Failed to parse " + std::string(name), make_cause(reader_error.message()));
}

}  // namespace vlx::json
