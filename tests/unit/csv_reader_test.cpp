// The CSV reader: quoting, line ends, blank lines, the byte-order mark, field counts, UTF-8,
// the record size limit, and input that arrives a few bytes at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/csv_reader.h"

namespace vlx {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every record, then the error text ("" when the input ended cleanly).
std::pair<Rows, std::string> read_all(CsvReader reader) {
    // The loop stops at the first End or Error and keeps the records read before it, so a case can
    // check both how many came through and which error followed.
    Rows rows;
    CsvRecord record;
    for (;;) {
        auto step = reader.next(record);
        if (step == CsvReader::Step::End) return {rows, ""};
        if (step == CsvReader::Step::Error) return {rows, reader.error()};
        rows.push_back(record.to_strings());
    }
}

// The same text delivered `chunk` bytes per read.
CsvReader chunked(const std::string& text, std::size_t chunk,
                  std::size_t max_record_bytes = CsvReader::DEFAULT_MAX_RECORD_BYTES) {
    // The position sits behind a shared pointer so that copies of the lambda still advance one
    // common offset. The text is captured by value and outlives the caller's string.
    auto pos = std::make_shared<std::size_t>(0);
    return CsvReader(
        [text, chunk, pos](char* buffer, std::size_t size, std::string&) -> long {
            // With 8 bytes of text and a chunk of 3 the reads return 3, 3, 2 and then 0, which
            // stands for the end of the input. Including `size` in the minimum keeps the copy
            // within the reader's buffer.
            std::size_t n = std::min({chunk, size, text.size() - *pos});
            std::memcpy(buffer, text.data() + *pos, n);
            *pos += n;
            return static_cast<long>(n);
        },
        max_record_bytes);
}

// Whole, and one and three bytes a read (as a pipe may deliver it).
constexpr std::size_t kChunks[] = {1, 3, std::size_t{1} << 20};

// Each input is read once per chunk size and must give the same rows. One byte a read splits every
// multi-byte unit: a CR from its LF, the byte-order mark, a doubled quote, a UTF-8 character.
TEST(CsvReader, ReadsTheDialect) {
    struct Case {
        const char* name;
        std::string input;
        Rows rows;
    };
    // A line holding only `""` is a record with one empty field, while a line with nothing on it
    // gives no record at all. A quote counts as syntax only at the start of a field, so `5'11"`
    // keeps its quote as text.
    const std::vector<Case> cases = {
        {"plain with LF", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"CRLF and lone CR", "a,b\r\n1,2\r3,4", {{"a", "b"}, {"1", "2"}, {"3", "4"}}},
        {"no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"empty fields", "a,b,c\n,,\n", {{"a", "b", "c"}, {"", "", ""}}},
        {"quoted separators, quotes and line breaks",
         "a,b\n\"x,y\",\"say \"\"hi\"\"\r\nnext\"\n",
         {{"a", "b"}, {"x,y", "say \"hi\"\r\nnext"}}},
        {"quoted empty field is a field", "a\n\"\"\n", {{"a"}, {""}}},
        {"blank lines skipped", "\n\na,b\n\r\n\n1,2\n\n", {{"a", "b"}, {"1", "2"}}},
        {"no trimming", " a , b \n 1 ,2\t\n", {{" a ", " b "}, {" 1 ", "2\t"}}},
        {"byte-order mark dropped", "\xEF\xBB\xBFid,name\n1,x\n", {{"id", "name"}, {"1", "x"}}},
        {"quote inside an unquoted field", "h\n5'11\"\n", {{"h"}, {"5'11\""}}},
        {"UTF-8 kept", "n\n\xC3\xA9t\xC3\xA9\n", {{"n"}, {"\xC3\xA9t\xC3\xA9"}}},
        {"empty input", "", {}},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : kChunks) {
            auto [rows, error] = read_all(chunked(c.input, chunk));
            EXPECT_EQ(error, "") << c.name << " chunk " << chunk;
            EXPECT_EQ(rows, c.rows) << c.name << " chunk " << chunk;
        }
    }
}

// `good_records` includes the header row, so a failure in the first data record leaves 1.
TEST(CsvReader, ReportsBrokenRecordsWithTheirLine) {
    struct Case {
        const char* name;
        std::string input;
        std::size_t good_records;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"short record", "a,b\n1,2\n3\n", 2, "line 3: record has 1 fields, but the header row has 2"},
        {"long record after a multi-line field", "a,b\n\"x\ny\",2\n1,2,3\n", 2,
         "line 4: record has 3 fields, but the header row has 2"},
        {"not UTF-8", "a,b\n1,\xFF\n", 1, "line 2: field 2 is not valid UTF-8"},
        {"UTF-8 cut across two fields", "a,b\n\xC3,\xA9\n", 1, "line 2: field 1 is not valid UTF-8"},
        {"unclosed quote", "a\n\"open\nstill", 1, "line 2: quoted field is not closed"},
        {"text after a closing quote", "a\n\"x\"y\n", 1, "line 2: unexpected text after a closing quote"},
        {"CR LF inside a quoted field counts once", "a,b\n1,\"x\r\ny\"z\n", 1,
         "line 3: unexpected text after a closing quote"},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : kChunks) {
            auto [rows, error] = read_all(chunked(c.input, chunk));
            EXPECT_EQ(rows.size(), c.good_records) << c.name << " chunk " << chunk;
            EXPECT_EQ(error, c.error) << c.name << " chunk " << chunk;
        }
    }
}

// A wrong field count leaves the reader at the next record, so reading can go on; after a quoting
// error there is no certain place to resume.
TEST(CsvReader, ABadRecordCanBeSkippedButASyntaxErrorIsFinal) {
    CsvReader reader = CsvReader::from_text("a,b\n1\n2,3\n");
    CsvRecord record;
    ASSERT_EQ(reader.next(record), CsvReader::Step::Record);
    EXPECT_EQ(reader.next(record), CsvReader::Step::Error);
    ASSERT_EQ(reader.next(record), CsvReader::Step::Record);
    EXPECT_EQ(record.to_strings(), (std::vector<std::string>{"2", "3"}));
    // The skipped record still counts as a line: header 1, short record 2, this one 3.
    EXPECT_EQ(reader.record_line(), 3u);

    CsvReader broken = CsvReader::from_text("a\n\"x\"y\nz\n");
    ASSERT_EQ(broken.next(record), CsvReader::Step::Record);
    EXPECT_EQ(broken.next(record), CsvReader::Step::Error);
    // The error repeats, and the intact record `z` after it is not returned.
    EXPECT_EQ(broken.next(record), CsvReader::Step::Error);
}

// The limit must give the same result whether the record arrives whole or in pieces, and it takes
// precedence over the unclosed quote error.
TEST(CsvReader, RefusesARecordBeyondItsLimitHoweverTheInputArrives) {
    struct Case {
        const char* name;
        std::string input;
        std::size_t good_records;
        std::string error;
    };
    // The count constructor is needed here, since a string literal converted from a C string would
    // end at its first NUL.
    const std::string nuls(150, '\0');
    // The limit counts field content, not syntax. Two fields of 50 bytes pass at 100, although the
    // comma and CR LF make the line longer. In the doubled quotes case 99 letters and two pairs of
    // quotes give 99 + 2 = 101 bytes, one too many. Exactly 100 is still accepted.
    const std::vector<Case> cases = {
        {"quoted field on a later line", "a\n\"" + std::string(1000, 'x') + "\"\n", 1,
         "line 2: record is larger than 100 bytes"},
        {"first record without a line break, NUL bytes", "a" + nuls, 0, "line 1: record is larger than 100 bytes"},
        {"last record without a line break", "a\n" + nuls, 1, "line 2: record is larger than 100 bytes"},
        {"open quote at the end of the input", "a\n\"" + nuls, 1, "line 2: record is larger than 100 bytes"},
        {"closed quote at the end of the input", "a\n\"" + nuls + "\"", 1, "line 2: record is larger than 100 bytes"},
        {"doubled quotes past the limit", "a\n\"" + std::string(99, 'q') + "\"\"\"\"", 1,
         "line 2: record is larger than 100 bytes"},
        {"exactly the limit", "a\n" + std::string(100, 'x'), 2, ""},
        {"the limit in two fields", "a,b\n" + std::string(50, 'x') + "," + std::string(50, 'y') + "\r\n", 2, ""},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : kChunks) {
            auto [rows, error] = read_all(chunked(c.input, chunk, 100));
            EXPECT_EQ(rows.size(), c.good_records) << c.name << " chunk " << chunk;
            EXPECT_EQ(error, c.error) << c.name << " chunk " << chunk;
        }
    }
}

}  // namespace
}  // namespace vlx
