/*
 * Takes one connection on a background thread, gathers the request, then sends the fixed reply.
 * The constructor is listening before it starts that thread, so clients can connect once it
 * returns. The gathered bytes need no lock because they are handed out only after a join.
 */
#include "support/raw_capture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vlx::test {

RawCapture::RawCapture(std::string reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The zeroed address asks for port 0, so the kernel picks a free port and getsockname reports
    // it.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("raw capture: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// Shutdown wakes an accept still waiting so that the join can finish; the descriptor is closed
// only once the thread is done with it.
RawCapture::~RawCapture() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
}

std::string RawCapture::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// A repeated call skips the join and returns the same bytes.
std::string RawCapture::request() {
    if (thread_.joinable()) thread_.join();
    return data_;
}

void RawCapture::serve() {
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return;
    char buffer[65536];
    size_t need = std::string::npos;
    while (data_.size() < need) {
        ssize_t n = ::read(conn, buffer, sizeof buffer);
        if (n <= 0) break;
        data_.append(buffer, static_cast<size_t>(n));
        size_t end = data_.find("\r\n\r\n");
        if (need == std::string::npos && end != std::string::npos) {
            // The body's length from the head's content-length, whatever its letter case.
            size_t length = 0;
            size_t line = data_.find("\r\n") + 2;
            while (line < end) {
                size_t next = data_.find("\r\n", line);
                if (next - line > 15 && ::strncasecmp(data_.c_str() + line, "content-length:", 15) == 0) {
                    length = std::stoull(data_.substr(line + 15, next - line - 15));
                }
                line = next + 2;
            }
            // With the blank line found at 60 and a content-length of 5, reading stops at 69
            // bytes; without that header, at 64.
            need = end + 4 + length;
        }
    }
    size_t sent = 0;
    // One write may take only part of the reply.
    while (sent < reply_.size()) {
        ssize_t n = ::write(conn, reply_.data() + sent, reply_.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::close(conn);
}

}  // namespace vlx::test
