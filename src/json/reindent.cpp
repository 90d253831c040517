#include "json/reindent.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vlx::json {

namespace {

// Three passes over the text, each with the reader: the first reads it as parse_value does
// (same errors, same nesting budget) and counts object members; the second notes where the
// members of each object start and sorts them by key; the third writes, taking each object's
// members in that order. Offsets are 32 bits: a text this large goes through the tree instead.
class CompactRewriter {
public:
    CompactRewriter(std::string_view text, const std::function<bool(std::string_view)>& sink)
        : sink_(sink), reader_(text), key_a_(text), key_b_(text) {}

    CompactRewrite run() {
        if (!check_value() || reader_.peek() >= 0) return CompactRewrite::NotJson;
        // Room for the members of the objects that are sorted, and for the one member of each
        // open object that turns out to have no other.
        keys_.resize(members_ + kNestingBudget);
        top_ = 0;
        done_ = keys_.size();
        objects_.reserve(objects_seen_);
        reader_.seek(0);
        index_value();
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

    // First pass: true when the value under the cursor reads as parse_any reads it.
    bool check_value() {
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
                    if (!check_value()) return false;
                }
                r.bump();
                r.leave();
                return true;
            }
            case '{': {
                if (!r.enter()) return false;
                bool first = true;
                std::size_t members = 0;
                while (true) {
                    int step = r.next_key(first);
                    if (step < 0) return false;
                    if (step == 0) break;
                    std::string_view k;
                    if (!r.parse_string(k) || !r.colon() || !check_value()) return false;
                    ++members;
                }
                r.bump();
                r.leave();
                if (members > 1) {
                    members_ += members;
                    ++objects_seen_;
                }
                return true;
            }
            default: break;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            Number n;
            return r.parse_number(n);
        }
        return r.fail_next("expected value");
    }

    // Second pass. The members of the open objects stack up from the front of keys_; a closed
    // object's members move to the back, below those closed before, where they are sorted.
    void index_value() {
        TextReader& r = reader_;
        int c = r.peek();
        std::string_view s;
        Number n;
        switch (c) {
            case 'n': r.parse_ident("null"); return;
            case 't': r.parse_ident("true"); return;
            case 'f': r.parse_ident("false"); return;
            case '"':
                r.bump();
                r.parse_string(s);
                return;
            case '[': {
                r.bump();
                bool first = true;
                while (r.next_element(first) > 0) index_value();
                r.bump();
                return;
            }
            case '{': {
                const auto brace = static_cast<std::uint32_t>(r.offset());
                r.bump();
                const std::size_t base = top_;
                bool first = true;
                while (r.next_key(first) > 0) {
                    keys_[top_++] = static_cast<std::uint32_t>(r.offset() - 1);
                    r.parse_string(s);
                    r.colon();
                    index_value();
                }
                r.bump();
                const std::size_t count = top_ - base;
                top_ = base;
                if (count < 2) return;  // nothing to sort
                done_ -= count;
                std::memmove(&keys_[done_], &keys_[base], count * sizeof(std::uint32_t));
                objects_.push_back(Object{brace, static_cast<std::uint32_t>(done_), sort_members(done_, count)});
                return;
            }
            default: r.parse_number(n); return;
        }
    }

    // The decoded key whose opening quote is at `at`.
    static std::string_view key_at(TextReader& r, std::uint32_t at) {
        r.seek(at + 1);
        std::string_view k;
        r.parse_string(k);
        return k;
    }

    // Sorts keys_[first, first + count) by key, then by position, and keeps the last of each
    // repeated key; returns how many are kept.
    std::uint32_t sort_members(std::size_t first, std::size_t count) {
        auto* begin = keys_.data() + first;
        auto* end = begin + count;
        std::sort(begin, end, [this](std::uint32_t a, std::uint32_t b) {
            int order = key_at(key_a_, a).compare(key_at(key_b_, b));
            return order != 0 ? order < 0 : a < b;
        });
        auto* out = begin;
        for (auto* p = begin; p != end; ++p) {
            if (p + 1 != end && key_at(key_a_, *p) == key_at(key_b_, p[1])) continue;
            *out++ = *p;
        }
        return static_cast<std::uint32_t>(out - begin);
    }

    // Third pass: writes the value under the cursor and leaves the cursor after it.
    void write_value() {
        if (stopped_) return;
        TextReader& r = reader_;
        int c = r.peek();
        std::string_view s;
        switch (c) {
            case 'n':
                r.parse_ident("null");
                out_ += "null";
                break;
            case 't':
                r.parse_ident("true");
                out_ += "true";
                break;
            case 'f':
                r.parse_ident("false");
                out_ += "false";
                break;
            case '"':
                r.bump();
                r.parse_string(s);
                write_string(s);
                break;
            case '[': {
                r.bump();
                out_ += '[';
                bool first = true;
                bool any = false;
                while (!stopped_ && r.next_element(first) > 0) {
                    if (any) out_ += ',';
                    any = true;
                    write_value();
                }
                r.bump();
                out_ += ']';
                break;
            }
            case '{': write_object(); break;
            default: write_number(); break;
        }
        if (out_.size() >= kPiece) flush();
    }

    void write_object() {
        TextReader& r = reader_;
        const auto brace = static_cast<std::uint32_t>(r.offset());
        auto found = std::lower_bound(objects_.begin(), objects_.end(), brace,
                                      [](const Object& o, std::uint32_t at) { return o.brace < at; });
        out_ += '{';
        if (found == objects_.end() || found->brace != brace) {  // no members or one
            r.bump();
            if (r.peek() == '"') {
                r.bump();
                std::string_view k;
                r.parse_string(k);
                write_string(k);
                out_ += ':';
                r.colon();
                write_value();
                if (stopped_) return;
                r.peek();
            }
            r.bump();
            out_ += '}';
            return;
        }
        const Object object = *found;
        // The object ends after the value of its last member in the text, which is always kept.
        std::uint32_t last = 0;
        for (std::uint32_t i = 0; i < object.count; ++i) last = std::max(last, keys_[object.first + i]);
        std::size_t end = 0;
        for (std::uint32_t i = 0; i < object.count && !stopped_; ++i) {
            if (i > 0) out_ += ',';
            const std::uint32_t at = keys_[object.first + i];
            r.seek(at + 1);
            std::string_view k;
            r.parse_string(k);
            write_string(k);
            out_ += ':';
            r.colon();
            write_value();
            if (at == last) end = r.offset();
        }
        if (stopped_) return;
        r.seek(end);
        r.peek();
        r.bump();
        out_ += '}';
    }

    // A string in pieces: a long one is never held whole a second time. Escapes are chosen
    // byte by byte, so any cut gives the same text.
    void write_string(std::string_view s) {
        out_ += '"';
        while (true) {
            std::string_view piece = s.substr(0, kPiece);
            s.remove_prefix(piece.size());
            const std::size_t at = out_.size();
            append_quoted(out_, piece);
            out_.erase(at, 1);
            out_.pop_back();
            if (s.empty()) break;
            flush();
        }
        out_ += '"';
    }

    void write_number() {
        Number n;
        reader_.parse_number(n);
        char buf[24];
        switch (n.kind) {
            case Number::Kind::U64: out_.append(buf, std::to_chars(buf, buf + sizeof buf, n.u).ptr); break;
            case Number::Kind::I64: out_.append(buf, std::to_chars(buf, buf + sizeof buf, n.i).ptr); break;
            case Number::Kind::F64: append_f64(out_, n.f); break;
        }
    }

    void flush() {
        if (stopped_ || out_.empty()) return;
        if (!sink_(out_)) stopped_ = true;
        out_.clear();
    }

    static constexpr std::size_t kPiece = 64 * 1024;

    const std::function<bool(std::string_view)>& sink_;
    TextReader reader_;
    TextReader key_a_;  // two more readers to decode the two keys of a comparison
    TextReader key_b_;
    std::size_t members_ = 0;
    std::size_t objects_seen_ = 0;
    std::vector<std::uint32_t> keys_;
    std::size_t top_ = 0;
    std::size_t done_ = 0;
    std::vector<Object> objects_;
    std::string out_;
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
