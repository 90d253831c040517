#include "json/kept_strings.h"

#include "json/reader.h"

namespace vlx::json {

bool KeptStrings::next(std::string_view& value) {
    // The list wrote each element as a quoted string, compact, with a comma after all but the last.
    if (index_ == count_ || at_ >= text_.size() || text_[at_] != '"') return false;
    const std::size_t inner = at_ + 1;
    const std::size_t length = unescaped_quote(text_.data() + inner, text_.data() + text_.size());
    if (inner + length >= text_.size()) return false;
    const std::string_view quoted = text_.substr(inner, length);
    at_ = inner + length + 2;
    ++index_;
    if (quoted.find('\\') == std::string_view::npos) {
        value = quoted;
        return true;
    }
    Result<std::string> decoded = deserialize_written_text<std::string>(text_.substr(inner - 1, length + 2));
    scratch_ = decoded ? std::move(*decoded) : std::string(quoted);
    value = scratch_;
    return true;
}

}  // namespace vlx::json
