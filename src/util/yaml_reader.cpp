/*
 * Turns the event stream of the yaml-cpp parser into one owned tree. `parse` feeds a
 * `TreeBuilder`, which keeps open collections on a stack and hands each finished value to `add`;
 * that places it as the root, a sequence item, a mapping key or a mapping value. Plain scalars get
 * their type from the resolver that the writer also uses, so both sides agree. The first failure
 * is kept and stops the tree from growing, while syntax errors arrive as exceptions; `parse` turns
 * both into an error result.
 */
#include "util/yaml_reader.h"

#include <yaml-cpp/anchor.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "util/utf8.h"
#include "util/yaml_writer.h"

namespace vlx::yaml {

namespace {

// The parser expands the "!!" shorthand, so "!!int" arrives as this prefix followed by "int".
constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

struct ReadFailure {
    std::string message;
};

// Integer text of the core schema ([-+]?[0-9]+, 0o[0-7]+, 0x[0-9a-fA-F]+) as a value.
void set_integer(Value& v, const std::string& text) {
    int base = 10;
    std::string digits = text;
    // The prefix is cut off because strtoll does not know "0o": "0o17" becomes "17" in base 8,
    // which is 15.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'x')) {
        base = text[1] == 'o' ? 8 : 16;
        digits = text.substr(2);
    }
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like an overflow.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(digits.c_str(), &end, base);
    if (errno == 0 && end != nullptr && *end == '\0') {
        v.kind = Value::Kind::Int;
        v.integer = parsed;
        v.number = static_cast<double>(parsed);
        return;
    }
    // Reached when the integer does not fit in 64 signed bits. 9223372036854775808 is one too
    // large and becomes a Float of about 9.22e18.
    v.kind = Value::Kind::Float;
    v.number = base == 10 ? std::strtod(text.c_str(), nullptr)
                          : static_cast<double>(std::strtoull(digits.c_str(), nullptr, base));
}

void set_float(Value& v, const std::string& text) {
    v.kind = Value::Kind::Float;
    std::string_view unsigned_part = text;
    bool negative = false;
    if (!unsigned_part.empty() && (unsigned_part[0] == '-' || unsigned_part[0] == '+')) {
        negative = unsigned_part[0] == '-';
        unsigned_part.remove_prefix(1);
    }
    if (unsigned_part.size() == 4 && unsigned_part[0] == '.') {
        char c = unsigned_part[1];
        if (c == 'n' || c == 'N') v.number = std::numeric_limits<double>::quiet_NaN();
        else v.number = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return;
    }
    v.number = std::strtod(text.c_str(), nullptr);
}

// The scalar `text` as the core schema type `type`.
void resolve_as(Value& v, CoreType type, const std::string& text) {
    v.text = text;
    switch (type) {
        case CoreType::Null: v.kind = Value::Kind::Null; break;
        case CoreType::Bool:
            v.kind = Value::Kind::Bool;
            // The first letter is enough, because callers pass Bool only for text that
            // `resolve_plain_scalar` accepted as one of the spellings of true and false.
            v.boolean = text[0] == 't' || text[0] == 'T';
            break;
        case CoreType::Int: set_integer(v, text); break;
        case CoreType::Float: set_float(v, text); break;
        case CoreType::Str: v.kind = Value::Kind::String; break;
    }
}

// Keys are compared by resolved value and not by spelling, so 10 and 0xA are the same key, while 1
// and "1" differ in kind. Collections used as keys are never equal here, and neither are two NaN
// keys.
bool same_scalar_key(const Value& a, const Value& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Value::Kind::Null: return true;
        case Value::Kind::Bool: return a.boolean == b.boolean;
        case Value::Kind::Int: return a.integer == b.integer;
        case Value::Kind::Float: return a.number == b.number;
        case Value::Kind::String: return a.text == b.text;
        default: return false;
    }
}

class TreeBuilder : public YAML::EventHandler {
public:
    // Only a view of the text is held, so the text must outlive the builder.
    explicit TreeBuilder(std::string_view source) : source_(source) {
        // The parser's positions do not count a byte order mark.
        if (source_.starts_with("\xEF\xBB\xBF")) source_.remove_prefix(3);
    }

    std::optional<Value> document;
    std::optional<std::string> failure;
    bool allow_repeated_keys = false;

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        Value v;
        // The event carries no text for a null, so its spelling is looked up in the source at the
        // mark.
        v.text = written_null(mark);
        add(std::move(v), anchor);
    }

    void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
        // An anchor is registered when its node is complete, so an alias inside the collection it
        // names is not found and fails.
        auto found = anchors_.find(anchor);
        if (found == anchors_.end()) return fail("unknown alias");
        std::size_t size = found->second.size;
        // The size is checked before the copy is made. This stops nested aliases, each repeating
        // the one before it, from growing the tree exponentially. An anchored list of three
        // scalars has size 4: 3 is added here and 1 in `add`.
        if (values_ + size > MAX_YAML_VALUES) return fail("the YAML document holds too many values");
        values_ += size - 1;  // add() counts one
        add(found->second.value, YAML::NullAnchor);
    }

    void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor, const std::string& text) override {
        // Escapes such as \N can give bytes that are not UTF-8.
        if (!is_valid_utf8(text)) return fail("a YAML scalar is not valid UTF-8");
        Value v;
        // yaml-cpp gives the tag "!" to quoted and block scalars without a tag of their own, so a
        // quoted "true" or "12" stays text.
        if (tag == "!") {
            v.kind = Value::Kind::String;
            v.text = text;
        } else if (tag.rfind(kCoreTagPrefix, 0) == 0) {
            std::string_view name = std::string_view(tag).substr(kCoreTagPrefix.size());
            // The text is resolved as if untagged and then compared with the tag. A core tag other
            // than str therefore confirms a type and does not convert: "!!int abc" is an error.
            CoreType resolved = resolve_plain_scalar(text);
            CoreType wanted;
            if (name == "str") wanted = CoreType::Str;
            else if (name == "null") wanted = CoreType::Null;
            else if (name == "bool") wanted = CoreType::Bool;
            else if (name == "int") wanted = CoreType::Int;
            else if (name == "float") wanted = resolved == CoreType::Int ? CoreType::Int : CoreType::Float;
            else return fail("unsupported tag " + tag);
            if (wanted == CoreType::Str) {
                v.kind = Value::Kind::String;
                v.text = text;
            } else if (resolved != wanted) {
                return fail("invalid value for tag " + tag);
            } else {
                resolve_as(v, wanted, text);
                // "!!float 3" was read by the integer path, which also fills `number`, so changing
                // the kind is enough to make it 3.0.
                if (name == "float" && v.kind == Value::Kind::Int) v.kind = Value::Kind::Float;
            }
        } else {
            resolve_as(v, resolve_plain_scalar(text), text);
            if (tag != "?") v.tag = tag;
        }
        add(std::move(v), anchor);
    }

    void OnSequenceStart(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open(Value::Kind::Sequence, tag, anchor);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        open(Value::Kind::Mapping, tag, anchor);
    }
    void OnMapEnd() override { close(); }

private:
    // A collection whose end has not been seen yet. In a mapping, `pending_key` holds a key that
    // waits for its value; when it is empty, the next value is a key.
    struct Open {
        Value value;
        YAML::anchor_t anchor = YAML::NullAnchor;
        std::optional<Value> pending_key;
        std::size_t first_value = 0;  // the count of values when it opened
    };
    struct Anchored {
        Value value;
        std::size_t size = 0;  // values inside, itself included
    };

    void fail(std::string message) {
        // Later messages are dropped, since they may only follow from the first problem.
        if (!failure) failure = std::move(message);
    }

    void open(Value::Kind kind, const std::string& tag, YAML::anchor_t anchor) {
        if (failure) return;
        // Checked before the push, so 127 collections may be open at once and the next one fails.
        if (stack_.size() >= MAX_YAML_DEPTH) return fail("the YAML document is nested too deeply");
        Open o;
        o.first_value = values_;
        o.value.kind = kind;
        if (tag != "?" && tag != "!" && tag.rfind(kCoreTagPrefix, 0) != 0) o.value.tag = tag;
        o.anchor = anchor;
        stack_.push_back(std::move(o));
    }

    void close() {
        if (failure) return;
        if (stack_.empty()) return fail("unbalanced YAML events");
        // The collection leaves the stack first, so that `add` finds its parent on top. The
        // difference of the counts covers everything inside, including the values that aliases
        // brought in.
        Open o = std::move(stack_.back());
        stack_.pop_back();
        add(std::move(o.value), o.anchor, values_ - o.first_value);
    }

    // Takes over a finished value. `inner_values` is the count of values inside it, which matters
    // only for the size stored with an anchor; the value itself is counted here.
    void add(Value v, YAML::anchor_t anchor, std::size_t inner_values = 0) {
        if (failure) return;
        if (++values_ > MAX_YAML_VALUES) return fail("the YAML document holds too many values");
        // The anchor gets its own copy, made before `v` is moved into the tree below.
        if (anchor != YAML::NullAnchor) anchors_[anchor] = Anchored{v, inner_values + 1};
        if (stack_.empty()) {
            document = std::move(v);
            return;
        }
        Open& parent = stack_.back();
        if (parent.value.kind == Value::Kind::Sequence) {
            parent.value.items.push_back(std::move(v));
        } else if (!parent.pending_key) {
            // A repeat is reported as soon as the key is complete, before its value is read. The
            // search is linear in the entries already stored.
            for (const auto& entry : parent.value.entries) {
                if (allow_repeated_keys) break;
                if (same_scalar_key(entry.key, v)) return fail("duplicate entry with key \"" + v.text + "\"");
            }
            parent.pending_key = std::move(v);
        } else {
            parent.value.entries.push_back({std::move(*parent.pending_key), std::move(v)});
            parent.pending_key.reset();
        }
    }

    // The null of the node that starts at `mark`, as written ("~", "null", "Null" or "NULL"), or
    // empty for a node written as nothing (its anchor and tag passed over).
    std::string written_null(const YAML::Mark& mark) const {
        if (mark.pos < 0 || static_cast<std::size_t>(mark.pos) > source_.size()) return {};
        std::size_t at = static_cast<std::size_t>(mark.pos);
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        // Anchors and tags may stand before the null in either order: in "&a !t ~" both words are
        // passed over and the scan stops at "~".
        while (at < source_.size()) {
            if (blank(source_[at])) {
                ++at;
            } else if (source_[at] == '&' || source_[at] == '!') {
                while (at < source_.size() && !blank(source_[at])) ++at;
            } else {
                break;
            }
        }
        std::size_t end = source_.find_first_of(" \t\r\n,]}#:", at);
        std::string_view word = source_.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (word == "~" || word == "null" || word == "Null" || word == "NULL") return std::string(word);
        return {};
    }

    std::string_view source_;
    std::vector<Open> stack_;
    std::map<YAML::anchor_t, Anchored> anchors_;
    std::size_t values_ = 0;
};

}  // namespace

const Value* Value::find(std::string_view key) const {
    for (const auto& entry : entries) {
        // Only text keys match, so a key written as a plain 1 is not found by "1". When repeated
        // keys were allowed, the first entry wins. On a value that is no mapping the entries are
        // empty and the result is nullptr.
        if (entry.key.kind == Kind::String && entry.key.text == key) return &entry.value;
    }
    return nullptr;
}

Result<Value> parse(std::string_view text) { return parse(text, ParseOptions{}); }

Result<Value> parse(std::string_view text, const ParseOptions& options) {
    if (!is_valid_utf8(text)) return CliError::plain_message("the YAML text is not valid UTF-8");
    // yaml-cpp reports syntax errors by throwing. Catching here keeps exceptions from callers, who
    // look only at the result.
    try {
        std::istringstream in{std::string(text)};
        YAML::Parser parser(in);
        TreeBuilder builder(text);
        builder.allow_repeated_keys = options.allow_repeated_keys;
        if (!parser.HandleNextDocument(builder)) return Value{};
        // This must come before the document is used: after a failure the builder may hold no tree
        // or an incomplete one.
        if (builder.failure) return CliError::plain_message(*builder.failure);
        // A separate builder takes the events of a possible second document, which would otherwise
        // replace the root of the first.
        TreeBuilder rest(text);
        if (parser.HandleNextDocument(rest)) return CliError::plain_message("more than one YAML document");
        if (rest.failure) return CliError::plain_message(*rest.failure);
        if (!builder.document) return Value{};
        return std::move(*builder.document);
    } catch (const std::exception& e) {
        return CliError::plain_message(e.what());
    } catch (...) {
        return CliError::plain_message("the YAML document could not be read");
    }
}

}  // namespace vlx::yaml
