// A list printed one element at a time: plain lines written in pieces, and a table for people
// whose rows are measured, then written, each element decoded when its row is made.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.h"
#include "json/raw_value.h"
#include "output.h"
#include "util/text_table.h"

namespace vlx::shared::printing {

// Writes `count` plain lines to standard output in pieces of about 64 KiB, line i appended by
// `line(out, i)`: the lines are never held whole.
Status write_plain_lines(std::size_t count, const std::function<Status(std::string&, std::size_t)>& line);

// The plain lines of a list kept as text, each element decoded when its line is made.
template <class T>
Status write_plain_lines(const json::RawList<T>& list, void (*append_line)(std::string&, const T&)) {
    return write_plain_lines(list.size(), [&](std::string& out, std::size_t i) -> Status {
        VLX_TRY_ASSIGN(T element, list.at(i));
        append_line(out, element);
        return {};
    });
}

// The rows of `table` and rows 0 to `count - 1` made by `row`, written to standard output for
// people in pieces; each row is made when it is measured and again when it is written.
Status write_table_rows(TextTable table, std::size_t count, const TextTable::RowSource& row);

// The same with one row of each element of a list kept as text, decoded when its row is made.
template <class T>
Status write_table_rows(TextTable table, const json::RawList<T>& list, std::vector<std::string> (*cells)(const T&)) {
    return write_table_rows(std::move(table), list.size(), [&](std::size_t i) -> Result<std::vector<std::string>> {
        VLX_TRY_ASSIGN(T element, list.at(i));
        return cells(element);
    });
}

}  // namespace vlx::shared::printing
