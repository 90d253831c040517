// libFuzzer target over the CSV reader: any bytes read without a crash and with the same result
// whether they arrive whole or a few bytes at a time; every record has the header's field count
// and UTF-8 fields; and the records written back (every field quoted) read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/csv_reader.h"
#include "util/utf8.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The records up to the first error, and that error ("" at a clean end). Field-count and UTF-8
// errors are skipped past, as the reader allows; they are kept in `errors`.
Rows read_all(vlx::CsvReader reader, std::vector<std::string>& errors) {
    Rows rows;
    vlx::CsvRecord record;
    for (int guard = 0; guard < 100000; ++guard) {
        auto step = reader.next(record);
        if (step == vlx::CsvReader::Step::End) return rows;
        if (step == vlx::CsvReader::Step::Error) {
            errors.push_back(reader.error());
            if (errors.back().find("record has") == std::string::npos &&
                errors.back().find("not valid UTF-8") == std::string::npos) {
                return rows;
            }
            continue;
        }
        rows.push_back(record.to_strings());
    }
    std::abort();  // the reader must end
}

vlx::CsvReader chunked(std::string_view text, std::size_t chunk) {
    auto pos = std::make_shared<std::size_t>(0);
    return vlx::CsvReader(
        [text, chunk, pos](char* buffer, std::size_t size, std::string&) -> long {
            std::size_t n = std::min({chunk, size, text.size() - *pos});
            std::memcpy(buffer, text.data() + *pos, n);
            *pos += n;
            return static_cast<long>(n);
        },
        4096);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    Rows rows = read_all(vlx::CsvReader::from_text(text, 4096), errors);
    for (std::size_t chunk : {1, 3}) {
        std::vector<std::string> other_errors;
        if (read_all(chunked(text, chunk), other_errors) != rows || other_errors != errors) std::abort();
    }
    if (!rows.empty()) {
        for (const auto& row : rows) {
            if (row.size() != rows[0].size()) std::abort();
            for (const auto& field : row) {
                if (!vlx::is_valid_utf8(field)) std::abort();
            }
        }
    }
    // Written back with every field quoted, the rows read the same. A row of one empty field
    // is written as "" so that it is not a blank line.
    std::string written;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) written += ',';
            written += '"';
            for (char c : row[i]) {
                if (c == '"') written += '"';
                written += c;
            }
            written += '"';
        }
        written += "\r\n";
    }
    std::vector<std::string> again_errors;
    Rows again = read_all(vlx::CsvReader::from_text(written, 1 << 20), again_errors);
    if (!again_errors.empty() || again != rows) std::abort();
    return 0;
}
