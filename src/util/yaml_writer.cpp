/*
 * Builds one block-style YAML document from a sequence of calls and picks for each text the
 * plainest form that reads back as the same text. Collections are kept as frames on a stack:
 * `place` checks that a value may come now and finds its position, the value is appended to
 * `out_`, and `after_value` makes the enclosing mapping expect a key again. In a mapping, calls
 * must alternate between `key` and a value. The first error is kept, later calls then write
 * nothing, and `finish` reports it.
 */
#include "util/yaml_writer.h"

#include <charconv>
#include <cmath>

#include "util/ascii.h"
#include "util/utf8.h"

namespace vlx::yaml {

namespace {

bool all_of(std::string_view s, bool (*pred)(char)) {
    // Empty input is no match, so a lone "-" with its sign dropped does not pass as an integer.
    if (s.empty()) return false;
    for (char c : s) {
        if (!pred(c)) return false;
    }
    return true;
}

std::string_view drop_sign(std::string_view s) {
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    return s;
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_core_float(std::string_view s) {
    s = drop_sign(s);
    std::size_t i = 0;
    std::size_t int_digits = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t frac_digits = 0;
        while (i < s.size() && is_ascii_digit(s[i])) ++i, ++frac_digits;
        // Digits are needed on at least one side of the point: ".5" and "5." are floats, "." is
        // not.
        if (int_digits == 0 && frac_digits == 0) return false;
    } else if (int_digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_ascii_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    // Left-over characters reject the text: "1.2.3" stops at the second point.
    return i == s.size();
}

// Characters that only a double-quoted scalar can hold (as escapes).
bool is_special(char32_t c) {
    // A line feed is tracked apart as `line_breaks`, because a literal block can hold it
    // unescaped.
    if (c == '\n') return false;
    if (is_control_code_point(c)) return true;
    return c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

// What the choice of a scalar's form depends on, gathered in one pass. `special` forces double
// quotes; `indicators` means that the text in plain form could be taken for YAML syntax;
// `space_break` is a space right before a line feed.
struct Analysis {
    bool special = false;
    bool line_breaks = false;
    bool leading_space = false;
    bool trailing_space = false;
    bool leading_break = false;
    bool space_break = false;
    bool indicators = false;
};

Analysis analyze(std::string_view s) {
    Analysis a;
    if (s.empty()) return a;
    if (s.substr(0, 3) == "---" || s.substr(0, 3) == "...") a.indicators = true;
    // The end of the text counts as blank, because a line feed or a colon may follow there. A
    // final ":" as in "a:" therefore needs quotes.
    auto blank_at = [&](std::size_t i) { return i >= s.size() || s[i] == ' ' || s[i] == '\t' || s[i] == '\n'; };
    bool previous_space = false;
    for (std::size_t i = 0; i < s.size();) {
        // The writer refuses text that is not UTF-8 before it gets here.
        auto [c, length] = utf8_decode(s, i);
        bool first = i == 0;
        bool last = i + length == s.size();
        bool followed_by_blank = blank_at(i + length);
        bool preceded_by_blank = first || blank_at(i - 1);
        if (first) {
            // These characters start another construct when they come first. A hyphen does so only
            // before a blank, so "-x" stays plain and "- x" is quoted.
            if (std::u32string_view(U"#,[]{}&*!|>'\"%@`?:").find(c) != std::u32string_view::npos) a.indicators = true;
            if (c == '-' && followed_by_blank) a.indicators = true;
        } else {
            // Inside the text, the neighbours decide: "a: b" and "a #b" would be split or cut
            // short, while "a:b" and "a#b" are harmless.
            if (c == ':' && followed_by_blank) a.indicators = true;
            if (c == '#' && preceded_by_blank) a.indicators = true;
        }
        if (is_special(c)) a.special = true;
        if (c == ' ') {
            if (first) a.leading_space = true;
            if (last) a.trailing_space = true;
            previous_space = true;
        } else if (c == '\n') {
            a.line_breaks = true;
            if (first) a.leading_break = true;
            if (previous_space) a.space_break = true;
            previous_space = false;
        } else {
            previous_space = false;
        }
        i += length;
    }
    return a;
}

// A digit run with a leading zero ("007", "-01"): some readers take it for an octal number.
bool is_leading_zero_digits(std::string_view s) {
    std::string_view digits = drop_sign(s);
    return digits.size() > 1 && digits[0] == '0' && all_of(digits, is_ascii_digit);
}

std::string single_quoted(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        // Doubling the quote is the only escape in this style, so "it's" becomes 'it''s'. Text
        // with special characters must go to `double_quoted`.
        if (c == '\'') out += "''";
        else out += c;
    }
    out += '\'';
    return out;
}

void append_hex(std::string& out, char prefix, char32_t c, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '\\';
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

std::string double_quoted(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        auto [c, length] = utf8_decode(s, i);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0: out += "\\0"; break;
            case 0x07: out += "\\a"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0B: out += "\\v"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            case 0x1B: out += "\\e"; break;
            default:
                if (c < 0x20 || c == 0x7F) append_hex(out, 'x', c, 2);
                else if (is_special(c)) append_hex(out, 'u', c, 4);
                else out.append(s.substr(i, length));
        }
        i += length;
    }
    out += '"';
    return out;
}

// Longer keys cannot be implicit ("key: value") keys.
constexpr std::size_t kMaxImplicitKey = 1024;

}  // namespace

// Decides the type of an untagged plain scalar for the reader, and tells the writer which texts
// need quotes; a change here affects both. Integers are tested before floats, since
// `is_core_float` accepts "12" too. The 0o and 0x forms take no sign, so "-0x1F" is text.
CoreType resolve_plain_scalar(std::string_view s) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return CoreType::Null;
    if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE")
        return CoreType::Bool;
    if (all_of(drop_sign(s), is_ascii_digit)) return CoreType::Int;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && all_of(s.substr(2), [](char c) { return c >= '0' && c <= '7'; }))
        return CoreType::Int;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && all_of(s.substr(2), is_ascii_hex_digit)) return CoreType::Int;
    if (is_core_float(s)) return CoreType::Float;
    std::string_view unsigned_part = drop_sign(s);
    if (unsigned_part == ".inf" || unsigned_part == ".Inf" || unsigned_part == ".INF") return CoreType::Float;
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return CoreType::Float;
    return CoreType::Str;
}

std::string float_text(double value) {
    if (std::isnan(value)) return ".nan";
    if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // to_chars writes 3.0 as "3", which would read back as an integer, so ".0" is added. A form
    // such as "1e+20" already reads as a float.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

bool Writer::fail(std::string message) {
    // Returning false lets `place` record an error and refuse the value in one statement.
    if (error_.empty()) error_ = std::move(message);
    return false;
}

void Writer::start_entry(Frame& frame) {
    // The line break or blank before a collection is held back until its first entry, because an
    // empty one is written inline. Under a key the first entry starts a new line; after "-" it
    // stays on that line, as in "- a: 1". Later entries find themselves on a fresh line, since a
    // finished value ends with a line feed.
    if (frame.count == 0) {
        if (frame.where == Where::MapValue) out_ += '\n' + std::string(frame.indent, ' ');
        else if (frame.where == Where::SeqItem) out_ += ' ';
    } else {
        out_.append(frame.indent, ' ');
    }
    ++frame.count;
}

// Checks that a value is allowed now and writes the "-" of a sequence item. The two outputs are
// set only when it returns true, so callers must stop on false.
bool Writer::place(Where& where, std::size_t& content_indent) {
    if (!error_.empty()) return false;
    if (stack_.empty()) {
        if (done_) return fail("a YAML document holds one value");
        where = Where::Top;
        content_indent = 2;
        return true;
    }
    Frame& frame = stack_.back();
    if (frame.mapping) {
        if (frame.expect_key) return fail("a mapping key was expected");
        where = Where::MapValue;
    } else {
        start_entry(frame);
        out_ += '-';
        where = Where::SeqItem;
    }
    content_indent = frame.indent + 2;
    return true;
}

void Writer::after_value() {
    if (stack_.empty()) done_ = true;
    else if (stack_.back().mapping) stack_.back().expect_key = true;
}

void Writer::begin_collection(bool mapping) {
    Where where;
    std::size_t content_indent;
    if (!place(where, content_indent)) return;
    Frame frame;
    frame.mapping = mapping;
    frame.where = where;
    // A sequence under a key is written at the key's own indentation ("a:" and below it "- x").
    // Other nested collections go two columns deeper.
    if (where == Where::Top) frame.indent = 0;
    else if (where == Where::MapValue && !mapping) frame.indent = stack_.back().indent;
    else frame.indent = stack_.back().indent + 2;
    stack_.push_back(frame);
}

void Writer::end_collection(bool mapping) {
    if (!error_.empty()) return;
    if (stack_.empty() || stack_.back().mapping != mapping) {
        fail(mapping ? "no mapping to end" : "no sequence to end");
        return;
    }
    Frame frame = stack_.back();
    // A key was written but its value is still due, so the mapping cannot end here.
    if (mapping && !frame.expect_key) {
        fail("a mapping value was expected");
        return;
    }
    stack_.pop_back();
    // No entry has written anything yet, so the brackets follow the key or hyphen on the same
    // line, as in "a: {}".
    if (frame.count == 0) {
        if (frame.where != Where::Top) out_ += ' ';
        out_ += mapping ? "{}\n" : "[]\n";
    }
    after_value();
}

void Writer::begin_mapping() { begin_collection(true); }
void Writer::end_mapping() { end_collection(true); }
void Writer::begin_sequence() { begin_collection(false); }
void Writer::end_sequence() { end_collection(false); }

void Writer::scalar_value(std::string_view rendered) {
    Where where;
    std::size_t content_indent;
    if (!place(where, content_indent)) return;
    if (where != Where::Top) out_ += ' ';
    out_ += rendered;
    out_ += '\n';
    after_value();
}

void Writer::key(std::string_view text) {
    if (!error_.empty()) return;
    if (!is_valid_utf8(text)) {
        fail("a YAML key is not valid UTF-8");
        return;
    }
    if (stack_.empty() || !stack_.back().mapping || !stack_.back().expect_key) {
        fail("a key outside of a mapping");
        return;
    }
    Frame& frame = stack_.back();
    Analysis a = analyze(text);
    std::string rendered;
    // Keys do not use literal blocks, so a key with a line feed is double-quoted and written as
    // \n.
    if (a.special || a.line_breaks) rendered = double_quoted(text);
    else if (text.empty() || resolve_plain_scalar(text) != CoreType::Str || is_leading_zero_digits(text))
        rendered = single_quoted(text);
    else if (a.leading_space || a.trailing_space || a.indicators) rendered = single_quoted(text);
    else rendered = std::string(text);
    start_entry(frame);
    // The limit is applied to the rendered bytes, quotes and escapes included. A longer key takes
    // the explicit form, with "? " before it and ":" on a line of its own; the value then follows
    // that colon as usual.
    if (rendered.size() > kMaxImplicitKey) {
        out_ += "? " + rendered + '\n' + std::string(frame.indent, ' ') + ':';
    } else {
        out_ += rendered;
        out_ += ':';
    }
    frame.expect_key = false;
}

void Writer::text(std::string_view value) {
    if (!error_.empty()) return;
    if (!is_valid_utf8(value)) {
        fail("a YAML text is not valid UTF-8");
        return;
    }
    Analysis a = analyze(value);
    bool needs_indicator = a.leading_space || a.leading_break;
    // Text with line feeds that fails one of these conditions is double-quoted further down.
    bool block_allowed = !a.special && !a.trailing_space && !a.space_break && !(needs_indicator && stack_.empty());
    if (a.line_breaks && block_allowed) {
        // Literal block: "|", an indentation indicator when the first line starts blank, and the
        // chomping that keeps exactly the final line feeds of the text.
        Where where;
        std::size_t content_indent;
        if (!place(where, content_indent)) return;
        if (where != Where::Top) out_ += ' ';
        out_ += '|';
        if (needs_indicator) out_ += '2';  // relative to the parent's indentation
        std::string_view body = value;
        // "a\nb" gives "|-", "a\nb\n" gives "|" and "a\nb\n\n" gives "|+". The last line feed is
        // taken off because the loop below ends every line with one. The text is not empty here,
        // as it holds a line feed.
        if (body.back() != '\n') {
            out_ += '-';
        } else {
            body.remove_suffix(1);
            if (body.empty() || body.back() == '\n') out_ += '+';
        }
        out_ += '\n';
        std::size_t start = 0;
        for (;;) {
            std::size_t end = body.find('\n', start);
            std::string_view line =
                body.substr(start, end == std::string_view::npos ? body.size() - start : end - start);
            // Empty lines get no indentation, which leaves no trailing blanks in the output.
            if (!line.empty()) out_.append(content_indent, ' ').append(line);
            out_ += '\n';
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        after_value();
        return;
    }
    // Texts that would read back as another type, such as "true", "12" or an empty one, are
    // single-quoted in the next case.
    if (a.special || a.line_breaks) scalar_value(double_quoted(value));
    else if (value.empty() || resolve_plain_scalar(value) != CoreType::Str || is_leading_zero_digits(value))
        scalar_value(single_quoted(value));
    else if (a.leading_space || a.trailing_space || a.indicators) scalar_value(single_quoted(value));
    else scalar_value(value);
}

void Writer::null_value() { scalar_value("null"); }
void Writer::bool_value(bool value) { scalar_value(value ? "true" : "false"); }
void Writer::int_value(std::int64_t value) { scalar_value(std::to_string(value)); }
void Writer::uint_value(std::uint64_t value) { scalar_value(std::to_string(value)); }
void Writer::float_value(double value) { scalar_value(float_text(value)); }

Result<std::string> Writer::finish() {
    // Complete means that a root value was written and no collection is still open. A writer that
    // was given nothing fails here too.
    if (error_.empty() && (!done_ || !stack_.empty())) fail("the YAML document is incomplete");
    if (!error_.empty()) return CliError::plain_message(error_);
    // The text is moved out, so this should be the last call on the writer.
    return std::move(out_);
}

}  // namespace vlx::yaml
