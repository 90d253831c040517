#include "util/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vlx {

std::filesystem::path system_temp_directory() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0') {
        struct stat st;
        if (::stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode)) return tmpdir;
    }
    return "/tmp";
}

Result<TempFile> TempFile::create(std::string_view prefix, std::string_view suffix) {
    std::string pattern = (system_temp_directory() / (std::string(prefix) + "XXXXXX" + std::string(suffix))).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = ::mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return CliError::io("Failed to create a temporary file", last_os_error_cause());
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    TempFile file;
    file.path_ = std::filesystem::path(buffer.data());
    file.fd_ = fd;
    return file;
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
    other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TempFile::~TempFile() { remove(); }

void TempFile::remove() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

int TempFile::write_all(std::string_view content) {
    if (fd_ < 0) return EBADF;
    while (!content.empty()) {
        ssize_t n = ::write(fd_, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int TempFile::read_all(std::string& out) const {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return err;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

// ---------------------------------------------------------------------------
// TempDir

Result<TempDir> TempDir::create_in(const std::filesystem::path& parent, std::string_view prefix,
                                   std::string_view failure) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return CliError::io(std::string(failure), last_os_error_cause());
    TempDir dir;
    dir.path_ = std::filesystem::path(pattern);
    return dir;
}

Result<TempDir> TempDir::create(std::string_view prefix, std::string_view failure) {
    return create_in(system_temp_directory(), prefix, failure);
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempDir::~TempDir() { remove(); }

std::filesystem::path TempDir::release() {
    std::filesystem::path kept = std::move(path_);
    path_.clear();
    return kept;
}

void TempDir::remove() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    path_.clear();
}

}  // namespace vlx
