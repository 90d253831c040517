// YAML: the core-schema resolution of plain scalars, and a block-style writer.
//
// The writer turns a stream of events (mappings, sequences, keys, scalars) into one YAML
// document in block style with a two-space indent, without "---" or "..." markers:
//
//   yaml::Writer w;
//   w.begin_mapping();
//   w.key("title"); w.text("Launch plan");      // title: Launch plan
//   w.key("tags");  w.begin_sequence();         // tags:
//   w.text("a"); w.end_sequence();              // - a
//   w.end_mapping();
//   Result<std::string> doc = w.finish();
//
// Every text reads back as the same text: a text that a reader would take for null, a boolean
// or a number (YAML 1.2 core schema), the empty text and digit runs with a leading zero are
// single-quoted; a text with line feeds is a literal block ("|", "|-" or "|+" so that its final
// line feeds survive); other texts are plain where a plain scalar may stand and quoted
// otherwise (double quotes with escapes for control characters). Printable characters outside
// ASCII are written as they are; lines are never folded. Empty collections are "{}" and "[]".
// The sequence that is a mapping value puts its "- " items at its key's indentation.
//
// The document ends with a line feed; after a "|+" block it ends with that block's own line
// feeds, which are part of the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.h"

namespace vlx::yaml {

enum class CoreType { Null, Bool, Int, Float, Str };

// What the YAML 1.2 core schema makes of an untagged plain scalar.
CoreType resolve_plain_scalar(std::string_view text);

// The shortest text that reads back as `value` ("0.0", "1.5", "1e+20", ".nan", ".inf", "-.inf").
std::string float_text(double value);

class Writer {
public:
    void begin_mapping();
    void end_mapping();
    void begin_sequence();
    void end_sequence();
    // The next key of the innermost mapping, written as text.
    void key(std::string_view text);
    // A text value.
    void text(std::string_view value);
    void null_value();
    void bool_value(bool value);
    void int_value(std::int64_t value);
    void uint_value(std::uint64_t value);
    void float_value(double value);

    // The first misuse or bad text, if any (further events are ignored after it).
    const std::string& error() const { return error_; }
    // The document: exactly one value must have been written and every collection closed.
    Result<std::string> finish();
    // The text written so far, handed over and dropped from the writer, which goes on as before: a
    // long document goes out in pieces, `finish` giving the last one.
    std::string take_text() { return std::exchange(out_, std::string()); }
    std::size_t text_size() const { return out_.size(); }

private:
    enum class Where { Top, MapValue, SeqItem };
    struct Frame {
        bool mapping = false;
        Where where = Where::Top;
        std::size_t indent = 0;  // column of the entries after the first
        std::size_t count = 0;
        bool expect_key = true;  // mappings: a key comes next
        bool explicit_key = false;
    };

    bool fail(std::string message);
    // Places a value: returns where it goes, or false after an error.
    bool place(Where& where, std::size_t& content_indent);
    void begin_collection(bool mapping);
    void end_collection(bool mapping);
    void scalar_value(std::string_view rendered_inline);
    void after_value();
    void start_entry(Frame& frame);

    std::string out_;
    std::vector<Frame> stack_;
    bool done_ = false;
    std::string error_;
};

}  // namespace vlx::yaml
