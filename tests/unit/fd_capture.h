// Small helpers for tests that check bytes written to file descriptors.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vlx::test {

// A pipe whose write end is handed to the code under test; `drain` closes the
// write end and returns everything written.
class Pipe {
public:
    Pipe() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read_ = fds[0];
            write_ = fds[1];
        }
    }
    ~Pipe() {
        if (read_ >= 0) ::close(read_);
        if (write_ >= 0) ::close(write_);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int write_fd() const { return write_; }

    // What has been written so far, without closing the write end.
    std::string read_available() {
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{read_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
            ssize_t n = ::read(read_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    std::string drain() {
        if (write_ >= 0) {
            ::close(write_);
            write_ = -1;
        }
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(read_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }

private:
    int read_ = -1;
    int write_ = -1;
};

// Redirects a file descriptor (standard error by default) into a temporary
// file for the life of the object; `take` restores it and returns the bytes.
class CaptureFd {
public:
    explicit CaptureFd(int fd = 2) : fd_(fd) {
        file_ = std::tmpfile();
        saved_ = ::dup(fd_);
        ::dup2(::fileno(file_), fd_);
    }
    ~CaptureFd() {
        restore();
        if (file_ != nullptr) std::fclose(file_);
    }
    CaptureFd(const CaptureFd&) = delete;
    CaptureFd& operator=(const CaptureFd&) = delete;

    std::string take() {
        restore();
        std::string out;
        ::lseek(::fileno(file_), 0, SEEK_SET);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(::fileno(file_), buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        ::ftruncate(::fileno(file_), 0);
        ::lseek(::fileno(file_), 0, SEEK_SET);
        return out;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            ::dup2(saved_, fd_);
            ::close(saved_);
            saved_ = -1;
        }
    }
    int fd_;
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

}  // namespace vlx::test
