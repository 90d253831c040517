// A listener on 127.0.0.1 that keeps the raw bytes of one request exactly as sent, for what the
// fake service's server library does not record that way (headers with empty values, the order
// and framing of multipart bodies). It answers with a fixed reply and closes the connection.
//
//   vlx::test::RawCapture raw;
//   ... send a request to raw.url("/upload") ...
//   std::string bytes = raw.request();   // head and body (body up to its content-length)
#pragma once

#include <string>
#include <thread>

namespace vlx::test {

class RawCapture {
public:
    explicit RawCapture(std::string reply = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    ~RawCapture();
    RawCapture(const RawCapture&) = delete;
    RawCapture& operator=(const RawCapture&) = delete;

    std::string url(const std::string& path) const;
    // Waits until the request has been received and answered; empty when none came.
    std::string request();

private:
    void serve();
    int fd_ = -1;
    int port_ = 0;
    std::string reply_;
    std::thread thread_;
    std::string data_;
};

}  // namespace vlx::test
