#include "json/raw_value.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "json/reader.h"
#include "json/writer.h"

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

std::string_view RawMapBase::compact(std::size_t i) const {
    std::size_t start = entries_[i].value;
    std::size_t end = i + 1 < entries_.size() ? entries_[i + 1].key - 1 : text_.size() - 1;
    return std::string_view(text_).substr(start, end - start);
}

std::string_view RawMapBase::quoted_key(std::size_t i) const {
    return std::string_view(text_).substr(entries_[i].key, entries_[i].value - 1 - entries_[i].key);
}

std::string_view RawMapBase::key_view(std::size_t i, std::string& scratch) const {
    std::string_view quoted = quoted_key(i);
    std::string_view inner = quoted.substr(1, quoted.size() - 2);
    if (inner.find('\\') == std::string_view::npos) return inner;
    TextReader r(quoted.substr(1));
    std::string_view decoded;
    // The key is this module's own writing: it reads back.
    if (!r.parse_string(decoded)) return inner;
    scratch.assign(decoded);
    return scratch;
}

std::string RawMapBase::key(std::size_t i) const {
    std::string scratch;
    return std::string(key_view(i, scratch));
}

std::optional<std::size_t> RawMapBase::find(std::string_view key) const {
    std::size_t low = 0, high = entries_.size();
    std::string scratch;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const int order = key_view(mid, scratch).compare(key);
        if (order == 0) return mid;
        if (order < 0) low = mid + 1;
        else high = mid;
    }
    return std::nullopt;
}

void RawMapBase::clear() {
    text_.clear();
    entries_.clear();
}

void RawMapBase::open_entry(std::string_view key) {
    text_ += text_.empty() ? '{' : ',';
    const auto at = static_cast<std::uint32_t>(text_.size());
    append_quoted(text_, key);
    text_ += ':';
    entries_.push_back({at, static_cast<std::uint32_t>(text_.size())});
}

void RawMapBase::drop_entry() {
    text_.resize(entries_.back().key - 1);
    entries_.pop_back();
}

void RawMapBase::close() {
    if (text_.empty()) return;
    text_ += '}';
    std::string left, right;
    auto before = [&](std::size_t a, std::size_t b) { return key_view(a, left) < key_view(b, right); };
    bool ordered = true;
    for (std::size_t i = 1; i < entries_.size() && ordered; ++i) ordered = before(i - 1, i);
    if (!ordered) {
        // Put the entries in key order, the last of equal keys kept, into a text of their own.
        std::vector<std::uint32_t> order(entries_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
        std::stable_sort(order.begin(), order.end(), before);
        std::string text;
        text.reserve(text_.size() + 1);
        std::vector<Entry> entries;
        for (std::size_t j = 0; j < order.size(); ++j) {
            const std::size_t i = order[j];
            if (j + 1 < order.size() && !before(i, order[j + 1])) continue;  // a later value of the key follows
            text += text.empty() ? '{' : ',';
            const auto at = static_cast<std::uint32_t>(text.size());
            text += quoted_key(i);
            text += ':';
            entries.push_back({at, static_cast<std::uint32_t>(text.size())});
            text += compact(i);
        }
        text += '}';
        text_ = std::move(text);
        entries_ = std::move(entries);
    }
    if (text_.size() <= kShrinkLimit) text_.shrink_to_fit();
    entries_.shrink_to_fit();
}

}  // namespace vlx::json
