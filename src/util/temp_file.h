// A private temporary file (mode 0600, created exclusively with a random name) in the
// system's temporary directory (TMPDIR when it names one, else /tmp), removed when the object
// goes away, on every way out.
#pragma once

#include <filesystem>
#include <string_view>

#include "error.h"

namespace vlx {

class TempFile {
public:
    // "<dir>/<prefix>XXXXXX<suffix>"; the error is the system's.
    static Result<TempFile> create(std::string_view prefix, std::string_view suffix);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const { return path_; }
    // The open descriptor (read-write, close-on-exec), owned by the object.
    int fd() const { return fd_; }
    // Writes the whole content at the start of the file (which is still empty); returns 0 or the errno.
    int write_all(std::string_view content);
    // Reads the file again from its path (the editor may have replaced it); 0 or the errno.
    int read_all(std::string& out) const;

private:
    TempFile() = default;
    void remove();

    std::filesystem::path path_;
    int fd_ = -1;
};

// The system's temporary directory: TMPDIR when it names a directory, else /tmp.
std::filesystem::path system_temp_directory();

// A new directory with a random name (mode 0700), removed with everything in it when the object
// goes away, on every way out, unless it was released.
class TempDir {
public:
    // "<parent>/<prefix>XXXXXX" (6 random ASCII letters and digits); a failure is
    // CliError::Io `failure` with the system's error as cause.
    static Result<TempDir> create_in(const std::filesystem::path& parent, std::string_view prefix,
                                     std::string_view failure = "Failed to create a temporary directory");
    // The same in system_temp_directory().
    static Result<TempDir> create(std::string_view prefix,
                                  std::string_view failure = "Failed to create a temporary directory");

    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    // Keeps the directory: it is no longer removed. Returns its path.
    std::filesystem::path release();
    // Removes the directory now, ignoring errors.
    void remove();

private:
    TempDir() = default;
    std::filesystem::path path_;
};

}  // namespace vlx
