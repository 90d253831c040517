#include "util/csv_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "util/utf8.h"

namespace vlx {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr char kSeparator = ',';

bool all_ascii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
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
    : read_(std::move(read)), max_record_bytes_(max_record_bytes), buffer_(kBufferSize) {}

CsvReader CsvReader::from_fd(int fd, std::size_t max_record_bytes) {
    auto offset = std::make_shared<off_t>(0);
    return CsvReader(
        [fd, offset](char* buffer, std::size_t size, std::string& error) -> long {
            for (;;) {
                ssize_t n = ::pread(fd, buffer, size, *offset);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    error = std::strerror(errno);
                    return -1;
                }
                *offset += n;
                return static_cast<long>(n);
            }
        },
        max_record_bytes);
}

CsvReader CsvReader::from_text(std::string_view text, std::size_t max_record_bytes) {
    auto rest = std::make_shared<std::string_view>(text);
    return CsvReader(
        [rest](char* buffer, std::size_t size, std::string&) -> long {
            std::size_t n = std::min(size, rest->size());
            std::memcpy(buffer, rest->data(), n);
            rest->remove_prefix(n);
            return static_cast<long>(n);
        },
        max_record_bytes);
}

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
            if (n == 0) eof_ = true;
            len_ += static_cast<std::size_t>(n);
        }
        started_ = true;
        if (len_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    }
    return true;
}

CsvReader::Step CsvReader::fail(std::string message, bool final) {
    error_ = std::move(message);
    if (final) final_error_ = true;
    return Step::Error;
}

CsvReader::Step CsvReader::finish(CsvRecord& record) {
    if (expected_fields_ == 0) {
        expected_fields_ = record.size();
    } else if (record.size() != expected_fields_) {
        return fail("line " + std::to_string(record_line_) + ": record has " + std::to_string(record.size()) +
                        " fields, but the header row has " + std::to_string(expected_fields_),
                    false);
    }
    if (!all_ascii(record.data_)) {
        for (std::size_t i = 0; i < record.size(); ++i) {
            if (!is_valid_utf8(record[i])) {
                return fail("line " + std::to_string(record_line_) + ": field " + std::to_string(i + 1) +
                                " is not valid UTF-8",
                            false);
            }
        }
    }
    return Step::Record;
}

CsvReader::Step CsvReader::next(CsvRecord& record) {
    record.clear();
    error_.clear();
    if (final_error_) return fail("the input could not be read further", true);
    enum class State { FieldStart, Unquoted, Quoted, QuoteSeen } state = State::FieldStart;
    bool started_record = false;
    std::uint64_t quote_line = 0;
    bool after_cr = false;  // inside a quoted field, the last byte was a carriage return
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
            if (len_ == 0 || pos_ == len_) {
                if (len_ == 0) {
                    if (!started_record) return Step::End;
                    if (state == State::Quoted) {
                        return fail("line " + std::to_string(quote_line) + ": quoted field is not closed", true);
                    }
                    end_field();
                    return finish(record);
                }
                continue;  // the buffer held only the byte-order mark
            }
        }
        if (record.data_.size() > max_record_bytes_) {
            return fail("line " + std::to_string(record_line_) + ": record is larger than " +
                            std::to_string(max_record_bytes_) + " bytes",
                        true);
        }
        char c = buffer_[pos_];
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
            record_line_ = line_;
        }
        switch (state) {
            case State::FieldStart:
                if (c == '"') {
                    state = State::Quoted;
                    quote_line = line_;
                    after_cr = false;
                    ++pos_;
                } else if (c == kSeparator) {
                    end_field();
                    ++pos_;
                } else if (c == '\r' || c == '\n') {
                    end_line(c);
                    end_field();
                    return finish(record);
                } else {
                    state = State::Unquoted;
                }
                break;
            case State::Unquoted: {
                std::size_t start = pos_;
                while (pos_ < len_) {
                    char d = buffer_[pos_];
                    if (d == kSeparator || d == '\r' || d == '\n') break;
                    ++pos_;
                }
                record.data_.append(buffer_.data() + start, pos_ - start);
                if (pos_ == len_) break;
                char d = buffer_[pos_];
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
                std::size_t start = pos_;
                while (pos_ < len_ && buffer_[pos_] != '"') {
                    char d = buffer_[pos_];
                    // Line breaks inside the field count as lines; CR LF counts once.
                    if ((d == '\n' && !after_cr) || d == '\r') ++line_;
                    after_cr = d == '\r';
                    ++pos_;
                }
                record.data_.append(buffer_.data() + start, pos_ - start);
                if (pos_ < len_) {
                    ++pos_;
                    state = State::QuoteSeen;
                }
                break;
            }
            case State::QuoteSeen:
                if (c == '"') {
                    record.data_.push_back('"');
                    ++pos_;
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
