// The one JSON writer: compact and pretty layouts, exact string escapes and
// float text. Used by every record writer and JSON printer of the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "json/json.h"

namespace vlx::json {

// Appends the float text: shortest round-trip digits, plain when
// 1e-5 <= |x| < 1e16 (".0" on integral values), else d[.ddd]e±N; non-finite as null.
void append_f64(std::string& out, double value);
// Appends `text` as a quoted JSON string with the program's escapes.
void append_quoted(std::string& out, std::string_view text);

class Writer {
public:
    explicit Writer(Layout layout, std::string& out) : pretty_(layout == Layout::Pretty), out_(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    // Starts an object entry; the value follows.
    void key(std::string_view k);

    void null() {
        element();
        out_ += "null";
    }
    void boolean(bool b) {
        element();
        out_ += b ? "true" : "false";
    }
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    void f64(double v) {
        element();
        append_f64(out_, v);
    }
    void string(std::string_view s) {
        element();
        append_quoted(out_, s);
    }
    void value(const nlohmann::json& v);
    // A value given as the text this module writes in the compact layout, laid out
    // anew in this writer's layout (so a document can be kept compact and printed pretty).
    void compact_value(std::string_view compact);

private:
    void open(char bracket);
    void close(char bracket);
    // Called before every value: separators and indentation of array elements.
    void element();
    void newline_indent();

    struct Level {
        bool is_object;
        bool empty = true;
    };
    bool pretty_;
    bool after_key_ = false;
    std::string& out_;
    std::vector<Level> levels_;
};

}  // namespace vlx::json
