// The strings of a kept list of strings, each decoded in turn from the list's text in one walk:
// for a caller that goes through millions of short strings, where finding and decoding each
// element on its own costs several times the bytes it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/raw_value.h"

namespace vlx::json {

// A walk over the strings of a RawList<std::string>'s text.
class KeptStrings {
public:
    // The list must outlive the walk: the strings are views of its text.
    explicit KeptStrings(const RawList<std::string>& list) : text_(list.compact()), count_(list.size()) {}
    explicit KeptStrings(RawList<std::string>&&) = delete;
    // The next string, decoded (valid until the next call and while the list lives); false past the
    // last one.
    bool next(std::string_view& value);

private:
    std::string_view text_;
    std::size_t count_;
    std::size_t at_ = 1;  // past the '[' or the ',' before the next element
    std::size_t index_ = 0;
    std::string scratch_;
};

}  // namespace vlx::json
