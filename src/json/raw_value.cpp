#include "json/raw_value.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "json/engine.h"
#include "json/reader.h"
#include "json/skim.h"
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

namespace {

// The length of the value at `at` in a kept text, which is compact: a number or a literal ends at
// the separator or bracket after it, a string at its closing quote.
std::size_t value_length(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '"')
        return std::min(text.size() - at, 2 + unescaped_quote(text.data() + at + 1, text.data() + text.size()));
    if (c == '{' || c == '[') return skim_length(text.substr(at));
    std::size_t end = at;
    while (end < text.size() && text[end] != ',' && text[end] != ']' && text[end] != '}') ++end;
    return end - at;
}

// The length of the item at `at` in a kept text: a value, or of a map an entry `"key":value`.
std::size_t item_length(std::string_view text, std::size_t at, bool entry) {
    std::size_t length = value_length(text, at);
    if (entry) length += 1 + value_length(text, at + length + 1);
    return length;
}

}  // namespace

void ItemIndex::clear() {
    starts_.clear();
    blocks_.clear();
    count_ = 0;
    cursor_ = {};
}

void ItemIndex::open(std::size_t start) {
    cursor_ = {};
    if (count_ % kBlock == 0) {
        if (count_ > 0) {
            // The block before is whole: of small items only where the first begins is kept. (Its
            // next item taken back and opened again where it stood, this finds the same.)
            const std::size_t first = blocks_.back();
            if (start - starts_[first] < kBlock * kSmallItem) starts_.resize(first + 1);
        }
        blocks_.push_back(starts_.size());
    }
    starts_.push_back(start);
    ++count_;
}

void ItemIndex::drop() {
    cursor_ = {};
    starts_.pop_back();
    --count_;
    if (count_ % kBlock == 0) blocks_.pop_back();
}

void ItemIndex::shrink() {
    starts_.shrink_to_fit();
    blocks_.shrink_to_fit();
}

std::optional<std::size_t> ItemIndex::kept_start(std::string_view text, std::size_t j) const {
    if (j >= count_) return text.size();
    const std::size_t block = j / kBlock;
    const std::size_t first = blocks_[block];
    const std::size_t kept = (block + 1 < blocks_.size() ? blocks_[block + 1] : starts_.size()) - first;
    if (kept == std::min(kBlock, count_ - block * kBlock)) return starts_[first + j % kBlock];
    if (j % kBlock == 0) return starts_[first];
    return std::nullopt;
}

ItemIndex::Span ItemIndex::span(std::string_view text, std::size_t i, bool entries) const {
    if (cursor_.item == i) return cursor_.span;
    std::size_t j = i;
    std::size_t at = 0;
    if (cursor_.item != SIZE_MAX && cursor_.item + 1 == i) {
        // The item after the one found last begins past the separator after it.
        at = cursor_.span.end + 1;
    } else if (const std::optional<std::size_t> start = kept_start(text, i)) {
        at = *start;
    } else if (cursor_.item < i && cursor_.item / kBlock == i / kBlock) {
        j = cursor_.item + 1;
        at = cursor_.span.end + 1;
    } else {
        j = i / kBlock * kBlock;
        at = starts_[blocks_[i / kBlock]];
    }
    for (; j < i; ++j) at += item_length(text, at, entries) + 1;
    const std::optional<std::size_t> next = kept_start(text, i + 1);
    cursor_ = {i, {at, next ? *next - 1 : at + item_length(text, at, entries)}};
    return cursor_.span;
}

void make_room_at_rate(std::string& text, std::size_t done, std::size_t total) {
    constexpr std::size_t kHeadroom = 64 * 1024;
    if (text.capacity() - text.size() >= kHeadroom || done == 0) return;
    const double rate = static_cast<double>(text.size()) / static_cast<double>(done);
    const auto whole = static_cast<std::size_t>(rate * static_cast<double>(std::max(done, total)));
    // Expected to fit: copying it now would cost what it saves.
    if (whole <= text.capacity()) return;
    // A sixteenth more, and at least half as much again, so that a text whose rate grows is still
    // copied a few times only.
    text.reserve(std::max(whole + whole / 16, text.capacity() + text.capacity() / 2) + kHeadroom);
}

double kept_f64(std::string_view number) {
    TextReader r(number);
    Number n;
    // Read as a number before it was kept.
    if (r.peek() < 0 || !r.parse_number(n)) return 0;
    return detail::number_as_f64(n);
}

std::size_t RawListBase::element_length(std::size_t at) const { return value_length(text_, at); }

std::string_view RawListBase::compact(std::size_t i) const {
    const ItemIndex::Span s = items_.span(text_, i, false);
    return std::string_view(text_).substr(s.start, s.end - s.start);
}

void RawListBase::clear() {
    text_.clear();
    items_.clear();
    numbers_as_came_ = false;
}

void RawListBase::add(std::string_view compact_element) { open_element() += compact_element; }

std::string& RawListBase::open_element() {
    text_ += text_.empty() ? '[' : ',';
    items_.open(text_.size());
    return text_;
}

void RawListBase::drop_element() {
    text_.resize(items_.last_start() - 1);
    items_.drop();
}

void RawListBase::take_numbers(std::string_view compact_list) {
    clear();
    if (compact_list.size() <= 2) return;  // "[]"
    text_.assign(compact_list);
    // Numbers are short: their commas are looked for byte by byte.
    const std::size_t end = text_.size();
    std::size_t at = 1;
    while (true) {
        items_.open(at);
        while (at < end && text_[at] != ',') ++at;
        if (at == end) break;
        ++at;
    }
    items_.shrink();
}

void RawListBase::close() {
    if (text_.empty()) return;
    text_ += ']';
    // The room left by growing is given back while the copy is small; the untouched room of a large
    // text costs no memory, and copying it would hold the text twice.
    if (text_.size() <= kShrinkLimit) text_.shrink_to_fit();
    items_.shrink();
}

std::string_view RawMapBase::compact(std::size_t i) const {
    const ItemIndex::Span s = entries_.span(text_, i, true);
    const std::size_t at = s.start + quoted_key(s.start).size() + 1;
    return std::string_view(text_).substr(at, s.end - at);
}

std::string_view RawMapBase::quoted_key(std::size_t at) const {
    const std::string_view text(text_);
    return text.substr(at, skim_length(text.substr(at)));
}

std::string_view RawMapBase::key_view(std::size_t at, std::string& scratch) const {
    std::string_view quoted = quoted_key(at);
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
    return std::string(key_view(entries_.span(text_, i, true).start, scratch));
}

std::optional<std::size_t> RawMapBase::find(std::string_view key) const {
    std::size_t low = 0, high = entries_.size();
    std::string scratch;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const int order = key_view(entries_.span(text_, mid, true).start, scratch).compare(key);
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
    entries_.open(text_.size());
    append_quoted(text_, key);
    text_ += ':';
}

void RawMapBase::drop_entry() {
    text_.resize(entries_.last_start() - 1);
    entries_.drop();
}

void RawMapBase::close() {
    if (text_.empty()) return;
    text_ += '}';
    std::string left, right;
    bool ordered = true;
    std::size_t before = 0;  // where the key of the entry before begins
    for (std::size_t i = 0; i < entries_.size() && ordered; ++i) {
        const std::size_t at = entries_.span(text_, i, true).start;
        ordered = i == 0 || key_view(before, left) < key_view(at, right);
        before = at;
    }
    if (!ordered) sort();
    if (text_.size() <= kShrinkLimit) text_.shrink_to_fit();
    entries_.shrink();
}

void RawMapBase::sort() {
    // Where each entry begins, sorted by key and, of equal keys, by place.
    std::vector<std::uint64_t> starts(entries_.size());
    for (std::size_t i = 0; i < starts.size(); ++i) starts[i] = entries_.span(text_, i, true).start;
    std::string left, right;
    auto key_order = [&](std::uint64_t a, std::uint64_t b) { return key_view(a, left).compare(key_view(b, right)); };
    std::sort(starts.begin(), starts.end(), [&](std::uint64_t a, std::uint64_t b) {
        const int order = key_order(a, b);
        return order < 0 || (order == 0 && a < b);
    });
    std::string text;
    text.reserve(text_.size());
    ItemIndex entries;
    for (std::size_t j = 0; j < starts.size(); ++j) {
        // Of equal keys the last value is kept.
        if (j + 1 < starts.size() && key_order(starts[j], starts[j + 1]) == 0) continue;
        text += text.empty() ? '{' : ',';
        entries.open(text.size());
        text += std::string_view(text_).substr(starts[j], item_length(text_, starts[j], true));
    }
    text += '}';
    text_ = std::move(text);
    entries_ = std::move(entries);
}

}  // namespace vlx::json
