#include "commands/pages/frontmatter.h"

#include <array>

#include "json/reader.h"
#include "json/skim.h"
#include "util/ascii.h"
#include "util/yaml_reader.h"
#include "util/yaml_writer.h"

namespace vlx::pages {

namespace {

// The values walked here are compact JSON text as json::RawValue keeps it: well formed, the keys
// of each object in byte order and each once. Read with the module's own text reader, they are
// what a tree of them holds, walked in the same order.

// The value of the member `key` when `value` is an object that has it.
std::optional<std::string_view> member(std::string_view value, std::string_view key) {
    if (!value.starts_with('{')) return std::nullopt;
    const std::array<std::string_view, 1> path = {key};
    json::SkimResult found = json::skim_member(value, path);
    if (found.status != json::SkimStatus::Found) return std::nullopt;
    return found.value;
}

// The decoded text of a string value.
std::optional<std::string> string_of(std::string_view value) {
    if (!value.starts_with('"')) return std::nullopt;
    json::TextReader r(value.substr(1));
    std::string_view decoded;
    if (!r.parse_string(decoded)) return std::nullopt;
    return std::string(decoded);
}

std::optional<std::string> string_member(std::string_view value, std::string_view key) {
    std::optional<std::string_view> found = member(value, key);
    return found ? string_of(*found) : std::nullopt;
}

// Calls `each` with the text of every element of an array value, in order (none for another value)
// while it returns true.
template <class Each>
void for_each_element(std::string_view value, Each each) {
    if (!value.starts_with('[')) return;
    json::TextReader r(value);
    if (!r.enter()) return;
    bool first = true;
    while (r.next_element(first) == 1) {
        const std::size_t start = r.offset();
        if (!r.skip_value()) return;
        if (!each(value.substr(start, r.offset() - start))) return;
    }
}

// The YAML writer and where its text goes: each time it holds a chunk, the chunk is handed on.
class Emitter {
public:
    explicit Emitter(const FrontmatterSink& write) : write_(write) {}
    yaml::Writer w;

    bool ok() const { return status_.ok() && w.error().empty(); }
    void flush_chunk() {
        if (w.text_size() >= kChunk) send(w.take_text());
    }
    void send(std::string_view piece) {
        if (status_.ok()) status_ = write_(piece);
    }
    Status finish() {
        if (!status_.ok()) return std::move(status_);
        Result<std::string> rest = w.finish();
        if (!rest) return CliError::api("Failed to serialize page properties to YAML: " + rest.error().message());
        send(*rest);
        return std::move(status_);
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    const FrontmatterSink& write_;
    Status status_;
};

// Writes the value under the reader's cursor as it is: null, booleans, numbers, strings, arrays
// element by element, objects member by member.
void write_structural(json::TextReader& r, Emitter& out) {
    yaml::Writer& w = out.w;
    const int c = r.peek();
    if (c == 'n') {
        r.parse_ident("null");
        w.null_value();
    } else if (c == 't' || c == 'f') {
        r.parse_ident(c == 't' ? "true" : "false");
        w.bool_value(c == 't');
    } else if (c == '"') {
        r.bump();
        std::string_view text;
        if (r.parse_string(text)) w.text(text);
    } else if (c == '[' || c == '{') {
        const bool mapping = c == '{';
        if (!r.enter()) return;
        if (mapping) w.begin_mapping();
        else w.begin_sequence();
        bool first = true;
        while (out.ok()) {
            if (mapping) {
                std::string_view key;
                if (r.next_member(first, key) != 1) break;
                w.key(key);
                if (!r.colon()) return;
            } else if (r.next_element(first) != 1) {
                break;
            }
            write_structural(r, out);
        }
        r.bump();
        r.leave();
        if (mapping) w.end_mapping();
        else w.end_sequence();
    } else {
        json::Number n;
        if (!r.parse_number(n)) return;
        switch (n.kind) {
            case json::Number::Kind::U64: w.uint_value(n.u); break;
            case json::Number::Kind::I64: w.int_value(n.i); break;
            case json::Number::Kind::F64: w.float_value(n.f); break;
        }
    }
    out.flush_chunk();
}

void write_structural(std::string_view value, Emitter& out) {
    json::TextReader r(value);
    write_structural(r, out);
}

// The value of `key` as it is, or null when it is missing.
void write_member_or_null(std::string_view value, std::string_view key, Emitter& out) {
    if (std::optional<std::string_view> found = member(value, key)) write_structural(*found, out);
    else out.w.null_value();
}

void write_text_or_null(const std::optional<std::string>& text, Emitter& out) {
    if (text) out.w.text(*text);
    else out.w.null_value();
}

// A sequence of `write_element` of every element of `elements` (empty for no array).
template <class WriteElement>
void write_sequence(std::optional<std::string_view> elements, Emitter& out, WriteElement write_element) {
    out.w.begin_sequence();
    if (elements) {
        for_each_element(*elements, [&](std::string_view element) {
            write_element(element);
            return out.ok();
        });
    }
    out.w.end_sequence();
}

// The texts of the string members `key` of the elements, the others left out.
void write_texts(std::optional<std::string_view> elements, std::string_view key, Emitter& out) {
    write_sequence(elements, out, [&](std::string_view element) {
        if (std::optional<std::string> text = string_member(element, key)) out.w.text(*text);
    });
}

// The `plain_text` of every element of rich text whose `plain_text` is a string, joined.
std::string plain_text(std::optional<std::string_view> elements) {
    std::string joined;
    if (!elements) return joined;
    for_each_element(*elements, [&](std::string_view element) {
        if (std::optional<std::string> text = string_member(element, "plain_text")) joined += *text;
        return true;
    });
    return joined;
}

void write_user(std::string_view user, Emitter& out) {
    std::optional<std::string> shown = string_member(user, "name");
    write_text_or_null(shown ? shown : string_member(user, "id"), out);
}

void write_file(std::string_view file, Emitter& out) {
    std::optional<std::string> shown = string_member(file, "name");
    if (!shown) {
        if (std::optional<std::string> type = string_member(file, "type")) {
            if (std::optional<std::string_view> inner = member(file, *type)) shown = string_member(*inner, "url");
        }
    }
    write_text_or_null(shown, out);
}

void write_property(std::string_view property, Emitter& out);

// A rollup's value: the elements of an array rollup each read as a property, the inner value of
// the others.
void write_rollup(std::string_view rollup, Emitter& out) {
    std::optional<std::string> type = string_member(rollup, "type");
    if (!type) return write_structural(rollup, out);
    if (*type == "array") {
        return write_sequence(member(rollup, "array"), out,
                              [&](std::string_view element) { write_property(element, out); });
    }
    if (*type == "date" || *type == "number" || *type == "incomplete" || *type == "unsupported") {
        return write_member_or_null(rollup, *type, out);
    }
    write_structural(member(rollup, *type).value_or(rollup), out);
}

// The length of a line end at `at` ("\n" or "\r\n"), else 0.
std::size_t line_end_at(std::string_view text, std::size_t at) {
    if (text.substr(at, 1) == "\n") return 1;
    if (text.substr(at, 2) == "\r\n") return 2;
    return 0;
}

bool is_plain_value_type(std::string_view type) {
    for (std::string_view known : {"url", "date", "email", "place", "number", "button", "checkbox", "unique_id",
                                   "phone_number", "created_time", "verification", "last_edited_time"}) {
        if (type == known) return true;
    }
    return false;
}

// The front-matter value of one property object, chosen by its `type`.
void write_property(std::string_view property, Emitter& out) {
    yaml::Writer& w = out.w;
    std::optional<std::string> type_text = string_member(property, "type");
    if (!type_text) return write_structural(property, out);
    const std::string& type = *type_text;
    const std::optional<std::string_view> typed = member(property, type);

    if (type == "title" || type == "rich_text") return w.text(plain_text(typed));
    if (type == "select" || type == "status")
        return write_text_or_null(typed ? string_member(*typed, "name") : std::nullopt, out);
    if (type == "multi_select") return write_texts(typed, "name", out);
    if (type == "people") return write_sequence(typed, out, [&](std::string_view user) { write_user(user, out); });
    if (type == "files") return write_sequence(typed, out, [&](std::string_view file) { write_file(file, out); });
    if (type == "relation") {
        const bool has_more = member(property, "has_more") == std::optional<std::string_view>("true");
        if (!has_more) return write_texts(typed, "id", out);
        w.begin_mapping();
        w.key("items");
        write_texts(typed, "id", out);
        w.key("has_more");
        w.bool_value(true);
        return w.end_mapping();
    }
    if (type == "created_by" || type == "last_edited_by") {
        if (typed) return write_user(*typed, out);
        return w.null_value();
    }
    if (type == "formula") {
        if (!typed) return w.null_value();
        if (std::optional<std::string> inner_type = string_member(*typed, "type")) {
            if (std::optional<std::string_view> inner = member(*typed, *inner_type))
                return write_structural(*inner, out);
        }
        return write_structural(*typed, out);
    }
    if (type == "rollup") {
        if (typed) return write_rollup(*typed, out);
        return w.null_value();
    }
    if (is_plain_value_type(type)) {
        if (typed) return write_structural(*typed, out);
        return w.null_value();
    }
    write_structural(typed.value_or(property), out);
}

}  // namespace

MarkdownInput split_frontmatter(std::string_view text) {
    MarkdownInput whole{std::string(text), std::nullopt};
    if (text.substr(0, 3) != "---") return whole;
    std::size_t open_end = line_end_at(text, 3);
    if (open_end == 0) return whole;
    std::size_t yaml_start = 3 + open_end;

    std::size_t pos = yaml_start;
    std::optional<std::size_t> close_start;
    std::size_t close_end = 0;
    while (pos < text.size()) {
        std::size_t newline = text.find('\n', pos);
        std::size_t line_end = newline == std::string_view::npos ? text.size() : newline + 1;
        const std::string_view line = trim_ascii_end(text.substr(pos, line_end - pos), "\r\n");
        if (line == "---") {
            close_start = pos;
            close_end = line_end;
            break;
        }
        pos = line_end;
    }
    if (!close_start) return whole;

    Result<yaml::Value> parsed = yaml::parse(text.substr(yaml_start, *close_start - yaml_start));
    if (!parsed) return whole;
    const yaml::Value& doc = parsed.value();
    if (doc.kind != yaml::Value::Kind::Mapping && doc.kind != yaml::Value::Kind::Null) return whole;

    MarkdownInput input;
    if (const yaml::Value* title = doc.find("title"); title != nullptr && title->kind == yaml::Value::Kind::String) {
        input.title = title->text;
    }
    std::size_t body_start = close_end + line_end_at(text, close_end);
    input.body = std::string(text.substr(std::min(body_start, text.size())));
    return input;
}

Status write_page_properties_frontmatter(const std::optional<json::RawValue>& properties,
                                         const FrontmatterSink& write) {
    if (!properties || !properties->compact().starts_with('{'))
        return CliError::api("Page response did not include `properties`.");
    const std::string_view text = properties->compact();
    Emitter out(write);
    // The writer's document neither starts with "---" (a key of that text is quoted) nor lacks its
    // final line feed (a block that keeps its final line feeds ends with them): it goes between the
    // markers as it is.
    out.send("---\n");
    out.w.begin_mapping();
    json::TextReader r(text);
    if (r.enter()) {
        bool first = true;
        std::string_view key;
        while (out.ok() && r.next_member(first, key) == 1) {
            out.w.key(key);
            r.colon();
            const std::size_t start = r.offset();
            if (!r.skip_value()) break;
            write_property(text.substr(start, r.offset() - start), out);
            out.flush_chunk();
        }
    }
    out.w.end_mapping();
    VLX_TRY(out.finish());
    return write("---\n\n");
}

}  // namespace vlx::pages
