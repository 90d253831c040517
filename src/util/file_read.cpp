/*
 * Reads whole files and standard input into strings and turns errno values into CliError. The file
 * readers all reach read_file_bytes, which opens the path and hands the descriptor to read_fd_all;
 * read_text adds the UTF-8 check and the rule for a missing file. Nothing is shared between calls.
 */
#include "util/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/fd_io.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace vlx {

namespace {

std::string default_failure(const std::filesystem::path& path) { return "Failed to read " + display_path(path); }

Result<std::optional<std::string>> read_text(const std::filesystem::path& path, bool missing_ok,
                                             std::string_view failure) {
    std::string bytes;
    if (int err = read_file_bytes(path, bytes); err != 0) {
        // Only ENOENT counts as missing; a permission error or a directory still fails. The result
        // is then a success holding an empty optional, unlike an empty file.
        if (missing_ok && err == ENOENT) return std::optional<std::string>();
        return CliError::io(std::string(failure), os_error_cause(err));
    }
    if (!is_valid_utf8(bytes))
        return CliError::io(std::string(failure), make_cause("stream did not contain valid UTF-8"));
    return std::optional<std::string>(std::move(bytes));
}

}  // namespace

int read_file_bytes(const std::filesystem::path& path, std::string& out) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return errno;
    // read_fd_all appends, so bytes already in `out` stay in front, and a failed read can leave
    // part of the file there.
    return read_fd_all(fd.get(), out);
}

Result<std::string> read_whole_file(const std::filesystem::path& path, std::string_view failure) {
    std::string bytes;
    if (int err = read_file_bytes(path, bytes); err != 0)
        return CliError::io(std::string(failure), os_error_cause(err));
    return bytes;
}

std::optional<std::string> read_file_or_nothing(const std::filesystem::path& path) {
    std::string bytes;
    // A read that fails midway drops the bytes gathered so far, so callers never get a truncated
    // file.
    if (read_file_bytes(path, bytes) != 0) return std::nullopt;
    return bytes;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
    return read_utf8_file(path, default_failure(path));
}

Result<std::string> read_utf8_file(const std::filesystem::path& path, std::string_view failure) {
    VLX_TRY_ASSIGN(std::optional<std::string> bytes, read_text(path, false, failure));
    // Dereferencing is sound because read_text with missing_ok false reports ENOENT as an error
    // and never succeeds with an empty optional.
    return std::move(*bytes);
}

Result<std::optional<std::string>> read_utf8_file_if_present(const std::filesystem::path& path) {
    return read_text(path, true, default_failure(path));
}

Result<std::optional<std::string>> read_utf8_file_if_present(const std::filesystem::path& path,
                                                             std::string_view failure) {
    return read_text(path, true, failure);
}

Result<std::string> read_stdin_utf8(std::string_view failure) {
    std::string text;
    // Descriptor 0 is used directly, without a UniqueFd, because this function did not open it.
    if (int err = read_fd_all(STDIN_FILENO, text); err != 0)
        return CliError::io(std::string(failure), os_error_cause(err));
    if (!is_valid_utf8(text))
        return CliError::io(std::string(failure), make_cause("stream did not contain valid UTF-8"));
    return text;
}

}  // namespace vlx
