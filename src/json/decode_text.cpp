// Reading described types from JSON text.
#include <optional>

#include "json/engine.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "json/reader.h"
#include "json/skim.h"

namespace vlx::json::detail {

namespace {

bool is_number_start(int c) { return c == '-' || (c >= '0' && c <= '9'); }

// The JSON kind of the value that begins with `c` (a number reads as U64 here).
Content::Kind kind_at(int c) {
    using K = Content::Kind;
    switch (c) {
        case '"': return K::String;
        case 't':
        case 'f': return K::Bool;
        case 'n': return K::Null;
        case '[': return K::Array;
        case '{': return K::Object;
        default: return K::U64;
    }
}

// Whether a reader takes the last of repeated keys: an answer does, and so does a read of text as
// the tree parsed from it (which keeps one value of a key) would be read.
bool last_wins(const TextReader& r, Reading reading) { return r.as_tree() || reading == Reading::Answer; }

bool read_text(TextReader& r, const TypeOps& t, void* out, Reading reading);

// Walks the members of the object whose '{' is at `open` (a mark taken there) and hands each key to
// `member`, with the cursor where its value starts and a mark just after the key. `member` returns
// true when it has read the value itself (or failed); any other value is checked to be well-formed
// JSON within the nesting budget and passed over. Leaves the cursor after the '}'. False (the
// reader holding the error) when the object does not read.
template <class F>
bool walk_members(TextReader& r, TextReader::Mark open, F&& member) {
    r.resume(open);
    if (!r.enter()) return false;
    bool first = true;
    while (true) {
        std::string_view key;
        int k = r.next_member(first, key);
        if (k < 0) return false;
        if (k == 0) break;
        const TextReader::Mark after_key = r.mark();
        if (!r.colon()) return false;
        r.peek();
        if (!member(key, after_key) && !r.skip_value(true)) return false;
        if (r.failed()) return false;
    }
    r.bump();
    r.leave();
    return true;
}

// Where the value of a member starts: the cursor after its colon, past the blanks.
std::size_t value_offset(TextReader& r) {
    r.peek();
    return r.offset();
}

// A member's value failed to read under last-wins rules (`fault` its error, `before` a mark at its
// start). It counts only when it is the last value of its key: then the reader holds the error
// again and this is false. Otherwise the reader is after the value, to go on with the object.
bool pass_over_failed(TextReader& r, TextReader::Fault fault, TextReader::Mark before, bool last) {
    if (last) return r.raise(std::move(fault));
    r.resume(before);
    return r.skip_value(true);
}

// The fields of a record in its array form, from the element after the cursor on (`first`: none
// read yet in this array) to the closing bracket, which it consumes. Read as buffered content or as
// a parsed value, an array longer than the record is refused with its length, after its fields were
// read; read as text, at the first element too many.
bool read_record_items_text(TextReader& r, const RecordDesc& d, void* obj, Reading reading, bool first) {
    const std::size_t n = d.fields.size();
    for (std::size_t i = 0; i < n; ++i) {
        int e = r.next_element(first);
        if (e < 0) return false;
        if (e == 0) {
            r.bump();
            r.leave();
            for (std::size_t j = i; j < n; ++j) {
                if (!is_defaulted(d.fields[j].presence))
                    return r.fail_prev("invalid length " + std::to_string(j) + ", expected " + d.expecting_len);
                apply_absent(d.fields[j], obj);
            }
            return true;
        }
        const FieldDesc& f = d.fields[i];
        if (absent_if_unfit(f, kind_at(r.peek()), obj, reading)) {
            if (!r.skip_value()) return false;
            continue;
        }
        if (!read_text(r, *f.type, f.member(obj), reading)) return false;
    }
    if (!r.buffered() && !r.as_tree()) {
        if (!r.end_fixed_array()) return false;
        r.leave();
        return true;
    }
    std::size_t count = n;
    while (true) {
        int e = r.next_element(first);
        if (e < 0) return false;
        if (e == 0) break;
        ++count;
        if (!r.skip_value()) return false;
    }
    r.bump();
    r.leave();
    if (count == n) return true;
    const std::string length = "invalid length " + std::to_string(count) + ", expected ";
    if (!r.buffered()) return r.fail_plain(length + "fewer elements in array");
    return r.fail_plain(length + std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence"));
}

// `skip`: a key that is no field here (a tagged union's tag), passed over wherever it stands.
bool read_record_text(TextReader& r, const RecordDesc& d, void* obj, Reading reading, std::string_view skip = {}) {
    if (d.write_only) return r.fail_plain(write_only_message(d));
    int c = r.peek();
    if (c >= 0 && c != '{' && reading == Reading::Answer) {
        if (!r.skip_value()) return false;
        std::string missing;
        return read_all_absent(d, obj, missing) || r.fail_prev(missing);
    }
    if (c == '{') {
        const TextReader::Mark open = r.mark();
        if (!r.enter()) return false;
        const bool last_counts = last_wins(r, reading);
        auto field_of = [&](std::string_view key, std::size_t hint) {
            return !skip.empty() && key == skip ? -1 : find_field(d, key, hint);
        };
        SeenSet seen(d.fields.size());
        // Once a value failed under last-wins rules: where the last value of each field starts.
        // Every other value of a field is then passed over unread.
        std::vector<std::size_t> last;
        bool first = true;
        std::size_t hint = 0;
        while (true) {
            std::string_view key;
            int k = r.next_member(first, key);
            if (k < 0) return false;
            if (k == 0) break;
            int idx = field_of(key, hint);
            if (idx < 0) {
                if (d.deny_unknown) return r.fail_prev(unknown_field_message(d, key));
                if (!r.colon() || !r.skip_value()) return false;
                continue;
            }
            const auto i = static_cast<std::size_t>(idx);
            const FieldDesc& f = d.fields[i];
            if (seen.test(i) && !repeat_key(f, obj, last_counts ? Reading::Answer : reading))
                return r.fail_prev("duplicate field `" + std::string(f.key) + "`");
            seen.set(i);
            hint = i + 1;
            if (!r.colon()) return false;
            const std::size_t at = value_offset(r);
            if ((!last.empty() && last[i] != at) ||
                (r.peek() >= 0 && absent_if_unfit(f, kind_at(r.peek()), obj, reading))) {
                if (!r.skip_value()) return false;
                continue;
            }
            const TextReader::Mark before = r.mark();
            if (read_text(r, *f.type, f.member(obj), reading)) continue;
            if (!last_counts || !last.empty()) return false;
            TextReader::Fault fault = r.take_fault();
            last.assign(d.fields.size(), 0);
            if (!walk_members(r, open, [&](std::string_view k, TextReader::Mark) {
                    if (int j = field_of(k, 0); j >= 0) last[static_cast<std::size_t>(j)] = r.offset();
                    return false;
                }))
                return false;
            if (!pass_over_failed(r, std::move(fault), before, last[i] == at)) return false;
        }
        r.bump();
        r.leave();
        for (std::size_t i = 0; i < d.fields.size(); ++i) {
            if (seen.test(i)) continue;
            if (!apply_absent(d.fields[i], obj))
                return r.fail_prev("missing field `" + std::string(d.fields[i].key) + "`");
        }
        return true;
    }
    if (c == '[') return r.enter() && read_record_items_text(r, d, obj, reading, true);
    return r.invalid_type(d.expecting);
}

// A value set read as buffered content or as a parsed value holds it: its name, (buffered content
// only) its position among the names, or an object of one key (written once, or under last-wins
// rules more than once) whose value is null.
bool read_value_set_content(TextReader& r, const TypeOps& t, void* out, Reading reading) {
    const ValueSetDesc& d = value_set_of(t);
    auto lookup = [&](std::string_view name) {
        int i = d.find(name);
        if (i < 0) return r.fail_plain("unknown variant `" + std::string(name) + "`, expected " + d.expected_list());
        t.set_index(out, i);
        return true;
    };
    const int c = r.peek();
    if (c == '"') {
        r.bump();
        std::string_view name;
        return r.parse_string(name) && lookup(name);
    }
    if (r.buffered() && is_number_start(c)) {
        const TextReader::Mark at = r.mark();
        Number n;
        if (!r.parse_number(n)) return false;
        if (n.kind == Number::Kind::U64) {
            if (n.u >= d.names.size())
                return r.fail_plain("invalid value: integer `" + std::to_string(n.u) +
                                    "`, expected variant index 0 <= i < " + std::to_string(d.names.size()));
            t.set_index(out, static_cast<int>(n.u));
            return true;
        }
        r.resume(at);
    }
    if (c != '{') return r.invalid_type(r.buffered() ? "variant identifier" : "string or map");
    std::string first_key;
    std::size_t count = 0;
    bool same = true;
    TextReader::Mark last_value;
    if (!walk_members(r, r.mark(), [&](std::string_view key, TextReader::Mark) {
            if (count++ == 0) first_key = key;
            same = same && key == first_key;
            last_value = r.mark();
            return false;
        }))
        return false;
    const TextReader::Mark end = r.mark();
    if (count == 0 || !same || (count > 1 && !last_wins(r, reading)))
        return r.fail_plain("invalid value: map, expected map with a single key");
    if (!lookup(first_key)) return false;
    r.resume(last_value);
    if (r.peek() != 'n') return r.invalid_type("unit");
    r.resume(end);
    return true;
}

bool read_value_set_text(TextReader& r, const TypeOps& t, void* out, Reading reading) {
    if (r.buffered() || r.as_tree()) return read_value_set_content(r, t, out, reading);
    const ValueSetDesc& d = value_set_of(t);
    auto name = [&]() {
        std::string_view s;
        if (!r.parse_string(s)) return false;
        int i = d.find(s);
        if (i < 0) return r.fail_prev("unknown variant `" + std::string(s) + "`, expected " + d.expected_list());
        t.set_index(out, i);
        return true;
    };
    int c = r.peek();
    if (c < 0) return r.eof_value();
    if (c == '"') {
        r.bump();
        return name();
    }
    if (c != '{') return r.fail_next("expected value");
    // Under last-wins rules a key written more than once is the one member the parsed tree keeps,
    // with its last value; the earlier ones are only checked to be JSON.
    std::optional<TextReader::Mark> last_value;
    if (last_wins(r, reading)) {
        const TextReader::Mark open = r.mark();
        std::string first_key;
        std::size_t count = 0;
        bool same = true;
        TextReader::Mark at;
        if (!walk_members(r, open, [&](std::string_view key, TextReader::Mark) {
                if (count++ == 0) first_key = key;
                same = same && key == first_key;
                at = r.mark();
                return false;
            }))
            return false;
        if (count > 1 && same) last_value = at;
        r.resume(open);
    }
    if (!r.enter()) return false;
    c = r.peek();
    if (c < 0) return r.fail_next("EOF while parsing an object");
    if (c == '}') return r.fail_next("expected value");
    if (c != '"') return r.fail_next("key must be a string");
    r.bump();
    if (!name() || !r.colon()) return false;
    if (last_value) r.resume(*last_value);
    c = r.peek();
    if (c < 0) return r.eof_value();
    if (c == 'n') {
        if (!r.parse_ident("null")) return false;
    } else {
        return r.invalid_type("unit");
    }
    c = r.peek();
    if (c < 0) return r.fail_next("EOF while parsing an object");
    if (c != '}') return r.fail_next("expected value");
    r.bump();
    r.leave();
    return true;
}

bool read_tag_text(TextReader& r, const UnionDesc& u, int& variant) {
    if (r.peek() != '"') return r.invalid_type("variant identifier");
    r.bump();
    std::string_view s;
    if (!r.parse_string(s)) return false;
    for (std::size_t i = 0; i < u.variants.size(); ++i) {
        if (u.variants[i].tag == s) {
            variant = static_cast<int>(i);
            return true;
        }
    }
    return r.fail_prev("unknown variant `" + std::string(s) + "`, expected " + u.expected_tags);
}

// While it lives, the reader reads as buffered content (`on`) or as itself; then as it did before.
class BufferedScope {
public:
    BufferedScope(TextReader& r, bool on) : r_(r), was_(r.buffered()) { r_.set_buffered(on); }
    BufferedScope(const BufferedScope&) = delete;
    BufferedScope& operator=(const BufferedScope&) = delete;
    ~BufferedScope() { r_.set_buffered(was_); }

private:
    TextReader& r_;
    bool was_;
};

bool read_union_text(TextReader& r, const UnionDesc& u, void* out, Reading reading) {
    if (u.tag_key.empty()) {
        // Syntax errors keep their position; a value that fits no alternative has none. Each
        // alternative reads the text anew as a parsed value, the reasons of those that fail dropped.
        if (r.peek() < 0) return r.eof_value();
        const TextReader::Mark start = r.mark();
        if (!r.skip_value(true)) return false;
        const TextReader::Mark end = r.mark();
        BufferedScope as_value(r, false);
        for (const auto& v : u.variants) {
            r.resume(start);
            if (read_text(r, *v.type(), v.emplace(u, out), reading)) return true;
            r.take_fault();
        }
        r.resume(end);
        return r.fail_plain(untagged_mismatch(u));
    }
    // First the tag, and the whole value checked to be JSON, each fault with its position; then
    // the variant read from the text as buffered content: its faults without one.
    int c = r.peek();
    int variant = -1;
    if (c == '{') {
        // Under last-wins rules only the last tag is read, the others only checked to be JSON;
        // otherwise each is read where it stands, and a second one fails.
        const bool last_counts = last_wins(r, reading);
        const TextReader::Mark open = r.mark();
        std::optional<TextReader::Mark> last_tag;
        auto tag = [&](std::string_view key, TextReader::Mark after_key) {
            if (key != u.tag_key) return false;
            if (last_counts) {
                last_tag = r.mark();
                return false;
            }
            if (variant < 0) {
                read_tag_text(r, u, variant);
            } else {
                r.resume(after_key);
                r.fail_prev("duplicate field `" + std::string(u.tag_key) + "`");
            }
            return true;  // read, or failed
        };
        if (!walk_members(r, open, tag)) return false;
        if (variant < 0 && !last_tag) return r.fail_prev("missing field `" + std::string(u.tag_key) + "`");
        if (last_tag) {
            r.resume(*last_tag);
            if (!read_tag_text(r, u, variant)) return false;
        }
        // The members the variant declares, the tag passed over; of a repeated key under
        // last-wins rules the last value counts.
        const VariantDesc& v = u.variants[static_cast<std::size_t>(variant)];
        r.resume(open);
        BufferedScope buffered(r, true);
        return read_record_text(r, v.record, v.emplace(u, out), reading, u.tag_key);
    }
    if (c != '[') return r.invalid_type("internally tagged enum " + u.name);
    if (!r.enter()) return false;
    bool first = true;
    int e = r.next_element(first);
    if (e < 0) return false;
    if (e == 0) {
        r.bump();
        r.leave();
        return r.fail_prev("missing field `" + std::string(u.tag_key) + "`");
    }
    if (!read_tag_text(r, u, variant)) return false;
    // The elements after the tag are the variant's fields in order.
    const TextReader::Mark after_tag = r.mark();
    while ((e = r.next_element(first)) > 0)
        if (!r.skip_value(true)) return false;
    if (e < 0) return false;
    r.resume(after_tag);
    const VariantDesc& v = u.variants[static_cast<std::size_t>(variant)];
    BufferedScope buffered(r, true);
    return read_record_items_text(r, v.record, v.emplace(u, out), reading, false);
}

// The room to make for a value kept as its compact text, about its length in the input, when it may
// be large (a string, an array or an object with a megabyte or more of input to go): a text grown by
// appends is copied whenever its storage doubles, and would touch half as much again while the
// answer is held. A kept list or map whose text outgrows it is given room at the rate its text grows
// (make_room_at_rate).
std::size_t room_for_text(TextReader& r) {
    constexpr std::size_t kLarge = 1024 * 1024;
    const int c = r.peek();
    if ((c != '"' && c != '[' && c != '{') || r.input().size() - r.offset() < kLarge) return 0;
    return skim_length(r.input().substr(r.offset()));
}

// The members of the object under the cursor read as a map's values: `slot(key)` gives where the
// value of `key` is read, and `read(whether)` hears whether it read (false: the reader holds the
// error). Of repeated keys the last value counts: once one fails under last-wins rules, the others
// of its key are passed over, and the failure counts only when it is the last of its key.
template <class Slot, class Read>
bool read_map_text(TextReader& r, const TypeOps& value_type, Reading reading, Slot slot, Read read) {
    const TextReader::Mark open = r.mark();
    if (!r.enter()) return false;
    // Once a value failed under last-wins rules: where the last value of each key starts.
    std::optional<KeyOffsets> last;
    bool first = true;
    while (true) {
        int k = r.next_key(first);
        if (k < 0) return false;
        if (k == 0) break;
        const TextReader::Mark key_start = r.mark();
        std::string_view key;
        if (!r.parse_string(key) || !r.colon()) return false;
        const std::size_t at = value_offset(r);
        if (last && last->find(key)->second != at) {
            if (!r.skip_value()) return false;
            continue;
        }
        void* value = slot(key);
        const TextReader::Mark before = r.mark();
        const bool value_read = read_text(r, value_type, value, reading);
        if (!read(value_read)) return false;
        if (value_read) continue;
        if (!last_wins(r, reading) || last) return false;
        TextReader::Fault fault = r.take_fault();
        last.emplace();
        if (!walk_members(r, open, [&](std::string_view k, TextReader::Mark) {
                (*last)[std::string(k)] = r.offset();
                return false;
            }))
            return false;
        r.resume(key_start);
        r.parse_string(key);  // read before: it reads again
        if (!pass_over_failed(r, std::move(fault), before, last->find(key)->second == at)) return false;
    }
    r.bump();
    r.leave();
    return true;
}

// Reading the module's own text (TextReader::read_own_text): the value under the cursor appended to
// `into` as it stands, where reading it anew would write the very same text.
bool take_as_it_stands(TextReader& r, std::string& into) {
    r.peek();
    const std::size_t start = r.offset();
    if (!r.pass_sound_value()) return r.fail_next("expected value");
    into.append(r.input().substr(start, r.offset() - start));
    return true;
}

// An element of a kept list read straight into the list's text rather than through an element of
// its own (which would hold the text once more, and a list's offsets too):
// - in the text a kept list wrote of its element, any element, as it stands;
// - a kept value, or a kept list of kept values: the compact text of what came;
// - a number of a list of f64: its text as it came, checked as an f64 is read (the text the writer
//   gives the number can be several times longer: 1e15 is written 1000000000000000.0).
// 1 when kept, 0 when it failed (the reader holding the error), -1 for any other element.
int keep_directly(TextReader& r, const TypeOps& list_type, RawListBase& list) {
    if (r.buffered()) return -1;
    if (r.written_text()) {
        std::string& into = list.open_element();
        if (take_as_it_stands(r, into)) return 1;
        list.drop_element();
        return 0;
    }
    if (list_type.keep_sent) return -1;
    const TypeOps& e = *list_type.inner();
    if (e.kind == TypeKind::F64) {
        if (!is_number_start(r.peek())) {
            r.invalid_type("f64");
            return 0;
        }
        const std::size_t start = r.offset();
        Number n;
        if (!r.parse_number(n)) return 0;
        list.add(r.input().substr(start, r.offset() - start));
        return 1;
    }
    const bool value = e.kind == TypeKind::Raw;
    const bool values = e.kind == TypeKind::RawList && !e.keep_sent && e.inner()->kind == TypeKind::Raw;
    if (!value && !values) return -1;
    if (values && r.peek() != '[') {
        r.invalid_type("a sequence");
        return 0;
    }
    std::string& into = list.open_element();
    if (r.own_text() ? take_as_it_stands(r, into) : r.parse_compact(into)) return 1;
    list.drop_element();
    return 0;
}

bool read_text(TextReader& r, const TypeOps& t, void* out, Reading reading) {
    switch (t.kind) {
        case TypeKind::String:
        case TypeKind::Path: {
            if (r.peek() != '"') return r.invalid_type("a string");
            r.bump();
            std::string_view s;
            if (!r.parse_string(s)) return false;
            if (std::string refused = refused_id_message(s, t.id_check); !refused.empty()) return r.fail_prev(refused);
            if (t.kind == TypeKind::String) static_cast<std::string*>(out)->assign(s);
            else *static_cast<std::filesystem::path*>(out) = std::string(s);
            return true;
        }
        case TypeKind::Bool: {
            int c = r.peek();
            if (c == 't' || c == 'f') {
                *static_cast<bool*>(out) = c == 't';
                return r.parse_ident(c == 't' ? "true" : "false");
            }
            return r.invalid_type("a boolean");
        }
        case TypeKind::U8:
        case TypeKind::U16:
        case TypeKind::U32:
        case TypeKind::U64:
        case TypeKind::I8:
        case TypeKind::I16:
        case TypeKind::I32:
        case TypeKind::I64: {
            if (!is_number_start(r.peek())) return r.invalid_type(int_name(t.kind));
            Number n;
            if (!r.parse_number(n)) return false;
            std::string m;
            return store_int(n, t.kind, out, m) || r.fail_prev(m);
        }
        case TypeKind::F64: {
            if (!is_number_start(r.peek())) return r.invalid_type("f64");
            Number n;
            if (!r.parse_number(n)) return false;
            *static_cast<double*>(out) = number_as_f64(n);
            return true;
        }
        case TypeKind::Any: return r.parse_any(*static_cast<nlohmann::json*>(out));
        case TypeKind::Raw: {
            std::string& text = static_cast<RawValue*>(out)->text();
            text.clear();
            if (r.own_text()) return take_as_it_stands(r, text);
            return r.parse_compact(text);
        }
        case TypeKind::RawList: {
            if (r.peek() != '[') return r.invalid_type("a sequence");
            auto& list = *static_cast<RawListBase*>(out);
            if (r.written_text() && t.inner()->kind == TypeKind::F64) {
                // Numbers only, read before: the list as it stands.
                const std::size_t start = r.offset();
                if (!r.pass_sound_value()) return r.fail_next("expected value");
                list.take_numbers(r.input().substr(start, r.offset() - start));
                list.set_reading(reading);
                return true;
            }
            list.clear();
            const std::size_t room = room_for_text(r);
            list.reserve(room);
            list.set_reading(reading);
            const std::size_t list_start = r.offset();
            if (!r.enter()) return false;
            ElementSlot slot(t);
            std::string error;
            bool first = true;
            while (true) {
                int k = r.next_element(first);
                if (k < 0) return false;
                if (k == 0) break;
                const std::size_t start = r.offset();
                if (room != 0) list.make_room(start - list_start, room);
                if (const int kept = keep_directly(r, t, list); kept >= 0) {
                    if (kept == 0) return false;
                    continue;
                }
                if (!read_text(r, *t.inner(), slot.fresh(), reading)) return false;
                if (t.keep_sent) {
                    if (!keep_sent(r.input().substr(start, r.offset() - start), list, error))
                        return r.fail_plain(std::move(error));
                } else if (!slot.keep(list, error)) {
                    return r.fail_plain(std::move(error));
                }
            }
            r.bump();
            r.leave();
            list.close();
            return true;
        }
        case TypeKind::Optional: {
            int c = r.peek();
            if (c == 'n') {
                t.reset(out);
                return r.parse_ident("null");
            }
            if (c < 0) return r.eof_value();
            return read_text(r, *t.inner(), t.emplace(out), reading);
        }
        case TypeKind::List: {
            if (r.peek() != '[') return r.invalid_type("a sequence");
            if (!r.enter()) return false;
            t.reset(out);
            const TypeOps& e = *t.inner();
            bool first = true;
            while (true) {
                int k = r.next_element(first);
                if (k < 0) return false;
                if (k == 0) break;
                if (!read_text(r, e, t.push(out), reading)) return false;
            }
            r.bump();
            r.leave();
            return true;
        }
        case TypeKind::Map: {
            if (r.peek() != '{') return r.invalid_type("a map");
            t.reset(out);
            return read_map_text(
                r, *t.inner(), reading, [&](std::string_view key) { return t.put(out, std::string(key)); },
                [](bool) { return true; });
        }
        case TypeKind::RawMap: {
            // As a Map reads, each value kept as its text under its key.
            if (r.peek() != '{') return r.invalid_type("a map");
            auto& map = *static_cast<RawMapBase*>(out);
            map.clear();
            const std::size_t room = room_for_text(r);
            map.reserve(room);
            const std::size_t map_start = r.offset();
            ElementSlot slot(t);
            std::string error;
            const bool read = read_map_text(
                r, *t.inner(), reading,
                [&](std::string_view key) {
                    if (room != 0) map.make_room(r.offset() - map_start, room);
                    map.open_entry(key);
                    return slot.fresh();
                },
                [&](bool value_read) {
                    if (!value_read) {
                        map.drop_entry();
                        return true;
                    }
                    return slot.keep(map, error) || r.fail_plain(std::move(error));
                });
            if (read) map.close();
            return read;
        }
        case TypeKind::Record: return read_record_text(r, record_of(t), out, reading);
        case TypeKind::ValueSet: return read_value_set_text(r, t, out, reading);
        case TypeKind::Union: return read_union_text(r, union_of(t), out, reading);
    }
    return false;
}

}  // namespace

bool parse_content(std::string_view text, Content& out, std::string& error, std::string* trailing) {
    TextReader r(text);
    if (!r.parse_content(out)) {
        error = r.take_error();
        return false;
    }
    if (r.peek() >= 0) {
        r.fail_next("trailing characters");
        if (trailing == nullptr) {
            error = r.take_error();
            return false;
        }
        *trailing = r.take_error();
    }
    return true;
}

bool deserialize(std::string_view text, const TypeOps& type, void* out, std::string& error, Reading reading) {
    TextReader r(text);
    if (!read_text(r, type, out, reading)) {
        error = r.take_error();
        return false;
    }
    if (r.peek() >= 0) {
        r.fail_next("trailing characters");
        error = r.take_error();
        return false;
    }
    return true;
}

bool deserialize_own_text(std::string_view text, const TypeOps& type, void* out, std::string& error, Reading reading,
                          bool written) {
    TextReader r(text);
    if (written) r.read_written_text();
    else r.read_own_text();
    if (read_text(r, type, out, reading) && (r.peek() < 0 || r.fail_next("trailing characters"))) return true;
    error = r.take_error();
    return false;
}

int read_written_element(std::string_view list, std::size_t& offset, const TypeOps& type, void* out,
                         std::string& error) {
    TextReader r(list);
    r.read_written_text();
    r.seek(offset);
    // At the opening bracket, or past an element at its comma or the closing bracket.
    const int c = r.peek();
    if (c == ']' || c < 0) return 0;
    if (c != (offset == 0 ? '[' : ',')) {
        r.fail_next("expected value");
        error = r.take_error();
        return -1;
    }
    r.bump();
    if (offset == 0 && r.peek() == ']') return 0;
    if (!read_text(r, type, out, Reading::Record)) {
        error = r.take_error();
        return -1;
    }
    offset = r.offset();
    return 1;
}

bool check_value(std::string_view text, std::string& error) {
    TextReader r(text);
    if (r.skip_value(true) && (r.peek() < 0 || r.fail_next("trailing characters"))) return true;
    error = r.take_error();
    return false;
}

bool deserialize_as_tree(std::string_view text, const TypeOps& type, void* out, std::string& error, bool& not_json,
                         Reading reading) {
    // The whole text is JSON before any of it is read as the type, as a parsed tree is.
    not_json = !check_value(text, error);
    if (not_json) return false;
    TextReader r(text);
    r.read_as_tree();
    if (read_text(r, type, out, reading)) return true;
    error = r.take_error();
    return false;
}

}  // namespace vlx::json::detail
