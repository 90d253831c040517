#include "json/kept_strings.h"

#include <cstring>

#include "json/reader.h"

namespace vlx::json {

bool KeptStrings::next(std::string_view& value) {
    if (index_ >= list_.size()) return false;
    const char* begin = text_.data();
    const char* end = begin + text_.size();
    // The list wrote each element as a quoted string, compact, with a comma after all but the last.
    if (at_ < text_.size() && text_[at_] == '"') {
        const std::size_t inner = at_ + 1;
        const std::size_t length = unescaped_quote(begin + inner, end);
        if (inner + length < text_.size()) {
            const std::string_view quoted = text_.substr(inner, length);
            at_ = inner + length + 2;
            ++index_;
            if (std::memchr(quoted.data(), '\\', quoted.size()) == nullptr) {
                value = quoted;
                return true;
            }
            Result<std::string> decoded = deserialize_written_text<std::string>(text_.substr(inner - 1, length + 2));
            scratch_ = decoded ? std::move(*decoded) : std::string(quoted);
            value = scratch_;
            return true;
        }
    }
    // Not as written above (it never is): the element found and decoded on its own, one that does
    // not decode passed over.
    while (index_ < list_.size()) {
        Result<std::string> element = list_.at(index_++);
        if (index_ < list_.size()) at_ = static_cast<std::size_t>(list_.compact(index_).data() - begin);
        if (!element) continue;
        scratch_ = std::move(*element);
        value = scratch_;
        return true;
    }
    return false;
}

}  // namespace vlx::json
