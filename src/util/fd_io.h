// Whole reads and writes through file descriptors. Interrupted calls are
// retried here, so callers never see EINTR.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The names in the directory `dir_fd` ("." and ".." left out), sorted; `*error` is 0, or the
// errno of a failed listing (with what was listed before it). `dir_fd` stays the caller's.
std::vector<std::string> directory_names_at(int dir_fd, int* error);

// Of the standard descriptors 0, 1 and 2, each that is closed is taken by
// /dev/null opened in the other direction (write-only for 0, read-only for 1
// and 2), so that no socket or file the program opens lands on it and a read
// or write through it still fails (EBADF). Called first thing, before
// anything else opens a descriptor; the descriptors it opens stay open for
// the life of the process and are inherited by children, which so find the
// same failing stream at that number.
void reserve_closed_standard_fds() noexcept;

}  // namespace vlx
