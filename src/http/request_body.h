// Request bodies that are sent piece by piece: files, caller buffers and multipart forms.
// Nothing here holds a whole file in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace vlx::http {

// A body produced by a read callback.
struct BodyStream {
    // Sent as content-length when known; the body is sent in chunks otherwise.
    std::optional<std::uint64_t> size;
    // Fills up to `capacity` bytes and returns how many; 0 at the end.
    std::function<Result<std::size_t>(char* buffer, std::size_t capacity)> read;
    // Starts the body again from its first byte, so that it can be sent once more (a 307 or
    // 308 redirect). Empty when the body can be sent only once.
    std::function<Status()> rewind;
};

// Opens a file as a body of its current size. Fails with "Failed to open <path>".
// A file that shrinks while it is sent fails the request instead of sending short.
Result<BodyStream> file_body_stream(const std::filesystem::path& path);

// `length` bytes of an open file from `offset` on, read with pread(2): the descriptor stays the
// caller's and must stay open until the request has finished. A read that fails, or a file that
// ends early, fails the request with "Failed to read <shown_name>" instead of sending short;
// `read_failure`, when given, receives that error too, so that the caller can tell it from a
// failure of the transfer.
BodyStream file_range_body_stream(int fd, std::uint64_t offset, std::uint64_t length, std::string shown_name,
                                  std::shared_ptr<std::optional<CliError>> read_failure = nullptr);

// A body over bytes that the caller keeps alive until the request has finished.
BodyStream borrowed_body_stream(std::string_view bytes);

// A multipart/form-data body with a random boundary. Parts are sent in the order added.
class MultipartForm {
public:
    MultipartForm();

    void add_text(std::string name, std::string value);
    // A part whose content comes from a stream, with an optional file name and content type.
    // Fails when the content type is not a media type ("type/subtype" with optional parameters).
    Status add_stream(std::string name, BodyStream content, std::optional<std::string> file_name,
                      std::optional<std::string> content_type);

    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=<boundary>"
    std::string content_type() const;
    // The size of the whole encoded form, when every part's size is known.
    std::optional<std::uint64_t> content_length() const;
    // The encoded form as one stream; rewindable when every part is.
    BodyStream into_stream() &&;

private:
    struct Segment {
        std::string bytes;                 // fixed framing or text content
        std::optional<BodyStream> stream;  // streamed content, when set
    };
    void push_bytes(std::string bytes);

    std::string boundary_;
    std::vector<Segment> segments_;
};

// Checks a media type such as "application/gzip" or "text/plain; charset=utf-8";
// the error text tells what is wrong.
Status check_media_type(std::string_view text);

}  // namespace vlx::http
