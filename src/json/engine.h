// What the readers of the record engine share (json/decode_tree.cpp reads buffered content and
// parsed values, json/decode_text.cpp reads JSON text): the rules of fields, numbers, IDs and
// repeated keys, and the element slot of a list kept as text, which the writer
// (json/encode.cpp) fills.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/content.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "json/reader.h"
#include "util/utf8.h"

namespace vlx::json::detail {

inline const RecordDesc& record_of(const TypeOps& t) { return *static_cast<const RecordDesc*>(t.desc()); }
inline const ValueSetDesc& value_set_of(const TypeOps& t) { return *static_cast<const ValueSetDesc*>(t.desc()); }
inline const UnionDesc& union_of(const TypeOps& t) { return *static_cast<const UnionDesc*>(t.desc()); }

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

inline int find_field(const RecordDesc& d, std::string_view key, std::size_t hint) {
    const auto& fields = d.fields;
    // Members mostly come in the order of the fields, some left out: the fields from the hint on
    // are tried first. A field's own key is found before another field's alias.
    const std::size_t n = fields.size();
    const std::size_t from = hint < n ? hint : 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = from + k < n ? from + k : from + k - n;
        if (fields[i].key == key) return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (auto a : fields[i].aliases)
            if (a == key) return static_cast<int>(i);
    }
    return -1;
}

inline std::string write_only_message(const RecordDesc& d) { return d.expecting + " is written only"; }

inline std::string unknown_field_message(const RecordDesc& d, std::string_view key) {
    std::string m = "unknown field `" + std::string(key) + "`, ";
    if (d.fields.empty()) return m + "there are no fields";
    std::vector<std::string_view> keys;
    for (const auto& f : d.fields) keys.push_back(f.key);
    return m + "expected " + backquoted_list(keys.data(), keys.size());
}

inline bool is_defaulted(Presence p) { return p == Presence::Defaulted || p == Presence::OptionalDefaulted; }

// A field that did not occur: its default, none, or false for a required field.
inline bool apply_absent(const FieldDesc& f, void* obj) {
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

inline const char* int_name(TypeKind k) {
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
inline bool store_int(const Number& n, TypeKind k, void* out, std::string& message) {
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

inline double number_as_f64(const Number& n) {
    switch (n.kind) {
        case Number::Kind::U64: return static_cast<double>(n.u);
        case Number::Kind::I64: return static_cast<double>(n.i);
        case Number::Kind::F64: return n.f;
    }
    return 0;
}

// The refusal of a string read as an ID that fails its check, or empty when it passes.
inline std::string refused_id_message(std::string_view id, IdCheck check) {
    const char* expected = nullptr;
    if (check == IdCheck::None) return {};
    if (has_control_character(id)) expected = "an ID without control characters";
    else if (check == IdCheck::PathSegment && (id == "." || id == "..")) expected = "an ID other than `.` or `..`";
    if (expected == nullptr) return {};
    return "invalid value: " + describe_string(id) + ", expected " + expected;
}

// Whether a value of JSON kind `k` is of the type `t` reads, as far as a lenient field asks:
// a value that is not counts as absent there. An answer has no array form of a record.
inline bool kind_fits(Content::Kind k, const TypeOps& t, Reading reading) {
    using K = Content::Kind;
    switch (t.kind) {
        case TypeKind::String:
        case TypeKind::Path: return k == K::String;
        case TypeKind::Bool: return k == K::Bool;
        case TypeKind::Any:
        case TypeKind::Raw:
        case TypeKind::Union: return true;
        case TypeKind::RawList: return k == K::Array;
        case TypeKind::RawMap: return k == K::Object;
        case TypeKind::Optional: return k == K::Null || kind_fits(k, *t.inner(), reading);
        case TypeKind::List: return k == K::Array;
        case TypeKind::Map: return k == K::Object;
        case TypeKind::Record: return k == K::Object || (k == K::Array && reading == Reading::Record);
        case TypeKind::ValueSet: return k == K::String || k == K::Object;
        default: return k == K::U64 || k == K::I64 || k == K::F64;  // the integers and f64
    }
}

// A lenient field whose value is of another type: the field is absent (false for a field that
// cannot be, which then reads as usual and reports the type).
inline bool absent_if_unfit(const FieldDesc& f, Content::Kind k, void* obj, Reading reading) {
    return f.lenient && !kind_fits(k, *f.type, reading) && apply_absent(f, obj);
}

// An answer's record whose value is not an object: every field absent (false, with the missing
// field in `missing`, for one that cannot be).
inline bool read_all_absent(const RecordDesc& d, void* obj, std::string& missing) {
    for (const auto& f : d.fields) {
        if (apply_absent(f, obj)) continue;
        missing = "missing field `" + std::string(f.key) + "`";
        return false;
    }
    return true;
}

// A key seen before in the same object: fails under the record rules; in an answer the member
// gets back its fresh value, so that the last occurrence is read as if it were the only one.
inline bool repeat_key(const FieldDesc& f, void* obj, Reading reading) {
    if (reading != Reading::Answer || f.restore == nullptr) return false;
    f.restore(f, obj);
    return true;
}

bool serialize_any(const TypeOps& type, const void* in, std::string& out, std::string& error);
// As serialize_any, the text a kept list keeps of its element: the numbers of its lists of f64 as
// they came (sets `numbers_as_came` when it writes any).
bool serialize_kept(const TypeOps& type, const void* in, std::string& out, std::string& error, bool& numbers_as_came);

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
        bool numbers_as_came = false;
        if (serialize_kept(*type_.inner(), element_, list.open_element(), error, numbers_as_came)) {
            if (numbers_as_came) list.note_numbers_as_came();
            return true;
        }
        list.drop_element();
        return false;
    }
    // Writes the element as the value of the map's entry last opened (taken back on failure).
    bool keep(RawMapBase& map, std::string& error) {
        if (serialize_any(*type_.inner(), element_, map.value_text(), error)) return true;
        map.drop_entry();
        return false;
    }

private:
    const TypeOps& type_;  // the list's or the map's
    void* element_ = nullptr;
};

// Keeps an element of a SentList: `sent`, the element's text as it came (read once already), as
// its compact text.
inline bool keep_sent(std::string_view sent, RawListBase& list, std::string& error) {
    TextReader r(sent);
    r.read_sound_text();
    if (r.parse_compact(list.open_element())) return true;
    list.drop_element();
    error = r.take_error();
    return false;
}

inline std::string untagged_mismatch(const UnionDesc& u) {
    return "data did not match any variant of untagged enum " + u.name;
}

}  // namespace vlx::json::detail
