#include "json/raw_value.h"

#include <nlohmann/json.hpp>

#include "json/reader.h"

namespace vlx::json {

RawValue::RawValue(const nlohmann::json& value) : text_(write_value(value, Layout::Compact)) {}

nlohmann::json RawValue::value() const {
    nlohmann::json tree;
    TextReader r(compact());
    // The text is this module's own: it reads back whole.
    if (!r.parse_any(tree)) return nullptr;
    return tree;
}

std::optional<std::string> RawValue::string() const {
    if (!is_string()) return std::nullopt;
    std::string_view text = compact();
    TextReader r(text.substr(1));
    std::string_view decoded;
    if (!r.parse_string(decoded)) return std::nullopt;
    return std::string(decoded);
}

std::string_view RawListBase::compact(std::size_t i) const {
    std::size_t start = starts_[i];
    std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size() - 1;
    return std::string_view(text_).substr(start, end - start);
}

void RawListBase::clear() {
    text_.clear();
    starts_.clear();
}

void RawListBase::add(std::string_view compact_element) { open_element() += compact_element; }

std::string& RawListBase::open_element() {
    text_ += text_.empty() ? '[' : ',';
    starts_.push_back(static_cast<std::uint32_t>(text_.size()));
    return text_;
}

void RawListBase::drop_element() {
    text_.resize(starts_.back() - 1);
    starts_.pop_back();
}

void RawListBase::close() {
    if (text_.empty()) return;
    text_ += ']';
    // The room left by growing is given back while the copy is small; the untouched room of a large
    // text costs no memory, and copying it would hold the text twice.
    if (text_.size() <= kShrinkLimit) text_.shrink_to_fit();
    starts_.shrink_to_fit();
}

}  // namespace vlx::json
