/*
 * Records are pulled from the input one at a time by a small state machine. It walks a fixed
 * buffer, refills it from a read callback when the cursor reaches its end, and copies field bytes
 * in bulk into the caller's record. The cursor, the line counter and the pending line-feed flag
 * live in the reader, so each call resumes where the last one stopped; the parse state is local
 * and starts afresh. A finished record is checked for field count and UTF-8 after its line end has
 * been consumed, so a bad one can be skipped. Errors found in mid-record are latched, and later
 * calls then return an error at once.
 */
#include "util/csv_reader.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "util/fd_io.h"
#include "util/utf8.h"

namespace vlx {

namespace {

constexpr std::size_t kReadBufferSize = 256 * 1024;
constexpr char kSeparator = ',';

// The first byte in [p, end) equal to a, b or c, or `end`. Whole buffers are scanned sixteen
// bytes at a time.
const char* find_any(const char* p, const char* end, char a, char b, char c) {
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc));
        // The mask has one bit per byte, lowest address first, so the count of trailing zeros is
        // the offset of the first match: a hit at bytes 3 and 9 gives 3. Fewer than sixteen
        // remaining bytes go to the plain loop below, so no load runs past `end`.
        if (int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != a && *p != b && *p != c) ++p;
    return p;
}

bool all_ascii(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
#ifdef __SSE2__
    // The bytes are OR-ed together and the top bits tested once, after the loop: one byte of 0x80
    // or more leaves its bit set.
    __m128i high = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) high = _mm_or_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (_mm_movemask_epi8(high) != 0) return false;
#endif
    for (; p < end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> CsvRecord::to_strings() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
    return out;
}

CsvReader::CsvReader(ReadFn read, std::size_t max_record_bytes)
    : read_(std::move(read)), max_record_bytes_(max_record_bytes), buffer_(kReadBufferSize) {}

CsvReader CsvReader::from_fd(int fd, std::size_t max_record_bytes) {
    // The read position is shared through a pointer because the callback is held in a
    // std::function: copies of it go on from the same offset.
    auto offset = std::make_shared<off_t>(0);
    return CsvReader(
        [fd, offset](char* buffer, std::size_t size, std::string& error) -> long {
            ssize_t n = pread_fd_full(fd, buffer, size, *offset);
            if (n < 0) {
                error = std::strerror(errno);
                return -1;
            }
            *offset += n;
            return static_cast<long>(n);
        },
        max_record_bytes);
}

CsvReader CsvReader::from_text(std::string_view text, std::size_t max_record_bytes) {
    auto rest = std::make_shared<std::string_view>(text);
    return CsvReader(
        [rest](char* buffer, std::size_t size, std::string&) -> long {
            // Once the view is used up this yields 0, which the reader takes as the end of the
            // input.
            std::size_t n = std::min(size, rest->size());
            std::memcpy(buffer, rest->data(), n);
            rest->remove_prefix(n);
            return static_cast<long>(n);
        },
        max_record_bytes);
}

// Call it only when the buffer is used up, as it discards what is left. True does not promise
// data: true with `len_` at 0 means the end of the input.
bool CsvReader::fill() {
    pos_ = 0;
    len_ = 0;
    if (eof_) return true;
    std::string error;
    long n = read_(buffer_.data(), buffer_.size(), error);
    if (n < 0) {
        fail("failed to read: " + error, true);
        return false;
    }
    if (n == 0) eof_ = true;
    len_ = static_cast<std::size_t>(n);
    if (!started_ && len_ > 0) {
        // The mark may straddle two reads only on inputs that deliver a byte or two at a time.
        while (len_ < 3 && !eof_) {
            n = read_(buffer_.data() + len_, buffer_.size() - len_, error);
            if (n < 0) {
                fail("failed to read: " + error, true);
                return false;
            }
            // The end may come while one or two bytes are held. They are still parsed, and the
            // next fill returns empty because `eof_` is set.
            if (n == 0) eof_ = true;
            len_ += static_cast<std::size_t>(n);
        }
        started_ = true;
        if (len_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    }
    return true;
}

// A final error sets a flag that is not cleared again; a later next() replaces the detailed
// message with a general one.
CsvReader::Step CsvReader::fail(std::string message, bool final) {
    error_ = std::move(message);
    if (final) final_error_ = true;
    return Step::Error;
}

CsvReader::Step CsvReader::finish(CsvRecord& record) {
    // Zero can stand for "not fixed yet" because next() closes at least one field before coming
    // here. The count is fixed before the UTF-8 check, so a first record refused for its encoding
    // still sets it.
    if (expected_fields_ == 0) {
        expected_fields_ = record.size();
    } else if (record.size() != expected_fields_) {
        return fail("line " + std::to_string(record_line_) + ": record has " + std::to_string(record.size()) +
                        " fields, but the header row has " + std::to_string(expected_fields_),
                    false);
    }
    // Pure ASCII is valid UTF-8, so the check by field is skipped for it. Otherwise fields are
    // checked one by one: with bytes C3 and A9 in neighbouring fields, the joined text would pass
    // although neither field is valid.
    if (!all_ascii(record.data_)) {
        for (std::size_t i = 0; i < record.size(); ++i) {
            if (!is_valid_utf8(record[i])) {
                return fail(
                    "line " + std::to_string(record_line_) + ": field " + std::to_string(i + 1) + " is not valid UTF-8",
                    false);
            }
        }
    }
    return Step::Record;
}

// The bytes are added before the size is compared, so the record can exceed the limit by one
// chunk, at most a buffer's worth. A record of exactly the limit passes.
bool CsvReader::append(CsvRecord& record, const char* data, std::size_t size) const {
    record.data_.append(data, size);
    return record.data_.size() <= max_record_bytes_;
}

CsvReader::Step CsvReader::too_large() {
    return fail("line " + std::to_string(record_line_) + ": record is larger than " +
                    std::to_string(max_record_bytes_) + " bytes",
                true);
}

CsvReader::Step CsvReader::next(CsvRecord& record) {
    record.clear();
    error_.clear();
    if (final_error_) return fail("the input could not be read further", true);
    enum class State { FieldStart, Unquoted, Quoted, QuoteSeen } state = State::FieldStart;
    bool started_record = false;
    std::uint64_t quote_line = 0;
    bool after_cr = false;  // inside a quoted field, the last byte was a carriage return
    // Fields are stored end to end with their end offsets: "ab,c" becomes the text "abc" with ends
    // 2 and 3. An empty field repeats the previous end.
    auto end_field = [&record] { record.ends_.push_back(record.data_.size()); };
    // A line ends at `c` (CR or LF, under the cursor): consume it.
    auto end_line = [this](char c) {
        ++pos_;
        ++line_;
        if (c == '\r') skip_lf_ = true;
    };

    for (;;) {
        if (pos_ == len_) {
            if (!fill()) return Step::Error;
            // Two cases meet here: an empty buffer is the end of the input, while a cursor already
            // at a non-zero length needs another fill.
            if (len_ == 0 || pos_ == len_) {
                if (len_ == 0) {
                    if (!started_record) return Step::End;
                    if (state == State::Quoted) {
                        return fail("line " + std::to_string(quote_line) + ": quoted field is not closed", true);
                    }
                    // The last line may lack a line end. Input ending in "a," arrives here in
                    // FieldStart and gets its second, empty field.
                    end_field();
                    return finish(record);
                }
                continue;  // the buffer held only the byte-order mark
            }
        }
        const char* buffer = buffer_.data();
        char c = buffer[pos_];
        // The flag is a member because the line feed may come in the next buffer, or after the
        // record has been returned. The first byte seen clears it, so one line feed at most is
        // absorbed, without counting a line.
        if (skip_lf_) {
            skip_lf_ = false;
            if (c == '\n') {
                ++pos_;
                continue;
            }
        }
        if (!started_record) {
            if (c == '\r' || c == '\n') {  // a blank line
                end_line(c);
                continue;
            }
            started_record = true;
            // Taken before any line break inside a quoted field moves `line_`, so messages name
            // the line where the record starts.
            record_line_ = line_;
        }
        switch (state) {
            case State::FieldStart:
                if (c == '"') {
                    state = State::Quoted;
                    quote_line = line_;
                    after_cr = false;
                    ++pos_;
                    break;
                } else if (c == kSeparator) {
                    end_field();
                    ++pos_;
                    break;
                } else if (c == '\r' || c == '\n') {
                    end_line(c);
                    end_field();
                    return finish(record);
                }
                // The byte is not consumed: it belongs to the field and is copied by the scan
                // below.
                state = State::Unquoted;
                [[fallthrough]];
            case State::Unquoted: {
                const char* stop = find_any(buffer + pos_, buffer + len_, kSeparator, '\r', '\n');
                std::size_t end = static_cast<std::size_t>(stop - buffer);
                if (!append(record, buffer + pos_, end - pos_)) return too_large();
                pos_ = end;
                // The field reaches the end of the buffer. It is not closed and the state stays,
                // so the next buffer's bytes are appended to the same field.
                if (pos_ == len_) break;
                char d = buffer[pos_];
                end_field();
                if (d == kSeparator) {
                    ++pos_;
                    state = State::FieldStart;
                    break;
                }
                end_line(d);
                return finish(record);
            }
            case State::Quoted: {
                const char* start = buffer + pos_;
                const void* quote = std::memchr(start, '"', len_ - pos_);
                const char* stop = quote ? static_cast<const char*>(quote) : buffer + len_;
                // Line breaks inside the field count as lines; CR LF counts once.
                for (const char* p = start; p < stop;) {
                    const char* line_break = find_any(p, stop, '\r', '\n', '\n');
                    // Any byte between a carriage return and a line feed separates them. In
                    // "x\r\ny\n" the first pair adds one line and the last line feed another. The
                    // flag outlives the loop so that a pair split between buffers still counts
                    // once.
                    if (line_break != p) after_cr = false;
                    if (line_break == stop) break;
                    if (*line_break == '\r' || !after_cr) ++line_;
                    after_cr = *line_break == '\r';
                    p = line_break + 1;
                }
                if (!append(record, start, static_cast<std::size_t>(stop - start))) return too_large();
                pos_ = static_cast<std::size_t>(stop - buffer);
                if (pos_ < len_) {
                    ++pos_;
                    state = State::QuoteSeen;
                }
                break;
            }
            // A quote just seen either closed the field or is the first of a doubled pair. A state
            // of its own lets that wait for the next byte, even across a refill.
            case State::QuoteSeen:
                if (c == '"') {
                    if (!append(record, "\"", 1)) return too_large();
                    ++pos_;
                    // The quote stands between a preceding carriage return and what follows, so a
                    // line feed next in the field counts as a new line.
                    after_cr = false;
                    state = State::Quoted;
                } else if (c == kSeparator) {
                    end_field();
                    ++pos_;
                    state = State::FieldStart;
                } else if (c == '\r' || c == '\n') {
                    end_line(c);
                    end_field();
                    return finish(record);
                } else {
                    return fail("line " + std::to_string(line_) + ": unexpected text after a closing quote", true);
                }
                break;
        }
    }
}

}  // namespace vlx
