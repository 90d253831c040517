/*
 * Produces request bodies through read callbacks and joins them into multipart forms. Each stream
 * keeps its position in shared state captured by its callbacks, so that rewind acts on what read
 * uses and copies of a BodyStream advance together. MultipartForm gathers framing bytes and part
 * streams as segments in sending order, and into_stream moves them into one stream that drains
 * them in turn. The form's content_length has to be asked before into_stream, which takes the
 * segments away.
 */
#include "http/request_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/fd_io.h"
#include "util/random.h"
#include "util/unique_fd.h"

namespace vlx::http {

namespace {

// Accepts visible ASCII without the separators, so a space, a control byte or any byte of a
// multi-byte UTF-8 character ends a token.
bool is_token_char(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

// Names and file names inside Content-Disposition, escaped as HTML forms do.
std::string escape_disposition(std::string_view text) {
    // A raw quote or line break would end the quoted name or the header line early, so `a"b`
    // becomes `a%22b`. A percent sign is left as it is.
    std::string out;
    for (char c : text) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

std::string random_boundary() {
    unsigned char bytes[32];
    // Without the kernel's generator the boundary need only be unlikely in the content: a fixed
    // pattern takes its place.
    if (fill_random(bytes) != 0) {
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        // The 32 bytes give 64 hex digits, with dashes before bytes 8, 16 and 24: 67 characters,
        // within the 70 that multipart allows.
        if (i > 0 && i % 8 == 0) out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

}  // namespace

Result<BodyStream> file_body_stream(const std::filesystem::path& path) {
    // Both callbacks need the descriptor, and std::function requires copyable callables, so it is
    // held through a shared_ptr and lives as long as any copy of them.
    auto handle = std::make_shared<UniqueFd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!handle->valid()) return CliError::io("Failed to open " + display_path(path), last_os_error_cause());
    // The size is asked of the open descriptor, so it belongs to the file that is read even if the
    // path is replaced meanwhile.
    struct stat st {};
    if (::fstat(handle->get(), &st) != 0)
        return CliError::io("Failed to open " + display_path(path), last_os_error_cause());
    // open(2) accepts a directory for reading, so it is turned away here instead of failing at the
    // first read.
    if (S_ISDIR(st.st_mode)) return CliError::io("Failed to open " + display_path(path), os_error_cause(EISDIR));
    auto size = static_cast<std::uint64_t>(st.st_size);
    auto sent = std::make_shared<std::uint64_t>(0);
    BodyStream stream;
    stream.size = size;
    stream.read = [handle, sent, size, path](char* buffer, std::size_t capacity) -> Result<std::size_t> {
        // Reading stops at the size noted on opening, so bytes appended to the file later are not
        // sent beyond the announced length.
        std::uint64_t left = size - *sent;
        if (left == 0) return std::size_t{0};
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity));
        ssize_t n = read_fd_some(handle->get(), buffer, want);
        if (n < 0) return CliError::io("Failed to read " + display_path(path), last_os_error_cause());
        // Bytes are still owed here, and returning 0 would look like the regular end of the body.
        if (n == 0) {
            return CliError::io("Failed to read " + display_path(path),
                                make_cause("the file became shorter while it was being sent"));
        }
        *sent += static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
    };
    stream.rewind = [handle, sent, path]() -> Status {
        // The count is reset only once the seek has worked, because it must agree with the
        // descriptor's position.
        if (::lseek(handle->get(), 0, SEEK_SET) != 0) {
            return CliError::io("Failed to read " + display_path(path), last_os_error_cause());
        }
        *sent = 0;
        return {};
    };
    return stream;
}

BodyStream file_range_body_stream(int fd, std::uint64_t offset, std::uint64_t length, std::string shown_name,
                                  std::shared_ptr<std::optional<CliError>> read_failure) {
    auto done = std::make_shared<std::uint64_t>(0);
    BodyStream stream;
    stream.size = length;
    stream.read = [fd, offset, length, shown_name, done, read_failure](char* buffer,
                                                                       std::size_t capacity) -> Result<std::size_t> {
        auto failed = [&](CausePtr cause) -> Result<std::size_t> {
            CliError error = CliError::io("Failed to read " + shown_name, std::move(cause));
            if (read_failure) *read_failure = error;
            return error;
        };
        std::uint64_t left = length - *done;
        if (left == 0) return std::size_t{0};
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity));
        // With offset 1000 and 200 bytes done, the next read starts at 1200. pread leaves the
        // descriptor's own position alone, which is why rewind only has to reset the count.
        ssize_t n = pread_fd_full(fd, buffer, want, static_cast<off_t>(offset + *done));
        if (n < 0) return failed(last_os_error_cause());
        if (n == 0) return failed(make_cause("the file became shorter while it was being sent"));
        *done += static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
    };
    stream.rewind = [done]() -> Status {
        *done = 0;
        return {};
    };
    return stream;
}

BodyStream borrowed_body_stream(std::string_view bytes) {
    auto offset = std::make_shared<std::size_t>(0);
    BodyStream stream;
    stream.size = bytes.size();
    stream.read = [bytes, offset](char* buffer, std::size_t capacity) -> Result<std::size_t> {
        // Once all bytes are out the minimum is 0, which is also the signal for the end, so no
        // separate test is needed.
        std::size_t n = std::min(capacity, bytes.size() - *offset);
        std::memcpy(buffer, bytes.data() + *offset, n);
        *offset += n;
        return n;
    };
    stream.rewind = [offset]() -> Status {
        *offset = 0;
        return {};
    };
    return stream;
}

// Scans from left to right and reports the first fault. For "text/plain; charset=utf-8", type_end
// is 4 and sub_end is 10, so `rest` begins at the semicolon; within it the name ends at 9 and the
// value at 15, which is the end.
Status check_media_type(std::string_view text) {
    auto token_end = [](std::string_view s, size_t from) {
        while (from < s.size() && is_token_char(static_cast<unsigned char>(s[from]))) ++from;
        return from;
    };
    size_t type_end = token_end(text, 0);
    if (type_end == 0) return CliError::request("invalid media type", make_cause("the type is missing"));
    if (type_end == text.size() || text[type_end] != '/') {
        return CliError::request("invalid media type",
                                 make_cause("a slash (/) was missing between the type and subtype"));
    }
    size_t sub_end = token_end(text, type_end + 1);
    if (sub_end == type_end + 1) return CliError::request("invalid media type", make_cause("the subtype is missing"));
    std::string_view rest = text.substr(sub_end);
    // Parameters: *( OWS ";" OWS name "=" ( token / quoted-string ) )
    size_t i = 0;
    auto skip_ows = [&] {
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    };
    for (;;) {
        skip_ows();
        if (i == rest.size()) return {};
        if (rest[i] != ';') {
            // `i` counts within `rest`; adding sub_end gives the position in the whole text,
            // counted from 0.
            return CliError::request("invalid media type",
                                     make_cause("invalid character at position " + std::to_string(sub_end + i)));
        }
        ++i;
        skip_ows();
        size_t name_end = token_end(rest, i);
        // A trailing semicolon, as in "text/plain;", fails here because the name is empty.
        if (name_end == i || name_end == rest.size() || rest[name_end] != '=') {
            return CliError::request("invalid media type", make_cause("a parameter is malformed"));
        }
        i = name_end + 1;
        if (i < rest.size() && rest[i] == '"') {
            ++i;
            while (i < rest.size() && rest[i] != '"') {
                // The backslash takes the next character along, so an escaped quote does not end
                // the string. Line breaks and NUL stay forbidden even when escaped.
                if (rest[i] == '\\') ++i;
                if (i < rest.size() && (rest[i] == '\r' || rest[i] == '\n' || rest[i] == '\0')) {
                    return CliError::request("invalid media type", make_cause("a parameter is malformed"));
                }
                ++i;
            }
            // After a final backslash `i` stands one past the end, hence the test with >= instead
            // of ==.
            if (i >= rest.size()) return CliError::request("invalid media type", make_cause("a quote is not closed"));
            ++i;
        } else {
            size_t value_end = token_end(rest, i);
            if (value_end == i) return CliError::request("invalid media type", make_cause("a parameter is malformed"));
            i = value_end;
        }
    }
}

MultipartForm::MultipartForm() : boundary_(random_boundary()) {}

// Extends the last segment when it holds bytes, so consecutive text parts and framing share one
// segment; after a stream a new segment begins.
void MultipartForm::push_bytes(std::string bytes) {
    if (!segments_.empty() && !segments_.back().stream) {
        segments_.back().bytes += bytes;
    } else {
        segments_.push_back(Segment{std::move(bytes), std::nullopt});
    }
}

// Only the name is escaped. The value follows the blank line unchanged, and the part gets no
// Content-Type line.
void MultipartForm::add_text(std::string name, std::string value) {
    push_bytes("--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + escape_disposition(name) +
               "\"\r\n\r\n" + value + "\r\n");
}

Status MultipartForm::add_stream(std::string name, BodyStream content, std::optional<std::string> file_name,
                                 std::optional<std::string> content_type) {
    if (content_type) {
        // Checked before anything is pushed, so a rejected type leaves the form unchanged.
        VLX_TRY(check_media_type(*content_type));
    }
    std::string head =
        "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + escape_disposition(name) + "\"";
    if (file_name) head += "; filename=\"" + escape_disposition(*file_name) + "\"";
    head += "\r\n";
    if (content_type) head += "Content-Type: " + *content_type + "\r\n";
    head += "\r\n";
    push_bytes(std::move(head));
    segments_.push_back(Segment{{}, std::move(content)});
    // The next "--" boundary line has to start on a line of its own, whatever the content ended
    // with.
    push_bytes("\r\n");
    return {};
}

std::string MultipartForm::content_type() const { return "multipart/form-data; boundary=" + boundary_; }

std::optional<std::uint64_t> MultipartForm::content_length() const {
    // Counts the closing line in advance, since into_stream has yet to append it: an empty form
    // with a boundary of 67 characters gives 73.
    std::uint64_t total = boundary_.size() + 6;  // "--" boundary "--\r\n"
    for (const Segment& segment : segments_) {
        if (segment.stream) {
            if (!segment.stream->size) return std::nullopt;
            total += *segment.stream->size;
        } else {
            total += segment.bytes.size();
        }
    }
    return total;
}

BodyStream MultipartForm::into_stream() && {
    // Appended before the loop below, so the total includes the closing line and agrees with what
    // content_length returned earlier.
    push_bytes("--" + boundary_ + "--\r\n");
    struct State {
        std::vector<Segment> segments;
        std::size_t index = 0;
        std::size_t offset = 0;  // within a bytes segment
    };
    BodyStream out;
    out.size = std::nullopt;
    bool rewindable = true;
    std::uint64_t total = 0;
    bool known = true;
    for (const Segment& segment : segments_) {
        if (segment.stream) {
            // A single part that cannot be rewound makes the whole form sendable only once;
            // out.rewind then stays empty.
            if (!segment.stream->rewind) rewindable = false;
            if (segment.stream->size) total += *segment.stream->size;
            else known = false;
        } else {
            total += segment.bytes.size();
        }
    }
    if (known) out.size = total;
    auto state = std::make_shared<State>();
    state->segments = std::move(segments_);
    // A call returns bytes of one segment at most: with 40 framing bytes left and a capacity of
    // 100 it returns 40. Since 0 means the end to the caller, used-up segments are skipped inside
    // the loop. The capacity must therefore be above 0.
    out.read = [state](char* buffer, std::size_t capacity) -> Result<std::size_t> {
        while (state->index < state->segments.size()) {
            Segment& segment = state->segments[state->index];
            if (segment.stream) {
                // A part that returns 0 is finished, and control falls through to the next
                // segment; its error is passed on as it is.
                VLX_TRY_ASSIGN(std::size_t n, segment.stream->read(buffer, capacity));
                if (n > 0) return n;
            } else if (state->offset < segment.bytes.size()) {
                std::size_t n = std::min(capacity, segment.bytes.size() - state->offset);
                std::memcpy(buffer, segment.bytes.data() + state->offset, n);
                state->offset += n;
                return n;
            }
            ++state->index;
            state->offset = 0;
        }
        return std::size_t{0};
    };
    if (rewindable) {
        out.rewind = [state]() -> Status {
            // Rewinds the streams of all segments, including those not yet reached. The form's own
            // position is reset only when all of them succeed, so after a failure it may no longer
            // agree with the parts.
            for (Segment& segment : state->segments) {
                if (segment.stream) VLX_TRY(segment.stream->rewind());
            }
            state->index = 0;
            state->offset = 0;
            return {};
        };
    }
    return out;
}

}  // namespace vlx::http
