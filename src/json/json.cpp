// The record engine: reads text or trees into described types and writes them.
#include "json/json.h"

#include <limits>
#include <span>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "json/content.h"
#include "json/raw_value.h"
#include "json/reader.h"
#include "json/skim.h"
#include "json/writer.h"
#include "util/utf8.h"

namespace vlx::json {

const TypeOps kStringOps{.kind = TypeKind::String};
const TypeOps kBoolOps{.kind = TypeKind::Bool};
const TypeOps kU8Ops{.kind = TypeKind::U8};
const TypeOps kU16Ops{.kind = TypeKind::U16};
const TypeOps kU32Ops{.kind = TypeKind::U32};
const TypeOps kU64Ops{.kind = TypeKind::U64};
const TypeOps kI8Ops{.kind = TypeKind::I8};
const TypeOps kI16Ops{.kind = TypeKind::I16};
const TypeOps kI32Ops{.kind = TypeKind::I32};
const TypeOps kI64Ops{.kind = TypeKind::I64};
const TypeOps kF64Ops{.kind = TypeKind::F64};
const TypeOps kPathOps{.kind = TypeKind::Path};
const TypeOps kAnyOps{.kind = TypeKind::Any};
const TypeOps kRawOps{.kind = TypeKind::Raw};

// ---------------------------------------------------------------------------
// Descriptions.

void RecordDesc::set_display(std::string display) {
    expecting = "struct " + display;
    std::size_t n = fields.size();
    expecting_len = expecting + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

int ValueSetDesc::find(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

std::string ValueSetDesc::expected_list() const { return backquoted_list(names.data(), names.size()); }

namespace detail {

RecordDesc make_record(std::string name, std::vector<FieldDesc> fields) {
    RecordDesc d;
    d.fields = std::move(fields);
    for (const auto& f : d.fields) d.write_only = d.write_only || f.flatten;
    d.set_display(name);
    d.name = std::move(name);
    return d;
}

UnionDesc make_union(std::string name, std::string_view tag_key, std::vector<VariantDesc> variants) {
    UnionDesc d;
    std::vector<std::string_view> tags;
    for (auto& v : variants) {
        v.record.set_display("variant " + name + "::" + v.record.name);
        tags.push_back(v.tag);
    }
    d.expected_tags = backquoted_list(tags.data(), tags.size());
    d.name = std::move(name);
    d.tag_key = tag_key;
    d.variants = std::move(variants);
    return d;
}

}  // namespace detail

namespace {

const RecordDesc& record_of(const TypeOps& t) { return *static_cast<const RecordDesc*>(t.desc()); }
const ValueSetDesc& value_set_of(const TypeOps& t) { return *static_cast<const ValueSetDesc*>(t.desc()); }
const UnionDesc& union_of(const TypeOps& t) { return *static_cast<const UnionDesc*>(t.desc()); }

// Where the last value of each key of an object stands (an offset or an index), by key.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using KeyOffsets = std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>;

// Which fields of a record were seen; inline for the usual record sizes.
class SeenSet {
public:
    explicit SeenSet(std::size_t n) {
        if (n > kInline * 64) heap_.assign((n + 63) / 64, 0);
    }
    bool test(std::size_t i) const { return (words()[i / 64] >> (i % 64)) & 1; }
    void set(std::size_t i) { words()[i / 64] |= std::uint64_t{1} << (i % 64); }

private:
    static constexpr std::size_t kInline = 4;
    std::uint64_t* words() { return heap_.empty() ? inline_ : heap_.data(); }
    const std::uint64_t* words() const { return heap_.empty() ? inline_ : heap_.data(); }
    std::uint64_t inline_[kInline] = {};
    std::vector<std::uint64_t> heap_;
};

int find_field(const RecordDesc& d, std::string_view key, std::size_t hint) {
    const auto& fields = d.fields;
    if (hint < fields.size() && fields[hint].key == key) return static_cast<int>(hint);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key == key) return static_cast<int>(i);
        for (auto a : fields[i].aliases)
            if (a == key) return static_cast<int>(i);
    }
    return -1;
}

std::string write_only_message(const RecordDesc& d) { return d.expecting + " is written only"; }

std::string unknown_field_message(const RecordDesc& d, std::string_view key) {
    std::string m = "unknown field `" + std::string(key) + "`, ";
    if (d.fields.empty()) return m + "there are no fields";
    std::vector<std::string_view> keys;
    for (const auto& f : d.fields) keys.push_back(f.key);
    return m + "expected " + backquoted_list(keys.data(), keys.size());
}

bool is_defaulted(Presence p) { return p == Presence::Defaulted || p == Presence::OptionalDefaulted; }

// A field that did not occur: its default, none, or false for a required field.
bool apply_absent(const FieldDesc& f, void* obj) {
    switch (f.presence) {
        case Presence::Required: return false;
        case Presence::Optional:
        case Presence::OptionalDefaulted:
            if (f.assign_default) f.assign_default(f.member(obj), f.default_value.get());
            else f.type->reset(f.member(obj));
            return true;
        case Presence::Defaulted:
            if (f.assign_default) f.assign_default(f.member(obj), f.default_value.get());
            return true;
    }
    return false;
}

const char* int_name(TypeKind k) {
    switch (k) {
        case TypeKind::U8: return "u8";
        case TypeKind::U16: return "u16";
        case TypeKind::U32: return "u32";
        case TypeKind::U64: return "u64";
        case TypeKind::I8: return "i8";
        case TypeKind::I16: return "i16";
        case TypeKind::I32: return "i32";
        case TypeKind::I64: return "i64";
        default: return "?";
    }
}

// Stores a number into an integer member; on refusal fills `message`.
bool store_int(const Number& n, TypeKind k, void* out, std::string& message) {
    if (n.kind == Number::Kind::F64) {
        message = "invalid type: " + describe_number(n) + ", expected " + int_name(k);
        return false;
    }
    std::uint64_t umax = 0;
    std::int64_t imin = 0;
    switch (k) {
        case TypeKind::U8: umax = 0xFF; break;
        case TypeKind::U16: umax = 0xFFFF; break;
        case TypeKind::U32: umax = 0xFFFFFFFF; break;
        case TypeKind::U64: umax = std::numeric_limits<std::uint64_t>::max(); break;
        case TypeKind::I8:
            umax = 127;
            imin = -128;
            break;
        case TypeKind::I16:
            umax = 32767;
            imin = -32768;
            break;
        case TypeKind::I32:
            umax = 0x7FFFFFFF;
            imin = std::numeric_limits<std::int32_t>::min();
            break;
        case TypeKind::I64:
            umax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            imin = std::numeric_limits<std::int64_t>::min();
            break;
        default: break;
    }
    bool ok = n.kind == Number::Kind::U64 ? n.u <= umax : n.i >= imin;
    if (!ok) {
        message = "invalid value: " + describe_number(n) + ", expected " + int_name(k);
        return false;
    }
    std::int64_t s = n.kind == Number::Kind::U64 ? static_cast<std::int64_t>(n.u) : n.i;
    switch (k) {
        case TypeKind::U8: *static_cast<std::uint8_t*>(out) = static_cast<std::uint8_t>(n.u); break;
        case TypeKind::U16: *static_cast<std::uint16_t*>(out) = static_cast<std::uint16_t>(n.u); break;
        case TypeKind::U32: *static_cast<std::uint32_t*>(out) = static_cast<std::uint32_t>(n.u); break;
        case TypeKind::U64: *static_cast<std::uint64_t*>(out) = n.u; break;
        case TypeKind::I8: *static_cast<std::int8_t*>(out) = static_cast<std::int8_t>(s); break;
        case TypeKind::I16: *static_cast<std::int16_t*>(out) = static_cast<std::int16_t>(s); break;
        case TypeKind::I32: *static_cast<std::int32_t*>(out) = static_cast<std::int32_t>(s); break;
        case TypeKind::I64: *static_cast<std::int64_t*>(out) = s; break;
        default: break;
    }
    return true;
}

double number_as_f64(const Number& n) {
    switch (n.kind) {
        case Number::Kind::U64: return static_cast<double>(n.u);
        case Number::Kind::I64: return static_cast<double>(n.i);
        case Number::Kind::F64: return n.f;
    }
    return 0;
}

bool is_number_start(int c) { return c == '-' || (c >= '0' && c <= '9'); }

// The refusal of a string read as an ID that fails its check, or empty when it passes.
std::string refused_id_message(std::string_view id, IdCheck check) {
    const char* expected = nullptr;
    if (check == IdCheck::None) return {};
    if (has_control_character(id)) expected = "an ID without control characters";
    else if (check == IdCheck::PathSegment && (id == "." || id == "..")) expected = "an ID other than `.` or `..`";
    if (expected == nullptr) return {};
    return "invalid value: " + describe_string(id) + ", expected " + expected;
}

// Whether a value of JSON kind `k` is of the type `t` reads, as far as a lenient field asks:
// a value that is not counts as absent there. An answer has no array form of a record.
bool kind_fits(Content::Kind k, const TypeOps& t, Reading reading) {
    using K = Content::Kind;
    switch (t.kind) {
        case TypeKind::String:
        case TypeKind::Path: return k == K::String;
        case TypeKind::Bool: return k == K::Bool;
        case TypeKind::Any:
        case TypeKind::Raw:
        case TypeKind::Union: return true;
        case TypeKind::RawList: return k == K::Array;
        case TypeKind::Optional: return k == K::Null || kind_fits(k, *t.inner(), reading);
        case TypeKind::List: return k == K::Array;
        case TypeKind::Map: return k == K::Object;
        case TypeKind::Record: return k == K::Object || (k == K::Array && reading == Reading::Record);
        case TypeKind::ValueSet: return k == K::String || k == K::Object;
        default: return k == K::U64 || k == K::I64 || k == K::F64;  // the integers and f64
    }
}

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

// A lenient field whose value is of another type: the field is absent (false for a field that
// cannot be, which then reads as usual and reports the type).
bool absent_if_unfit(const FieldDesc& f, Content::Kind k, void* obj, Reading reading) {
    return f.lenient && !kind_fits(k, *f.type, reading) && apply_absent(f, obj);
}

// An answer's record whose value is not an object: every field absent (false, with the missing
// field in `missing`, for one that cannot be).
bool read_all_absent(const RecordDesc& d, void* obj, std::string& missing) {
    for (const auto& f : d.fields) {
        if (apply_absent(f, obj)) continue;
        missing = "missing field `" + std::string(f.key) + "`";
        return false;
    }
    return true;
}

// A key seen before in the same object: fails under the record rules; in an answer the member
// gets back its fresh value, so that the last occurrence is read as if it were the only one.
bool repeat_key(const FieldDesc& f, void* obj, Reading reading) {
    if (reading != Reading::Answer || f.restore == nullptr) return false;
    f.restore(f, obj);
    return true;
}

bool serialize_any(const TypeOps& type, const void* in, std::string& out, std::string& error);

// The one element a RawList reads at a time: read fresh, then kept as its compact text.
class ElementSlot {
public:
    explicit ElementSlot(const TypeOps& type) : type_(type) {}
    ElementSlot(const ElementSlot&) = delete;
    ElementSlot& operator=(const ElementSlot&) = delete;
    ~ElementSlot() {
        if (element_ != nullptr) type_.destroy(element_);
    }
    void* fresh() {
        if (element_ == nullptr) element_ = type_.create();
        else type_.renew(element_);
        return element_;
    }
    // Writes the element straight into the list's text.
    bool keep(RawListBase& list, std::string& error) {
        if (serialize_any(*type_.inner(), element_, list.open_element(), error)) return true;
        list.drop_element();
        return false;
    }

private:
    const TypeOps& type_;  // the list's
    void* element_ = nullptr;
};

// Keeps an element of a SentList: `sent`, the element's text as it came (read once already), as
// its compact text.
bool keep_sent(std::string_view sent, RawListBase& list, std::string& error) {
    TextReader r(sent);
    if (r.parse_compact(list.open_element())) return true;
    list.drop_element();
    error = r.take_error();
    return false;
}

// ---------------------------------------------------------------------------
// Reading buffered content and parsed values (no positions).

struct TreeReader {
    TreeFlavor flavor;
    std::string error;
    Reading reading = Reading::Record;
    // Of repeated keys the last counts (see `last_wins`); otherwise a repeated field fails.
    bool last_wins = false;

    bool fail(std::string m) {
        error = std::move(m);
        return false;
    }

    std::string found(const Content& c) const {
        switch (c.kind) {
            case Content::Kind::Null: return flavor == TreeFlavor::Value ? "null" : "unit value";
            case Content::Kind::Bool: return c.boolean ? "boolean `true`" : "boolean `false`";
            case Content::Kind::U64:
            case Content::Kind::I64:
            case Content::Kind::F64: return describe_number(number(c));
            case Content::Kind::String: return describe_string(c.string);
            case Content::Kind::Array: return "sequence";
            case Content::Kind::Object: return "map";
        }
        return "value";
    }

    static Number number(const Content& c) {
        Number n;
        if (c.kind == Content::Kind::U64) {
            n.kind = Number::Kind::U64;
            n.u = c.u64;
        } else if (c.kind == Content::Kind::I64) {
            n.kind = Number::Kind::I64;
            n.i = c.i64;
        } else {
            n.kind = Number::Kind::F64;
            n.f = c.f64;
        }
        return n;
    }

    static bool is_number(const Content& c) {
        return c.kind == Content::Kind::U64 || c.kind == Content::Kind::I64 || c.kind == Content::Kind::F64;
    }

    bool invalid_type(const Content& c, std::string_view expected) {
        return fail("invalid type: " + found(c) + ", expected " + std::string(expected));
    }

    bool read(const Content& c, const TypeOps& t, void* out);
    bool read_record(const Content& c, const RecordDesc& d, void* obj);
    bool read_record_entries(const std::vector<ContentEntry>& entries, const RecordDesc& d, void* obj,
                             std::string_view skip = {});
    bool read_record_items(std::span<const Content> items, const RecordDesc& d, void* obj);
    bool read_value_set(const Content& c, const TypeOps& t, void* out);
    bool read_union(const Content& c, const UnionDesc& u, void* out);
    bool read_untagged(const Content& c, const UnionDesc& u, void* out);
    bool read_variant(const VariantDesc& v, const UnionDesc& u, const Content& body, void* out);
};

// Whether a reader takes the last of repeated keys: an answer does, and so does a read of text as
// the tree parsed from it (which keeps one value of a key) would be read.
bool last_wins(const TextReader& r, Reading reading) { return r.as_tree() || reading == Reading::Answer; }

// Under last-wins rules, the entry that holds the last value of each field of `d`, when a field
// repeats among `entries` (keys equal to `skip` left out); empty when none repeats.
std::vector<std::size_t> last_entries(const std::vector<ContentEntry>& entries, const RecordDesc& d,
                                      std::string_view skip) {
    auto field_at = [&](std::size_t i) {
        return skip.empty() || entries[i].key != skip ? find_field(d, entries[i].key, 0) : -1;
    };
    SeenSet seen(d.fields.size());
    bool repeats = false;
    for (std::size_t i = 0; i < entries.size() && !repeats; ++i) {
        int idx = field_at(i);
        if (idx < 0) continue;
        repeats = seen.test(static_cast<std::size_t>(idx));
        seen.set(static_cast<std::size_t>(idx));
    }
    if (!repeats) return {};
    std::vector<std::size_t> last(d.fields.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (int idx = field_at(i); idx >= 0) last[static_cast<std::size_t>(idx)] = i;
    return last;
}

nlohmann::json content_to_value(const Content& c);

std::string untagged_mismatch(const UnionDesc& u) {
    return "data did not match any variant of untagged enum " + u.name;
}

bool TreeReader::read(const Content& c, const TypeOps& t, void* out) {
    using K = Content::Kind;
    switch (t.kind) {
        case TypeKind::String:
            if (c.kind != K::String) return invalid_type(c, "a string");
            if (std::string refused = refused_id_message(c.string, t.id_check); !refused.empty())
                return fail(std::move(refused));
            *static_cast<std::string*>(out) = c.string;
            return true;
        case TypeKind::Path:
            if (c.kind != K::String) return invalid_type(c, "a string");
            *static_cast<std::filesystem::path*>(out) = c.string;
            return true;
        case TypeKind::Bool:
            if (c.kind != K::Bool) return invalid_type(c, "a boolean");
            *static_cast<bool*>(out) = c.boolean;
            return true;
        case TypeKind::U8:
        case TypeKind::U16:
        case TypeKind::U32:
        case TypeKind::U64:
        case TypeKind::I8:
        case TypeKind::I16:
        case TypeKind::I32:
        case TypeKind::I64: {
            if (!is_number(c)) return invalid_type(c, int_name(t.kind));
            std::string m;
            return store_int(number(c), t.kind, out, m) || fail(std::move(m));
        }
        case TypeKind::F64:
            if (!is_number(c)) return invalid_type(c, "f64");
            *static_cast<double*>(out) = number_as_f64(number(c));
            return true;
        case TypeKind::Any: *static_cast<nlohmann::json*>(out) = content_to_value(c); return true;
        case TypeKind::Raw: *static_cast<RawValue*>(out) = RawValue(content_to_value(c)); return true;
        case TypeKind::RawList: {
            if (c.kind != K::Array) return invalid_type(c, "a sequence");
            auto& list = *static_cast<RawListBase*>(out);
            list.clear();
            list.set_reading(reading);
            ElementSlot slot(t);
            for (const auto& item : c.items) {
                if (!read(item, *t.inner(), slot.fresh())) return false;
                if (t.keep_sent) list.add(RawValue(content_to_value(item)).compact());
                else if (!slot.keep(list, error)) return false;
            }
            list.close();
            return true;
        }
        case TypeKind::Optional:
            if (c.kind == K::Null) {
                t.reset(out);
                return true;
            }
            return read(c, *t.inner(), t.emplace(out));
        case TypeKind::List: {
            if (c.kind != K::Array) return invalid_type(c, "a sequence");
            t.reset(out);
            const TypeOps& e = *t.inner();
            for (const auto& item : c.items)
                if (!read(item, e, t.push(out))) return false;
            return true;
        }
        case TypeKind::Map: {
            if (c.kind != K::Object) return invalid_type(c, "a map");
            t.reset(out);
            const TypeOps& e = *t.inner();
            // Once a value failed under last-wins rules: where the last value of each key stands.
            std::optional<KeyOffsets> last;
            for (std::size_t i = 0; i < c.entries.size(); ++i) {
                const auto& [k, v] = c.entries[i];
                if (last && last->find(k)->second != i) continue;
                if (read(v, e, t.put(out, std::string(k)))) continue;
                if (!last_wins || last) return false;
                last.emplace();
                for (std::size_t j = 0; j < c.entries.size(); ++j) (*last)[c.entries[j].key] = j;
                if ((*last)[k] == i) return false;
                error.clear();
            }
            return true;
        }
        case TypeKind::Record: return read_record(c, record_of(t), out);
        case TypeKind::ValueSet: return read_value_set(c, t, out);
        case TypeKind::Union: return read_union(c, union_of(t), out);
    }
    return false;
}

bool TreeReader::read_record(const Content& c, const RecordDesc& d, void* obj) {
    if (d.write_only) return fail(write_only_message(d));
    if (c.kind == Content::Kind::Object) return read_record_entries(c.entries, d, obj);
    if (reading == Reading::Answer) {
        std::string missing;
        return read_all_absent(d, obj, missing) || fail(std::move(missing));
    }
    if (c.kind == Content::Kind::Array) return read_record_items(c.items, d, obj);
    return invalid_type(c, d.expecting);
}

bool TreeReader::read_record_entries(const std::vector<ContentEntry>& entries, const RecordDesc& d, void* obj,
                                     std::string_view skip) {
    SeenSet seen(d.fields.size());
    // Of a repeated field only the last value is read; the others are not looked at.
    const std::vector<std::size_t> last = last_wins ? last_entries(entries, d, skip) : std::vector<std::size_t>{};
    std::size_t hint = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [key, value] = entries[i];
        if (!skip.empty() && key == skip) continue;
        int idx = find_field(d, key, hint);
        if (idx < 0) {
            if (d.deny_unknown) return fail(unknown_field_message(d, key));
            continue;
        }
        const FieldDesc& f = d.fields[static_cast<std::size_t>(idx)];
        if (!last.empty() && last[static_cast<std::size_t>(idx)] != i) continue;
        if (seen.test(static_cast<std::size_t>(idx)) && !repeat_key(f, obj, last_wins ? Reading::Answer : reading))
            return fail("duplicate field `" + std::string(f.key) + "`");
        seen.set(static_cast<std::size_t>(idx));
        hint = static_cast<std::size_t>(idx) + 1;
        if (absent_if_unfit(f, value.kind, obj, reading)) continue;
        if (!read(value, *f.type, f.member(obj))) return false;
    }
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        if (seen.test(i)) continue;
        if (!apply_absent(d.fields[i], obj)) return fail("missing field `" + std::string(d.fields[i].key) + "`");
    }
    return true;
}

bool TreeReader::read_record_items(std::span<const Content> items, const RecordDesc& d, void* obj) {
    std::size_t n = d.fields.size();
    std::size_t present = std::min(items.size(), n);
    for (std::size_t i = 0; i < present; ++i) {
        const FieldDesc& f = d.fields[i];
        if (absent_if_unfit(f, items[i].kind, obj, reading)) continue;
        if (!read(items[i], *f.type, f.member(obj))) return false;
    }
    for (std::size_t i = present; i < n; ++i) {
        if (!is_defaulted(d.fields[i].presence))
            return fail("invalid length " + std::to_string(i) + ", expected " + d.expecting_len);
        apply_absent(d.fields[i], obj);
    }
    if (items.size() > n) {
        std::string m = "invalid length " + std::to_string(items.size()) + ", expected ";
        if (flavor == TreeFlavor::Value) return fail(m + "fewer elements in array");
        return fail(m + std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence"));
    }
    return true;
}

bool TreeReader::read_value_set(const Content& c, const TypeOps& t, void* out) {
    const ValueSetDesc& d = value_set_of(t);
    auto lookup = [&](const std::string& name) {
        int i = d.find(name);
        if (i < 0) return fail("unknown variant `" + name + "`, expected " + d.expected_list());
        t.set_index(out, i);
        return true;
    };
    if (c.kind == Content::Kind::String) return lookup(c.string);
    if (flavor == TreeFlavor::Buffered) {
        // Buffered content also names a member by its position.
        if (c.kind == Content::Kind::U64) {
            if (c.u64 >= d.names.size())
                return fail("invalid value: integer `" + std::to_string(c.u64) + "`, expected variant index 0 <= i < " +
                            std::to_string(d.names.size()));
            t.set_index(out, static_cast<int>(c.u64));
            return true;
        }
        if (c.kind != Content::Kind::Object) return invalid_type(c, "variant identifier");
    }
    if (c.kind == Content::Kind::Object) {
        // Under last-wins rules one key written more than once counts once, with its last value.
        auto one_key = [&] {
            for (const auto& entry : c.entries)
                if (entry.key != c.entries[0].key) return false;
            return last_wins || c.entries.size() == 1;
        };
        if (c.entries.empty() || !one_key()) return fail("invalid value: map, expected map with a single key");
        if (!lookup(c.entries[0].key)) return false;
        const Content& v = c.entries.back().value;
        if (v.kind != Content::Kind::Null) return invalid_type(v, "unit");
        return true;
    }
    return invalid_type(c, "string or map");
}

// A variant's body: the union's object, its tag passed over, or the elements after the tag.
bool TreeReader::read_variant(const VariantDesc& v, const UnionDesc& u, const Content& body, void* out) {
    void* alt = v.emplace(u, out);
    const RecordDesc& r = v.record;
    std::span<const Content> items(body.items);
    if (!items.empty()) items = items.subspan(1);
    if (r.fields.empty()) {
        if (body.kind == Content::Kind::Array && !items.empty())
            return fail("invalid length " + std::to_string(items.size()) + ", expected 0 elements in sequence");
        return true;
    }
    if (body.kind == Content::Kind::Array) return read_record_items(items, r, alt);
    return read_record_entries(body.entries, r, alt, u.tag_key);
}

// Tries each alternative in turn on a value read as a parsed JSON value would
// be; the reasons of the alternatives that failed are dropped.
bool TreeReader::read_untagged(const Content& c, const UnionDesc& u, void* out) {
    for (const auto& v : u.variants) {
        TreeReader alternative{TreeFlavor::Value, {}, reading, last_wins};
        if (alternative.read(c, *v.type(), v.emplace(u, out))) return true;
    }
    return fail(untagged_mismatch(u));
}

bool TreeReader::read_union(const Content& c, const UnionDesc& u, void* out) {
    if (u.tag_key.empty()) return read_untagged(c, u, out);
    auto tag_of = [&](const Content& t, int& variant) {
        if (t.kind != Content::Kind::String) return invalid_type(t, "variant identifier");
        for (std::size_t i = 0; i < u.variants.size(); ++i) {
            if (u.variants[i].tag == t.string) {
                variant = static_cast<int>(i);
                return true;
            }
        }
        return fail("unknown variant `" + t.string + "`, expected " + u.expected_tags);
    };
    std::string missing = "missing field `" + std::string(u.tag_key) + "`";
    int variant = -1;
    if (c.kind == Content::Kind::Object) {
        // Under last-wins rules only the last tag is read; otherwise each is, and a second fails.
        const Content* last_tag = nullptr;
        for (const auto& entry : c.entries) {
            if (entry.key != u.tag_key) continue;
            if (last_wins) {
                last_tag = &entry.value;
                continue;
            }
            if (variant >= 0) return fail("duplicate field `" + std::string(u.tag_key) + "`");
            if (!tag_of(entry.value, variant)) return false;
        }
        if (last_tag != nullptr && !tag_of(*last_tag, variant)) return false;
        if (variant < 0) return fail(std::move(missing));
    } else if (c.kind == Content::Kind::Array) {
        if (c.items.empty()) return fail(std::move(missing));
        if (!tag_of(c.items[0], variant)) return false;
    } else {
        return invalid_type(c, "internally tagged enum " + u.name);
    }
    TreeReader inner{TreeFlavor::Buffered, {}, reading, last_wins};
    if (!inner.read_variant(u.variants[static_cast<std::size_t>(variant)], u, c, out))
        return fail(std::move(inner.error));
    return true;
}

nlohmann::json content_to_value(const Content& c) {
    switch (c.kind) {
        case Content::Kind::Null: return nullptr;
        case Content::Kind::Bool: return c.boolean;
        case Content::Kind::U64: return c.u64;
        case Content::Kind::I64: return c.i64;
        case Content::Kind::F64: return c.f64;
        case Content::Kind::String: return c.string;
        case Content::Kind::Array: {
            nlohmann::json a = nlohmann::json::array();
            for (const auto& item : c.items) a.push_back(content_to_value(item));
            return a;
        }
        case Content::Kind::Object: {
            nlohmann::json o = nlohmann::json::object();
            for (const auto& [k, v] : c.entries) o[k] = content_to_value(v);
            return o;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Reading JSON text.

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
// read yet in this array) to the closing bracket, which it consumes. Read as buffered content, an
// array longer than the record is refused with its length, after its fields were read.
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
    if (!r.buffered()) {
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
    return r.fail_plain("invalid length " + std::to_string(count) + ", expected " + std::to_string(n) +
                        (n == 1 ? " element in sequence" : " elements in sequence"));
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

// A value set read as buffered content holds it: its name, its position among the names, or an
// object of one key (written once, or under last-wins rules more than once) whose value is null.
bool read_value_set_buffered(TextReader& r, const TypeOps& t, void* out, Reading reading) {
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
    if (is_number_start(c)) {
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
    if (c != '{') return r.invalid_type("variant identifier");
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
    if (r.buffered()) return read_value_set_buffered(r, t, out, reading);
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
// answer is held.
std::size_t room_for_text(TextReader& r) {
    constexpr std::size_t kLarge = 1024 * 1024;
    const int c = r.peek();
    if ((c != '"' && c != '[' && c != '{') || r.input().size() - r.offset() < kLarge) return 0;
    return skim_length(r.input().substr(r.offset()));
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
            text.reserve(room_for_text(r));
            return r.parse_compact(text);
        }
        case TypeKind::RawList: {
            if (r.peek() != '[') return r.invalid_type("a sequence");
            auto& list = *static_cast<RawListBase*>(out);
            list.clear();
            list.reserve(room_for_text(r));
            list.set_reading(reading);
            if (!r.enter()) return false;
            ElementSlot slot(t);
            std::string error;
            bool first = true;
            while (true) {
                int k = r.next_element(first);
                if (k < 0) return false;
                if (k == 0) break;
                const std::size_t start = r.offset();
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
            const TextReader::Mark open = r.mark();
            if (!r.enter()) return false;
            t.reset(out);
            const TypeOps& e = *t.inner();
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
                void* slot = t.put(out, std::string(key));
                const TextReader::Mark before = r.mark();
                if (read_text(r, e, slot, reading)) continue;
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
        case TypeKind::Record: return read_record_text(r, record_of(t), out, reading);
        case TypeKind::ValueSet: return read_value_set_text(r, t, out, reading);
        case TypeKind::Union: return read_union_text(r, union_of(t), out, reading);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Writing.

struct WriteCtx {
    Writer& w;
    std::string& error;
};

bool write_any(WriteCtx& ctx, const TypeOps& t, const void* in);

bool write_record_fields(WriteCtx& ctx, const RecordDesc& d, const void* obj) {
    for (const auto& f : d.fields) {
        const void* m = f.member(obj);
        if (f.omit && f.omit(f, m)) continue;
        if (f.flatten) {
            if (!write_record_fields(ctx, record_of(*f.type), m)) return false;
            continue;
        }
        ctx.w.key(f.key);
        if (!write_any(ctx, *f.type, m)) return false;
    }
    return true;
}

bool write_any(WriteCtx& ctx, const TypeOps& t, const void* in) {
    Writer& w = ctx.w;
    switch (t.kind) {
        case TypeKind::String: w.string(*static_cast<const std::string*>(in)); return true;
        case TypeKind::Path: {
            const std::string& s = static_cast<const std::filesystem::path*>(in)->native();
            if (!is_valid_utf8(s)) {
                ctx.error = "path contains invalid UTF-8 characters";
                return false;
            }
            w.string(s);
            return true;
        }
        case TypeKind::Bool: w.boolean(*static_cast<const bool*>(in)); return true;
        case TypeKind::U8: w.u64(*static_cast<const std::uint8_t*>(in)); return true;
        case TypeKind::U16: w.u64(*static_cast<const std::uint16_t*>(in)); return true;
        case TypeKind::U32: w.u64(*static_cast<const std::uint32_t*>(in)); return true;
        case TypeKind::U64: w.u64(*static_cast<const std::uint64_t*>(in)); return true;
        case TypeKind::I8: w.i64(*static_cast<const std::int8_t*>(in)); return true;
        case TypeKind::I16: w.i64(*static_cast<const std::int16_t*>(in)); return true;
        case TypeKind::I32: w.i64(*static_cast<const std::int32_t*>(in)); return true;
        case TypeKind::I64: w.i64(*static_cast<const std::int64_t*>(in)); return true;
        case TypeKind::F64: w.f64(*static_cast<const double*>(in)); return true;
        case TypeKind::Any: w.value(*static_cast<const nlohmann::json*>(in)); return true;
        case TypeKind::Raw: w.compact_value(static_cast<const RawValue*>(in)->compact()); return true;
        case TypeKind::RawList: w.compact_value(static_cast<const RawListBase*>(in)->compact()); return true;
        case TypeKind::Optional: {
            const void* v = t.get(in);
            if (v == nullptr) {
                w.null();
                return true;
            }
            return write_any(ctx, *t.inner(), v);
        }
        case TypeKind::List: {
            w.begin_array();
            const TypeOps& e = *t.inner();
            std::size_t n = t.size(in);
            for (std::size_t i = 0; i < n; ++i)
                if (!write_any(ctx, e, t.at(in, i))) return false;
            w.end_array();
            return true;
        }
        case TypeKind::Map: {
            struct Visit {
                WriteCtx* ctx;
                const TypeOps* e;
                bool ok = true;
            } visit{&ctx, t.inner()};
            w.begin_object();
            t.each(
                in,
                [](void* p, const std::string& key, const void* value) {
                    auto* v = static_cast<Visit*>(p);
                    if (!v->ok) return;
                    v->ctx->w.key(key);
                    v->ok = write_any(*v->ctx, *v->e, value);
                },
                &visit);
            if (!visit.ok) return false;
            w.end_object();
            return true;
        }
        case TypeKind::Record: {
            w.begin_object();
            if (!write_record_fields(ctx, record_of(t), in)) return false;
            w.end_object();
            return true;
        }
        case TypeKind::ValueSet: {
            const ValueSetDesc& d = value_set_of(t);
            int i = t.index(in);
            if (i < 0 || static_cast<std::size_t>(i) >= d.names.size()) {
                ctx.error = "value outside its value set";
                return false;
            }
            w.string(d.names[static_cast<std::size_t>(i)]);
            return true;
        }
        case TypeKind::Union: {
            const UnionDesc& u = union_of(t);
            for (const auto& v : u.variants) {
                const void* alt = v.get(u, in);
                if (alt == nullptr) continue;
                if (u.tag_key.empty()) return write_any(ctx, *v.type(), alt);
                w.begin_object();
                w.key(u.tag_key);
                w.string(v.tag);
                if (!write_record_fields(ctx, v.record, alt)) return false;
                w.end_object();
                return true;
            }
            ctx.error = "tagged union without a value";
            return false;
        }
    }
    return false;
}

bool serialize_any(const TypeOps& type, const void* in, std::string& out, std::string& error) {
    Writer w(Layout::Compact, out);
    WriteCtx ctx{w, error};
    return write_any(ctx, type, in);
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points.

Content content_from_value(const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    Content c;
    switch (v.type()) {
        case T::null:
        case T::discarded: break;
        case T::boolean:
            c.kind = Content::Kind::Bool;
            c.boolean = v.get<bool>();
            break;
        case T::number_unsigned:
            c.kind = Content::Kind::U64;
            c.u64 = v.get<std::uint64_t>();
            break;
        case T::number_integer: {
            auto i = v.get<std::int64_t>();
            if (i >= 0) {
                c.kind = Content::Kind::U64;
                c.u64 = static_cast<std::uint64_t>(i);
            } else {
                c.kind = Content::Kind::I64;
                c.i64 = i;
            }
            break;
        }
        case T::number_float:
            c.kind = Content::Kind::F64;
            c.f64 = v.get<double>();
            break;
        case T::string:
            c.kind = Content::Kind::String;
            c.string = v.get_ref<const std::string&>();
            break;
        case T::array:
        case T::binary:
            c.kind = Content::Kind::Array;
            for (const auto& e : v) c.items.push_back(content_from_value(e));
            break;
        case T::object:
            c.kind = Content::Kind::Object;
            for (const auto& [k, e] : v.items()) c.entries.push_back(ContentEntry{k, content_from_value(e)});
            break;
    }
    return c;
}

std::string write_value(const nlohmann::json& value, Layout layout) {
    std::string out;
    Writer w(layout, out);
    w.value(value);
    return out;
}

namespace detail {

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

bool from_tree(const Content& tree, TreeFlavor flavor, const TypeOps& type, void* out, std::string& error,
               Reading reading) {
    TreeReader t{flavor, {}, reading, reading == Reading::Answer};
    if (t.read(tree, type, out)) return true;
    error = std::move(t.error);
    return false;
}

bool from_json_value(const nlohmann::json& value, const TypeOps& type, void* out, std::string& error, Reading reading) {
    return from_tree(content_from_value(value), TreeFlavor::Value, type, out, error, reading);
}

bool serialize(const TypeOps& type, const void* in, Layout layout, std::string& out, std::string& error) {
    out.reserve(128);
    Writer w(layout, out);
    WriteCtx ctx{w, error};
    return write_any(ctx, type, in);
}

bool serialize_to(const TypeOps& type, const void* in, Layout layout, const std::function<bool(std::string_view)>& sink,
                  bool& stopped, std::string& error) {
    std::string piece;
    {
        // A walk that keeps nothing first: a value that cannot be written fails before any of it
        // is handed on. Compact, so that the text it holds as text costs nothing.
        const PieceSink discard = [](std::string_view) { return true; };
        Writer w(Layout::Compact, piece, &discard);
        WriteCtx ctx{w, error};
        if (!write_any(ctx, type, in)) return false;
    }
    piece.clear();
    piece.reserve(Writer::kPiece + 1024);
    Writer w(layout, piece, &sink);
    WriteCtx ctx{w, error};
    if (!write_any(ctx, type, in)) return false;
    stopped = !w.finish();
    return true;
}

bool write_fields(Writer& writer, const TypeOps& type, const void* in, std::string& error) {
    WriteCtx ctx{writer, error};
    return write_record_fields(ctx, record_of(type), in);
}

bool to_json_value(const TypeOps& type, const void* in, nlohmann::json& out, std::string& error) {
    std::string text;
    if (!serialize(type, in, Layout::Compact, text, error)) return false;
    TextReader r(text);
    if (!r.parse_any(out)) {
        error = r.take_error();
        return false;
    }
    return true;
}

}  // namespace detail

}  // namespace vlx::json
