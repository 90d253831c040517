// Whole reads and writes through file descriptors. Interrupted calls are
// retried here, so callers never see EINTR.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vlx {

// Writes every byte; 0, or the errno of the failure (EIO when the descriptor
// takes nothing).
int write_fd_all(int fd, std::string_view bytes);

// The same at `offset`, leaving the file offset alone.
int pwrite_fd_all(int fd, std::string_view bytes, off_t offset);

// Appends what the descriptor gives up to its end to `out`; 0, or the errno.
// More than `limit` bytes give EFBIG, with `out` holding what was read.
int read_fd_all(int fd, std::string& out, std::size_t limit = SIZE_MAX);

// One read of at most `size` bytes: the count (0 at the end), or -1 with errno set.
ssize_t read_fd_some(int fd, void* buffer, std::size_t size);

// Up to `size` bytes at `offset`, fewer only at the end of the file: the
// count, or -1 with errno set.
ssize_t pread_fd_full(int fd, void* buffer, std::size_t size, off_t offset);

// Copies what `from` gives up to its end into `to` (by the kernel where it
// can); 0, or the errno.
int copy_fd_all(int from, int to);

}  // namespace vlx
