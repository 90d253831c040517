/*
 * Reads a file whole into memory through one descriptor and hands it on only once all its bytes
 * have passed as UTF-8. Both public functions share read_file and differ just in whether a missing
 * file is an error.
 */
#include "util/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/utf8.h"

namespace vlx {

namespace {

CliError read_error(const std::filesystem::path& path, CausePtr cause) {
    return CliError::io("Failed to read " + display_path(path), std::move(cause));
}

// The bytes, or the errno of the failure (with nothing read).
Result<std::optional<std::string>> read_file(const std::filesystem::path& path, bool missing_ok) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as missing; a permission error still fails. An empty file is not
        // missing: it gives an optional holding an empty string.
        if (missing_ok && errno == ENOENT) return std::optional<std::string>();
        return read_error(path, last_os_error_cause());
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The cause is taken before close, which may change errno.
            CausePtr cause = last_os_error_cause();
            ::close(fd);
            return read_error(path, std::move(cause));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Checked on the joined bytes, since a character may straddle two reads.
    if (!is_valid_utf8(bytes)) return read_error(path, make_cause("stream did not contain valid UTF-8"));
    return std::optional<std::string>(std::move(bytes));
}

}  // namespace

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
    VLX_TRY_ASSIGN(std::optional<std::string> bytes, read_file(path, false));
    return std::move(*bytes);
}

Result<std::optional<std::string>> read_utf8_file_if_present(const std::filesystem::path& path) {
    return read_file(path, true);
}

}  // namespace vlx
