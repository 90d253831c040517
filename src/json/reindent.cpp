#include "json/reindent.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vlx::json {

namespace {

// Two passes over the text with the reader. The first reads it as parse_value does (same
// errors, same nesting budget) and notes where the members of each object of two members or
// more start, sorted by key; the second writes, taking each object's members in that order.
// Offsets are 32 bits: a text this large goes through the tree instead.
class CompactRewriter {
public:
    CompactRewriter(std::string_view text, const std::function<bool(std::string_view)>& sink)
        : text_(text),
          sink_(sink),
          reader_(text),
          key_a_(text),
          key_b_(text),
          // A member takes 4 bytes of its own at least (`"":` and a comma or a bracket). The
          // array is not initialised: only the part in use takes memory.
          capacity_(text.size() / 4 + kNestingBudget + 2),
          owned_keys_(std::make_unique_for_overwrite<std::uint32_t[]>(capacity_)),
          keys_(owned_keys_.get()),
          done_(capacity_) {}

    CompactRewrite run() {
        if (!read_value() || reader_.peek() >= 0) return CompactRewrite::NotJson;
        std::sort(objects_.begin(), objects_.end(), [](const Object& a, const Object& b) { return a.brace < b.brace; });
        reader_.seek(0);
        write_value();
        flush();
        return stopped_ ? CompactRewrite::Stopped : CompactRewrite::Written;
    }

private:
    struct Object {
        std::uint32_t brace;  // offset of the '{'
        std::uint32_t first;  // its members in keys_: [first, first + count)
        std::uint32_t count;
    };

    // First pass: true when the value under the cursor reads as parse_any reads it. The members
    // of the open objects stack up from the front of keys_; a closed object's members move to
    // the back, below those closed before, where they are sorted.
    bool read_value() {
        TextReader& r = reader_;
        int c = r.peek();
        switch (c) {
            case -1: return r.eof_value();
            case 'n': return r.parse_ident("null");
            case 't': return r.parse_ident("true");
            case 'f': return r.parse_ident("false");
            case '"': {
                r.bump();
                std::string_view s;
                return r.parse_string(s);
            }
            case '[': {
                if (!r.enter()) return false;
                bool first = true;
                while (true) {
                    int step = r.next_element(first);
                    if (step < 0) return false;
                    if (step == 0) break;
                    if (!read_value()) return false;
                }
                r.bump();
                r.leave();
                return true;
            }
            case '{': return read_object();
            default: break;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            Number n;
            return r.parse_number(n);
        }
        return r.fail_next("expected value");
    }

    bool read_object() {
        TextReader& r = reader_;
        const auto brace = static_cast<std::uint32_t>(r.offset());
        if (!r.enter()) return false;
        const std::size_t base = top_;
        bool first = true;
        bool nested = false;  // an object or an array among the values
        while (true) {
            int step = r.next_key(first);
            if (step < 0) return false;
            if (step == 0) break;
            keys_[top_++] = static_cast<std::uint32_t>(r.offset() - 1);
            std::string_view k;
            if (!r.parse_string(k) || !r.colon()) return false;
            const int c = r.peek();
            nested = nested || c == '[' || c == '{';
            if (!read_value()) return false;
        }
        r.bump();
        r.leave();
        const std::size_t count = top_ - base;
        top_ = base;
        // Nothing to sort, or few members read again cheaply when written.
        if (count < 2 || (!nested && count <= kSmall)) return true;
        done_ -= count;
        std::memmove(&keys_[done_], &keys_[base], count * sizeof(std::uint32_t));
        objects_.push_back(Object{brace, static_cast<std::uint32_t>(done_), sort_keys(keys_ + done_, count)});
        return true;
    }

    // The decoded key whose opening quote is at `at`: the text itself when it has no escapes.
    std::string_view key_at(TextReader& r, std::uint32_t at) const {
        const char* open = text_.data() + at + 1;
        const char* close = static_cast<const char*>(
            std::memchr(open, '"', static_cast<std::size_t>(text_.data() + text_.size() - open)));
        if (std::memchr(open, '\\', static_cast<std::size_t>(close - open)) == nullptr)
            return std::string_view(open, static_cast<std::size_t>(close - open));
        r.seek(at + 1);
        std::string_view k;
        r.parse_string(k);
        return k;
    }

    // Sorts the `count` members at `begin` by key, then by position, and keeps the last of each
    // repeated key; returns how many are kept. Small objects, the most common, are sorted by
    // insertion.
    std::uint32_t sort_keys(std::uint32_t* begin, std::size_t count) {
        auto* end = begin + count;
        auto before = [this](std::uint32_t a, std::uint32_t b) {
            int order = key_at(key_a_, a).compare(key_at(key_b_, b));
            return order != 0 ? order < 0 : a < b;
        };
        if (count <= 16) {
            for (auto* p = begin + 1; p != end; ++p) {
                const std::uint32_t key = *p;
                auto* q = p;
                for (; q != begin && before(key, q[-1]); --q) *q = q[-1];
                *q = key;
            }
        } else {
            std::sort(begin, end, before);
        }
        auto* out = begin;
        for (auto* p = begin; p != end; ++p) {
            if (p + 1 != end && key_at(key_a_, *p) == key_at(key_b_, p[1])) continue;
            *out++ = *p;
        }
        return static_cast<std::uint32_t>(out - begin);
    }

    // Second pass: writes the value under the cursor and leaves the cursor after it.
    void write_value() {
        if (stopped_) return;
        TextReader& r = reader_;
        int c = r.peek();
        switch (c) {
            case 'n':
                r.parse_ident("null");
                put("null", 4);
                break;
            case 't':
                r.parse_ident("true");
                put("true", 4);
                break;
            case 'f':
                r.parse_ident("false");
                put("false", 5);
                break;
            case '"': write_string_at(); break;
            case '[': {
                r.bump();
                put('[');
                bool first = true;
                bool any = false;
                while (!stopped_ && r.next_element(first) > 0) {
                    if (any) put(',');
                    any = true;
                    write_value();
                }
                r.bump();
                put(']');
                break;
            }
            case '{': write_object(); break;
            default: write_number(); break;
        }
    }

    void write_object() {
        TextReader& r = reader_;
        const auto brace = static_cast<std::uint32_t>(r.offset());
        // Objects come mostly in the order of the text: the one after the last found first.
        std::size_t index = next_object_;
        if (index >= objects_.size() || objects_[index].brace != brace) {
            index = static_cast<std::size_t>(
                std::lower_bound(objects_.begin(), objects_.end(), brace,
                                 [](const Object& o, std::uint32_t at) { return o.brace < at; }) -
                objects_.begin());
        }
        put('{');
        if (index >= objects_.size() || objects_[index].brace != brace) {
            write_unindexed_object();
            return;
        }
        const Object object = objects_[index];
        next_object_ = index + 1;
        write_members(keys_ + object.first, object.count);
    }

    // An object the first pass did not note: no members, one, or up to kSmall whose values are
    // neither objects nor arrays, noted here.
    void write_unindexed_object() {
        TextReader& r = reader_;
        r.bump();
        if (r.peek() == '}') {
            r.bump();
            put('}');
            return;
        }
        std::uint32_t members[kSmall];
        std::size_t count = 0;
        bool first = true;
        while (r.next_key(first) > 0) {
            members[count++] = static_cast<std::uint32_t>(r.offset() - 1);
            std::string_view k;
            r.parse_string(k);
            r.colon();
            const int c = r.peek();
            if (c == '[' || c == '{') break;  // the only member
            r.skip_value();
        }
        write_members(members, count == 1 ? 1 : sort_keys(members, count));
    }

    // Writes the members whose keys start at `members`, in that order, then the closing brace,
    // and leaves the cursor after the object. Its end is after the value of its last member in
    // the text, which is always among them.
    void write_members(const std::uint32_t* members, std::size_t count) {
        TextReader& r = reader_;
        std::uint32_t last = 0;
        for (std::size_t i = 0; i < count; ++i) last = std::max(last, members[i]);
        std::size_t end = 0;
        for (std::size_t i = 0; i < count && !stopped_; ++i) {
            if (i > 0) put(',');
            const std::uint32_t at = members[i];
            r.seek(at);
            write_string_at();
            put(':');
            r.colon();
            write_value();
            if (at == last) end = r.offset();
        }
        if (stopped_) return;
        r.seek(end);
        r.peek();
        r.bump();
        put('}');
    }

    // The string whose opening quote is under the cursor; leaves the cursor after it. Text
    // without escapes is already what the writer writes (the reader took no control
    // characters), so it is copied.
    void write_string_at() {
        const char* open = text_.data() + reader_.offset();
        const char* close = static_cast<const char*>(
            std::memchr(open + 1, '"', static_cast<std::size_t>(text_.data() + text_.size() - open - 1)));
        if (std::memchr(open + 1, '\\', static_cast<std::size_t>(close - open - 1)) != nullptr) {
            reader_.bump();
            std::string_view s;
            reader_.parse_string(s);
            write_string(s);
            return;
        }
        put(open, static_cast<std::size_t>(close + 1 - open));
        reader_.seek(static_cast<std::size_t>(close + 1 - text_.data()));
    }

    // A decoded string, escaped in pieces: a long one is never held whole a second time.
    // Escapes are chosen byte by byte, so any cut gives the same text.
    void write_string(std::string_view s) {
        put('"');
        do {
            std::string_view piece = s.substr(0, kPiece);
            s.remove_prefix(piece.size());
            scratch_.clear();
            append_quoted(scratch_, piece);
            put(scratch_.data() + 1, scratch_.size() - 2);
        } while (!s.empty());
        put('"');
    }

    void write_number() {
        // An integer of up to 18 digits other than -0 reads as an integer and is written as it
        // stands (the reader took no leading zeros).
        const std::size_t start = reader_.offset();
        const char* p = text_.data() + start;
        const char* end = text_.data() + text_.size();
        const char* digits = p + (*p == '-' ? 1 : 0);
        const char* q = digits;
        while (q != end && *q >= '0' && *q <= '9') ++q;
        const bool fraction = q != end && (*q == '.' || *q == 'e' || *q == 'E');
        if (!fraction && q - digits <= 18 && !(digits != p && *digits == '0')) {
            put(p, static_cast<std::size_t>(q - p));
            reader_.seek(start + static_cast<std::size_t>(q - p));
            return;
        }
        Number n;
        reader_.parse_number(n);
        char buf[24];
        switch (n.kind) {
            case Number::Kind::U64:
                put(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n.u).ptr - buf));
                break;
            case Number::Kind::I64:
                put(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n.i).ptr - buf));
                break;
            case Number::Kind::F64:
                scratch_.clear();
                append_f64(scratch_, n.f);
                put(scratch_.data(), scratch_.size());
                break;
        }
    }

    // Output goes through a buffer of one piece, handed to the sink each time it fills.
    void put(char c) {
        if (used_ == kPiece) flush();
        piece_[used_++] = c;
    }
    void put(const char* p, std::size_t n) {
        while (n > 0) {
            if (used_ == kPiece) flush();
            const std::size_t room = std::min(n, kPiece - used_);
            std::memcpy(piece_ + used_, p, room);
            used_ += room;
            p += room;
            n -= room;
        }
    }
    void flush() {
        if (used_ > 0 && !stopped_ && !sink_(std::string_view(piece_, used_))) stopped_ = true;
        used_ = 0;
    }

    static constexpr std::size_t kPiece = 64 * 1024;
    static constexpr std::size_t kSmall = 16;

    std::string_view text_;
    const std::function<bool(std::string_view)>& sink_;
    TextReader reader_;
    TextReader key_a_;  // two more readers to decode the two keys of a comparison
    TextReader key_b_;
    std::size_t capacity_;
    std::unique_ptr<std::uint32_t[]> owned_keys_;
    std::uint32_t* keys_;
    std::size_t top_ = 0;
    std::size_t done_;
    std::deque<Object> objects_;  // in blocks: no copies as it grows
    std::size_t next_object_ = 0;
    char piece_[kPiece];
    std::size_t used_ = 0;
    std::string scratch_;
    bool stopped_ = false;
};

}  // namespace

CompactRewrite write_compact_text(std::string_view text, const std::function<bool(std::string_view)>& sink) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        auto value = parse_value(text);
        if (!value) return CompactRewrite::NotJson;
        return sink(write_value(*value, Layout::Compact)) ? CompactRewrite::Written : CompactRewrite::Stopped;
    }
    CompactRewriter rewriter(text, sink);
    return rewriter.run();
}

}  // namespace vlx::json
