// A CSV reader (RFC 4180) that reads its input a block at a time: a file of any size is read
// with one buffer and the current record in memory.
//
//     CsvReader reader = CsvReader::from_fd(fd);   // pread from offset 0; the fd is borrowed
//     CsvRecord record;
//     while (reader.next(record) == CsvReader::Step::Record) use(record[0], record.size());
//     if (!reader.error().empty()) ...             // "line 7: record has 2 fields, ..."
//
// The dialect: fields separated by commas; a field may be enclosed in double quotes, a doubled
// quote standing for one quote inside, and may then hold separators and line breaks (kept as
// they are); records end at a line feed, a carriage return or both; a line with nothing on it
// is skipped; a UTF-8 byte-order mark at the very start is dropped. The first record fixes the
// field count: a later record with another count is an error. Fields are taken as they are
// (no trimming) and must be UTF-8. A quote inside an unquoted field is an ordinary character;
// text after a closing quote (other than a separator or line end) is an error, as is a quoted
// field still open at the end of the input, and a record whose fields together hold more bytes
// than the reader's limit. The rows and the errors are the same however the input is split
// between reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vlx {

// The fields of one record, held in one buffer.
class CsvRecord {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t i) const {
        std::size_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(data_).substr(start, ends_[i] - start);
    }
    std::vector<std::string> to_strings() const;
    void clear() {
        data_.clear();
        ends_.clear();
    }

private:
    friend class CsvReader;
    std::string data_;
    std::vector<std::size_t> ends_;
};

class CsvReader {
public:
    // Fills `buffer` with up to `size` bytes: the count, 0 at the end, or -1 with `error` set.
    using ReadFn = std::function<long(char* buffer, std::size_t size, std::string& error)>;

    enum class Step { Record, End, Error };

    static constexpr std::size_t DEFAULT_MAX_RECORD_BYTES = std::size_t{64} << 20;

    explicit CsvReader(ReadFn read, std::size_t max_record_bytes = DEFAULT_MAX_RECORD_BYTES);
    // Reads `fd` from offset 0 with pread: the descriptor's own offset is untouched, so
    // several readers may read one descriptor in turn. The descriptor is borrowed.
    static CsvReader from_fd(int fd, std::size_t max_record_bytes = DEFAULT_MAX_RECORD_BYTES);
    // Reads text held in memory (which must outlive the reader).
    static CsvReader from_text(std::string_view text, std::size_t max_record_bytes = DEFAULT_MAX_RECORD_BYTES);

    // The next record. After Error, error() says why; a record that broke the field count or
    // is not UTF-8 is consumed, so reading may go on; an I/O or syntax error is final.
    Step next(CsvRecord& record);
    const std::string& error() const { return error_; }
    // The line (from 1) on which the last record returned began.
    std::uint64_t record_line() const { return record_line_; }

private:
    bool fill();
    Step fail(std::string message, bool final);
    Step finish(CsvRecord& record);
    // Appends to the record's text: false when it is now larger than the limit.
    bool append(CsvRecord& record, const char* data, std::size_t size) const;
    Step too_large();

    ReadFn read_;
    std::size_t max_record_bytes_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool started_ = false;  // the byte-order mark was looked for
    bool eof_ = false;
    bool final_error_ = false;
    bool skip_lf_ = false;  // a carriage return ended the last line: a line feed right after it belongs to it
    std::uint64_t line_ = 1;
    std::uint64_t record_line_ = 0;
    std::size_t expected_fields_ = 0;  // 0 until the first record
    std::string error_;
};

}  // namespace vlx
