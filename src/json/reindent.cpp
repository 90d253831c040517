#include "json/reindent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vlx::json {

namespace {

// Two passes over the value under a reader's cursor. The first reads it as parse_value does (same
// errors, same nesting budget: the reader's own) and notes where the members of each object of two
// members or more start, sorted by key; the second writes it onto a Writer, taking each object's
// members in that order. Offsets are 32 bits: a longer text goes through the tree instead.
class CompactRewriter {
public:
    CompactRewriter(TextReader& reader, Writer& writer)
        : text_(reader.input()), reader_(reader), w_(writer), key_a_(text_), key_b_(text_), keys_(small_keys_) {}

    // True when the value read and was written; with `whole`, nothing but blanks may follow it,
    // and nothing is written otherwise. Leaves the cursor after the value.
    bool run(bool whole) {
        reader_.peek();
        start_ = reader_.offset();
        if (!read_value()) return false;
        const std::size_t end = reader_.offset();
        if (whole && reader_.peek() >= 0) return reader_.fail_next("trailing characters");
        if (objects_) {
            std::sort(objects_->begin(), objects_->end(),
                      [](const Object& a, const Object& b) { return a.brace < b.brace; });
        }
        // A long value's text takes about as many bytes as it came in: room made once, not grown.
        if (end - start_ >= kLargeValue) w_.make_room(end - start_);
        reader_.seek(start_);
        write_value();
        reader_.seek(end);
        return true;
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
            case '"':
                r.bump();
                if (!r.sound()) return r.check_string();
                r.pass_sound_string();
                return true;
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
        bool nested = false;      // an object or an array among the values
        bool long_value = false;  // a value of kLongValue bytes or more among them
        while (true) {
            int step = r.next_key(first);
            if (step < 0) return false;
            if (step == 0) break;
            if (top_ == done_) grow();
            keys_[top_++] = static_cast<std::uint32_t>(r.offset() - 1);
            if (r.sound()) r.pass_sound_string();
            else if (!r.check_string()) return false;
            if (!r.colon()) return false;
            const int c = r.peek();
            nested = nested || c == '[' || c == '{';
            const std::size_t value_start = r.offset();
            if (!read_value()) return false;
            long_value = long_value || r.offset() - value_start >= kLongValue;
        }
        r.bump();
        r.leave();
        const std::size_t count = top_ - base;
        top_ = base;
        // Nothing to sort, or few short members read again cheaply when written.
        if (count < 2 || (!nested && !long_value && count <= kSmall)) return true;
        done_ -= count;
        std::memmove(&keys_[done_], &keys_[base], count * sizeof(std::uint32_t));
        if (!objects_) objects_.emplace();
        objects_->push_back(Object{brace, static_cast<std::uint32_t>(done_), sort_keys(keys_ + done_, count)});
        return true;
    }

    // The members start in a small array; past it, they move to one that holds as many as the
    // rest of the text can: a member takes 4 bytes of its own at least (`"":` and a comma or a
    // bracket). That array is not initialised: only the part in use takes memory.
    void grow() {
        const std::size_t capacity =
            std::max(2 * capacity_, (text_.size() - start_) / 4 + static_cast<std::size_t>(kNestingBudget) + 2);
        auto grown = std::make_unique_for_overwrite<std::uint32_t[]>(capacity);
        const std::size_t shift = capacity - capacity_;
        std::memcpy(grown.get(), keys_, top_ * sizeof(std::uint32_t));
        std::memcpy(grown.get() + done_ + shift, keys_ + done_, (capacity_ - done_) * sizeof(std::uint32_t));
        if (objects_)
            for (Object& o : *objects_) o.first += static_cast<std::uint32_t>(shift);
        owned_keys_ = std::move(grown);
        keys_ = owned_keys_.get();
        done_ += shift;
        capacity_ = capacity;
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
        if (w_.stopped()) return;
        TextReader& r = reader_;
        int c = r.peek();
        switch (c) {
            case 'n':
                r.parse_ident("null");
                w_.null();
                break;
            case 't':
                r.parse_ident("true");
                w_.boolean(true);
                break;
            case 'f':
                r.parse_ident("false");
                w_.boolean(false);
                break;
            case '"': string_at(false); break;
            case '[': {
                r.bump();
                w_.begin_array();
                bool first = true;
                while (!w_.stopped() && r.next_element(first) > 0) write_value();
                r.bump();
                w_.end_array();
                break;
            }
            case '{': write_object(); break;
            default: write_number(); break;
        }
    }

    void write_object() {
        TextReader& r = reader_;
        const auto brace = static_cast<std::uint32_t>(r.offset());
        w_.begin_object();
        const Object* object = nullptr;
        if (objects_) {
            std::deque<Object>& objects = *objects_;
            // Objects come mostly in the order of the text: the one after the last found first.
            std::size_t index = next_object_;
            if (index >= objects.size() || objects[index].brace != brace) {
                index = static_cast<std::size_t>(
                    std::lower_bound(objects.begin(), objects.end(), brace,
                                     [](const Object& o, std::uint32_t at) { return o.brace < at; }) -
                    objects.begin());
            }
            if (index < objects.size() && objects[index].brace == brace) {
                object = &objects[index];
                next_object_ = index + 1;
            }
        }
        if (object == nullptr) {
            write_unindexed_object();
            return;
        }
        write_members(keys_ + object->first, object->count);
    }

    // An object the first pass did not note: no members, one, or up to kSmall whose values are
    // short and neither objects nor arrays, noted here.
    void write_unindexed_object() {
        TextReader& r = reader_;
        r.bump();
        if (r.peek() == '}') {
            r.bump();
            w_.end_object();
            return;
        }
        std::uint32_t members[kSmall];
        std::size_t count = 0;
        bool first = true;
        while (r.next_key(first) > 0) {
            members[count++] = static_cast<std::uint32_t>(r.offset() - 1);
            r.pass_sound_string();
            r.colon();
            const int c = r.peek();
            if (c == '[' || c == '{') break;  // the only member
            if (c == '"') {
                r.bump();
                r.pass_sound_string();
            } else {
                r.skip_value();
            }
        }
        write_members(members, count == 1 ? 1 : sort_keys(members, count));
    }

    // Writes the members whose keys start at `members`, in that order, then closes the object,
    // and leaves the cursor after it. Its end is after the value of its last member in the text,
    // which is always among them.
    void write_members(const std::uint32_t* members, std::size_t count) {
        TextReader& r = reader_;
        std::uint32_t last = 0;
        for (std::size_t i = 0; i < count; ++i) last = std::max(last, members[i]);
        std::size_t end = 0;
        for (std::size_t i = 0; i < count && !w_.stopped(); ++i) {
            const std::uint32_t at = members[i];
            r.seek(at);
            string_at(true);
            r.colon();
            write_value();
            if (at == last) end = r.offset();
        }
        if (w_.stopped()) return;
        r.seek(end);
        r.peek();
        r.bump();
        w_.end_object();
    }

    // Writes the string whose opening quote is under the cursor, as a key or as a value, from its
    // text (read in the first pass); leaves the cursor after it.
    void string_at(bool as_key) {
        const std::string_view sent = text_.substr(reader_.offset() + 1);
        const std::size_t length = as_key ? w_.sent_key(sent) : w_.sent_string(sent);
        reader_.seek(reader_.offset() + 1 + length);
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
            w_.number_text(std::string_view(p, static_cast<std::size_t>(q - p)));
            reader_.seek(start + static_cast<std::size_t>(q - p));
            return;
        }
        Number n;
        reader_.parse_number(n);
        switch (n.kind) {
            case Number::Kind::U64: w_.u64(n.u); break;
            case Number::Kind::I64: w_.i64(n.i); break;
            case Number::Kind::F64: w_.f64(n.f); break;
        }
    }

    static constexpr std::size_t kSmall = 16;
    static constexpr std::size_t kLongValue = 4096;
    static constexpr std::size_t kLargeValue = 1024 * 1024;

    std::string_view text_;
    TextReader& reader_;
    Writer& w_;
    TextReader key_a_;  // two more readers to decode the two keys of a comparison
    TextReader key_b_;
    std::size_t start_ = 0;
    std::uint32_t small_keys_[256];
    std::size_t capacity_ = 256;
    std::unique_ptr<std::uint32_t[]> owned_keys_;
    std::uint32_t* keys_;
    std::size_t top_ = 0;
    std::size_t done_ = 256;
    std::optional<std::deque<Object>> objects_;  // in blocks: no copies as it grows; made on first use
    std::size_t next_object_ = 0;
};

// The value under the cursor, through the tree when offsets of 32 bits would not do.
bool rewrite(TextReader& reader, Writer& writer, bool whole) {
    if (reader.input().size() >= std::numeric_limits<std::uint32_t>::max()) {
        nlohmann::json tree;
        if (!reader.parse_any(tree) || (whole && reader.peek() >= 0)) return false;
        writer.value(tree);
        return true;
    }
    CompactRewriter rewriter(reader, writer);
    return rewriter.run(whole);
}

}  // namespace

bool rewrite_value(TextReader& reader, Writer& writer) { return rewrite(reader, writer, false); }

CompactRewrite write_text(std::string_view text, Layout layout, const std::function<bool(std::string_view)>& sink) {
    TextReader reader(text);
    std::string piece;
    Writer writer(layout, piece, &sink);
    if (!rewrite(reader, writer, true)) return CompactRewrite::NotJson;
    return writer.finish() ? CompactRewrite::Written : CompactRewrite::Stopped;
}

}  // namespace vlx::json
