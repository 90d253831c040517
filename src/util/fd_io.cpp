#include "util/fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/dir_reader.h"
#include "util/unique_fd.h"

namespace vlx {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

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

int pwrite_fd_all(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return 0;
}

ssize_t read_fd_some(int fd, void* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

ssize_t pread_fd_full(int fd, void* buffer, std::size_t size, off_t offset) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int read_fd_all(int fd, std::string& out, std::size_t limit) {
    char buffer[kChunk];
    std::size_t taken = 0;
    for (;;) {
        ssize_t n = read_fd_some(fd, buffer, sizeof buffer);
        if (n < 0) return errno;
        if (n == 0) return 0;
        std::size_t count = static_cast<std::size_t>(n);
        if (count > limit - taken) {
            out.append(buffer, limit - taken);
            return EFBIG;
        }
        taken += count;
        out.append(buffer, count);
    }
}

int copy_fd_all(int from, int to) {
    // The kernel copies between files itself where it can. It stops at the
    // end, or where it cannot go on (a pipe, another file system on an old
    // kernel, a file whose size it does not know); whatever is left is copied
    // through a buffer.
    for (;;) {
        ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        break;
    }
    char buffer[kChunk];
    for (;;) {
        ssize_t n = read_fd_some(from, buffer, sizeof buffer);
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (int err = write_fd_all(to, std::string_view(buffer, static_cast<std::size_t>(n))); err != 0) return err;
    }
}

std::vector<std::string> directory_names_at(int dir_fd, int* error) {
    std::vector<std::string> names;
    DirReader dir = DirReader::at(dir_fd);
    (void)dir.read_names(names);
    *error = dir.error();
    std::sort(names.begin(), names.end());
    return names;
}

void reserve_closed_standard_fds() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, which is `fd` once those below it are open.
        // Kept open on purpose for the life of the process: no owner closes it.
        int reserved = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (reserved == fd) continue;
        // Nothing to reserve with (no /dev/null), or another number taken.
        UniqueFd stray(reserved);
        return;
    }
}

}  // namespace vlx
