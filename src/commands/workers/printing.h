// Output pieces shared by the workers commands: the empty-result notice,
// plain lines, "-" for a missing value and the writing of a human table.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "json/raw_value.h"
#include "output.h"
#include "util/text_table.h"

namespace vlx::workers {

// In human mode, `sentence` and a line feed on standard error (a failed write
// is ignored); nothing in the other modes.
void print_empty_notice(OutputMode mode, std::string_view sentence);

// The fields joined by tabs, exactly as given, and a line feed.
void append_tab_line(std::string& out, std::initializer_list<std::string_view> fields);

// "-" for an absent or empty text, else the text.
std::string_view text_or_dash(const std::optional<std::string>& text);

// Writes the whole table to standard output in pieces.
Status write_table(const TextTable& table);

}  // namespace vlx::workers
