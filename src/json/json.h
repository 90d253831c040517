// JSON records: one description per type drives reading, writing, tree
// conversion and every error message.
//
// A record is a plain struct plus one description. In the header:
//
//     struct Worker {
//         std::string id;
//         std::optional<std::string> name;       // std::optional member => optional field
//         std::vector<std::string> tags;
//         std::uint64_t runs = 0;
//         nlohmann::json meta;                   // any JSON value (include <nlohmann/json.hpp>)
//     };
//     VLX_JSON_RECORD(Worker);
//
// In one .cpp file (the same macro opens the definition):
//
//     VLX_JSON_RECORD(Worker) {
// Record descriptors keep one field per line.
// clang-format off
//         static const auto d = json::record<Worker>("Worker",
//             json::field("workerId", &Worker::id).alias("id"),
//             json::field("name", &Worker::name).omit_if_absent(),
//             json::field("tags", &Worker::tags).defaulted().omit_if_empty(),
//             json::field("runs", &Worker::runs),
//             json::field("meta", &Worker::meta));
//         return d;
//     }
//
// Presence comes from the member type and one modifier:
//   T member                      required   (key must be there; null refused)
//   std::optional<T> member       optional   (absent or null => none; the array form needs the element)
//   T member + .defaulted()       default    (absent or array too short => default; null refused)
//   optional + .defaulted()       optional, default none
// The default is the struct's member initialiser, or the value given to .defaulted(v).
// .id() marks a string (or optional or list of strings) that the service names something by and
// the program prints, caches or sends back: a value holding a control character (C0, DEL, C1)
// fails the read. .path_id() does the same for an ID that also goes into a URL or file path,
// and refuses "." and ".." as well. Nothing else of the ID's format is checked.
// Writing: an absent optional is written as null unless .omit_if_absent(); .omit_if_empty(),
// .omit_if_default() and .omit_if(fn) leave other fields out. .alias(k) adds a second key.
// json::flatten(&S::member) writes a nested record's fields inline (output records only).
// record<T>(...).deny_unknown_fields() refuses keys the record does not declare.
// .lenient() on an optional or defaulted field reads a value of another JSON type (null
// included) as absent, for answers whose member was only ever used when it had its type.
//
// A read takes a `Reading`: `Reading::Record` (the default) follows the record rules above;
// `Reading::Answer` reads an answer of the public REST API as its members were always read
// there, one by one from whatever value came: a record whose value is not an object (null, a
// string, a number, a boolean, an array) reads as if every field were absent (so a list element
// that is not an object is an entry of defaults, and there is no array form), and of repeated
// keys the last wins: at every depth (records, maps, value sets, unions), an earlier value is
// only checked to be JSON, never read into the member nor counted as a fault. The text reader
// reads on as usual and only when a value fails walks that object's keys once, to learn where
// the last value of each stands and pass the others over. Each field's own rules stay: `.lenient()` decides whether a member of
// another type is absent, `.id()` and `.path_id()` refuse as ever, and a required field is
// still missing.
//
// A value set is an enum whose members are numbered from 0 in declaration order:
//
//     enum class DatabaseDeclarationType { Managed, Attached };
//     VLX_JSON_VALUE_SET(DatabaseDeclarationType);            // header
//     VLX_JSON_VALUE_SET(DatabaseDeclarationType) {            // .cpp
//         static const json::ValueSetDesc d{"managed", "attached"};
//         return d;
//     }
//
// A tagged union is a struct holding a std::variant of its variants:
//
//     struct LoginRedeemResponse {
//         struct Pending {};
//         struct Confirmed { std::string token, space_id, space_name; };
//         struct Expired {};
//         std::variant<Pending, Confirmed, Expired> value;
//     };
//     VLX_JSON_UNION(LoginRedeemResponse) {
//         using R = LoginRedeemResponse;
//         static const auto d = json::tagged_union("LoginRedeemResponse", "status", &R::value,
//             json::variant<R::Pending>("pending", "Pending"),
//             json::variant<R::Confirmed>("confirmed", "Confirmed",
//                 json::field("token", &R::Confirmed::token),
//                 json::field("spaceId", &R::Confirmed::space_id),
//                 json::field("spaceName", &R::Confirmed::space_name)),
//             json::variant<R::Expired>("expired", "Expired"));
//         return d;
//     }
//
// An untagged union holds one of several records and carries no tag: a reader
// checks the value is JSON once and tries the records on it in the order given; when none
// fits it fails with "data did not match any variant of untagged enum <Name>"
// (no position, whatever made each record fail). Written as the record held.
//
//     struct QueryResult { std::variant<QueryResponse, QueryRejected> value; };
//     VLX_JSON_UNION(QueryResult) {
//         static const auto d = json::untagged_union("QueryResult", &QueryResult::value,
//             json::alternative<QueryResponse>(), json::alternative<QueryRejected>());
//         return d;
//     }
//
// Use:
//     Result<Worker> w = json::deserialize<Worker>(body);        // messages with " at line L column C"
//     Result<std::string> s = json::serialize(w, json::Layout::Pretty);
//     Result<Worker> k = json::from_json_value<Worker>(tree);    // messages without position
//     Result<nlohmann::json> v = json::to_json_value(w);
// Read from text, a record takes its members straight from the text: a member it does not
// declare is checked to be JSON and passed over, never built (unless the record denies unknown
// fields). A tagged union walks its object for the tag first, then reads the variant's members
// from the text.
// Member types: std::string, bool, the fixed-width integers, double, std::filesystem::path,
// nlohmann::json (any value), json::RawValue (any value, kept as its compact text) and
// json::RawList<T> (a list of T, kept as text), json::RawMap<T> (a map of T, kept as text; all
// json/raw_value.h), std::optional<T>,
// std::vector<T>, std::map<std::string, T>, records, value sets and tagged unions.
// A reader error is a CliError of kind Json whose message is the reader's text; callers
// make it the cause of their own error ("Failed to parse ... response").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "error.h"

namespace vlx::json {

enum class Layout { Compact, Pretty };

// How records are read; see the header comment.
enum class Reading : std::uint8_t { Record, Answer };

// Nesting budget of every read: 127 levels of arrays and objects may be open,
// the 128th is refused with "recursion limit exceeded".
inline constexpr int kNestingBudget = 128;

struct Content;
class Writer;

// How a parsed tree reports its values: `Value` for a parsed JSON value
// (null is "null", a long array form is "expected fewer elements in array"),
// `Buffered` for the members of a tagged union's variant, read once the tag is known
// (null is "unit value", "expected <n> elements in sequence", a value set also by its
// position). A union read from text reads its variant's members from the text the same way.
enum class TreeFlavor { Value, Buffered };

template <class T>
struct Tag {};

// ---------------------------------------------------------------------------
// Type operations: what the engine needs to know of a member type.

enum class TypeKind : std::uint8_t {
    String, Bool, U8, U16, U32, U64, I8, I16, I32, I64, F64, Path, Any, Raw,
    Optional, List, Map, Record, ValueSet, Union, RawList, RawMap,
};

struct RecordDesc;
struct ValueSetDesc;
struct UnionDesc;
struct TypeOps;

// The check a string read as an ID goes through (see Field::id).
enum class IdCheck : std::uint8_t { None, Text, PathSegment };

using MapVisitor = void (*)(void* ctx, const std::string& key, const void* value);

struct TypeOps {
    TypeKind kind;
    const TypeOps* (*inner)() = nullptr;           // Optional, List, Map, RawList, RawMap: the element type
    const void* (*desc)() = nullptr;               // Record, ValueSet, Union: the description
    // Optional
    bool (*has)(const void*) = nullptr;
    void* (*emplace)(void*) = nullptr;
    void (*reset)(void*) = nullptr;
    const void* (*get)(const void*) = nullptr;
    // List and Map (reset clears)
    std::size_t (*size)(const void*) = nullptr;
    void* (*push)(void*) = nullptr;
    const void* (*at)(const void*, std::size_t) = nullptr;
    void* (*put)(void*, std::string&&) = nullptr;  // Map: fresh value under the key (last wins)
    void (*each)(const void*, MapVisitor, void*) = nullptr;
    // ValueSet
    int (*index)(const void*) = nullptr;
    void (*set_index)(void*, int) = nullptr;
    // String: read as an ID of the service.
    IdCheck id_check = IdCheck::None;
    // RawList, RawMap: the element each one is read into before its text is kept: made, made fresh again
    // (keeping what memory it can), and disposed of.
    void* (*create)() = nullptr;
    void (*renew)(void*) = nullptr;
    void (*destroy)(void*) = nullptr;
    // RawList: each element is kept as the compact text of what came, not as the element writes it.
    bool keep_sent = false;
};

extern const TypeOps kStringOps, kBoolOps, kU8Ops, kU16Ops, kU32Ops, kU64Ops, kI8Ops, kI16Ops,
    kI32Ops, kI64Ops, kF64Ops, kPathOps, kAnyOps;

template <class T, class = void>
struct OpsOf;

template <class T>
const TypeOps& ops() {
    return OpsOf<std::remove_cv_t<T>>::get();
}

#define VLX_JSON_PRIMITIVE_OPS(T, OPS)                        \
    template <>                                               \
    struct OpsOf<T> {                                         \
        static const TypeOps& get() { return OPS; }           \
    }
VLX_JSON_PRIMITIVE_OPS(std::string, kStringOps);
VLX_JSON_PRIMITIVE_OPS(bool, kBoolOps);
VLX_JSON_PRIMITIVE_OPS(std::uint8_t, kU8Ops);
VLX_JSON_PRIMITIVE_OPS(std::uint16_t, kU16Ops);
VLX_JSON_PRIMITIVE_OPS(std::uint32_t, kU32Ops);
VLX_JSON_PRIMITIVE_OPS(std::uint64_t, kU64Ops);
VLX_JSON_PRIMITIVE_OPS(std::int8_t, kI8Ops);
VLX_JSON_PRIMITIVE_OPS(std::int16_t, kI16Ops);
VLX_JSON_PRIMITIVE_OPS(std::int32_t, kI32Ops);
VLX_JSON_PRIMITIVE_OPS(std::int64_t, kI64Ops);
VLX_JSON_PRIMITIVE_OPS(double, kF64Ops);
VLX_JSON_PRIMITIVE_OPS(std::filesystem::path, kPathOps);
VLX_JSON_PRIMITIVE_OPS(nlohmann::json, kAnyOps);
#undef VLX_JSON_PRIMITIVE_OPS

template <class T>
struct OpsOf<std::optional<T>> {
    using O = std::optional<T>;
    static const TypeOps* inner() { return &ops<T>(); }
    static bool has(const void* p) { return static_cast<const O*>(p)->has_value(); }
    static void* emplace(void* p) { return &static_cast<O*>(p)->emplace(); }
    static void reset(void* p) { static_cast<O*>(p)->reset(); }
    static const void* value_of(const void* p) {
        const O& o = *static_cast<const O*>(p);
        return o ? &*o : nullptr;
    }
    static const TypeOps& get() {
        static constexpr TypeOps v{.kind = TypeKind::Optional, .inner = &inner, .has = &has,
                                   .emplace = &emplace, .reset = &reset, .get = &value_of};
        return v;
    }
};

template <class T>
struct OpsOf<std::vector<T>> {
    using V = std::vector<T>;
    static const TypeOps* inner() { return &ops<T>(); }
    static void reset(void* p) { static_cast<V*>(p)->clear(); }
    static std::size_t size(const void* p) { return static_cast<const V*>(p)->size(); }
    static void* push(void* p) { return &static_cast<V*>(p)->emplace_back(); }
    static const void* at(const void* p, std::size_t i) { return &(*static_cast<const V*>(p))[i]; }
    static const TypeOps& get() {
        static constexpr TypeOps v{.kind = TypeKind::List, .inner = &inner, .reset = &reset,
                                   .size = &size, .push = &push, .at = &at};
        return v;
    }
};

template <class T, class C>
struct OpsOf<std::map<std::string, T, C>> {
    using M = std::map<std::string, T, C>;
    static const TypeOps* inner() { return &ops<T>(); }
    static void reset(void* p) { static_cast<M*>(p)->clear(); }
    static std::size_t size(const void* p) { return static_cast<const M*>(p)->size(); }
    static void* put(void* p, std::string&& key) {
        T& slot = (*static_cast<M*>(p))[std::move(key)];
        slot = T{};
        return &slot;
    }
    static void each(const void* p, MapVisitor fn, void* ctx) {
        for (const auto& [k, v] : *static_cast<const M*>(p)) fn(ctx, k, &v);
    }
    static const TypeOps& get() {
        static constexpr TypeOps v{.kind = TypeKind::Map, .inner = &inner, .reset = &reset,
                                   .size = &size, .put = &put, .each = &each};
        return v;
    }
};

// Records, value sets and tagged unions: found through `vlx_json_desc(Tag<T>)`,
// declared next to the type with VLX_JSON_RECORD / VLX_JSON_VALUE_SET / VLX_JSON_UNION.
template <class T>
struct OpsOf<T, std::void_t<decltype(vlx_json_desc(Tag<T>{}))>> {
    using D = std::remove_cvref_t<decltype(vlx_json_desc(Tag<T>{}))>;
    static const void* desc() { return &vlx_json_desc(Tag<T>{}); }
    static int index(const void* p) { return static_cast<int>(*static_cast<const T*>(p)); }
    static void set_index(void* p, int i) { *static_cast<T*>(p) = static_cast<T>(i); }
    static constexpr TypeKind kind() {
        if constexpr (std::is_same_v<D, RecordDesc>) return TypeKind::Record;
        else if constexpr (std::is_same_v<D, ValueSetDesc>) return TypeKind::ValueSet;
        else return TypeKind::Union;
    }
    static const TypeOps& get() {
        if constexpr (std::is_enum_v<T>) {
            static constexpr TypeOps v{.kind = kind(), .desc = &desc, .index = &index,
                                       .set_index = &set_index};
            return v;
        } else {
            static constexpr TypeOps v{.kind = kind(), .desc = &desc};
            return v;
        }
    }
};

// The operations of a member read as an ID: a std::string checked by `C`, or an optional or a
// list whose strings are. Only the element type differs from the member's own operations.
template <class M, IdCheck C>
struct IdOpsOf {
    static_assert(std::is_same_v<M, std::optional<typename M::value_type>> ||
                      std::is_same_v<M, std::vector<typename M::value_type>>,
                  "an ID is a std::string, or an optional or a list of them");
    static const TypeOps* inner() { return &IdOpsOf<typename M::value_type, C>::get(); }
    static const TypeOps& get() {
        static const TypeOps v = [] {
            TypeOps o = ops<M>();
            o.inner = &inner;
            return o;
        }();
        return v;
    }
};

template <IdCheck C>
struct IdOpsOf<std::string, C> {
    static const TypeOps& get() {
        static constexpr TypeOps v{.kind = TypeKind::String, .id_check = C};
        return v;
    }
};

// ---------------------------------------------------------------------------
// Descriptions.

enum class Presence : std::uint8_t { Required, Optional, Defaulted, OptionalDefaulted };

struct FieldDesc;
using MemberAccess = void* (*)(const FieldDesc&, void* record);
using OmitTest = bool (*)(const FieldDesc&, const void* member);

struct FieldDesc {
    std::string_view key;
    std::vector<std::string_view> aliases;
    Presence presence = Presence::Required;
    const TypeOps* type = nullptr;
    alignas(std::max_align_t) unsigned char member_ptr[16] = {};
    MemberAccess access = nullptr;
    // Default given with .defaulted(value), copied over the member when absent.
    std::shared_ptr<const void> default_value;
    void (*assign_default)(void* member, const void* value) = nullptr;
    // Writing: the member is left out when this says so.
    OmitTest omit = nullptr;
    void (*omit_fn)() = nullptr;  // user predicate of .omit_if, behind `omit`
    // Writing: a nested record whose fields go into this record's object.
    bool flatten = false;
    // Reading: a value of another JSON type counts as absent (see Field::lenient).
    bool lenient = false;
    // Reading: puts back a fresh record's value of the member, before a repeated key is read
    // again under Reading::Answer. Null for a member that cannot be assigned.
    void (*restore)(const FieldDesc&, void* record) = nullptr;

    void* member(void* record) const { return access(*this, record); }
    const void* member(const void* record) const { return access(*this, const_cast<void*>(record)); }
};

struct RecordDesc {
    std::string name;            // "Worker"
    std::string expecting;       // "struct Worker" / "struct variant U::V"
    std::string expecting_len;   // "struct Worker with 3 elements"
    std::vector<FieldDesc> fields;
    bool deny_unknown = false;
    bool write_only = false;  // holds a flattened field: readers refuse it

    RecordDesc&& deny_unknown_fields() && {
        deny_unknown = true;
        return std::move(*this);
    }
    // Fills `expecting` and `expecting_len` from a display name and the field count.
    void set_display(std::string display);
};

struct ValueSetDesc {
    std::vector<std::string_view> names;
    ValueSetDesc(std::initializer_list<std::string_view> n) : names(n) {}
    int find(std::string_view name) const;
    // "`a`", "`a` or `b`", "one of `a`, `b`, `c`"
    std::string expected_list() const;
};

// The JSON name of a value-set member, for printers that show it as text.
template <class E>
    requires std::is_enum_v<E>
std::string_view name_of(E value) {
    return vlx_json_desc(Tag<E>{}).names.at(static_cast<std::size_t>(value));
}

struct VariantDesc {
    std::string_view tag;
    RecordDesc record;  // no fields: a variant without data
    void* (*emplace)(const UnionDesc&, void* u) = nullptr;
    const void* (*get)(const UnionDesc&, const void* u) = nullptr;
    const TypeOps* (*type)() = nullptr;  // untagged: the alternative's own type
};

struct UnionDesc {
    std::string name;
    std::string_view tag_key;  // empty: untagged
    alignas(std::max_align_t) unsigned char member_ptr[16] = {};
    std::vector<VariantDesc> variants;
    std::string expected_tags;  // "one of `log`, `result`, `error`"
};

namespace detail {

template <class S, class M>
void* access_member(const FieldDesc& f, void* record) {
    M S::*mp;
    std::memcpy(&mp, f.member_ptr, sizeof mp);
    return &(static_cast<S*>(record)->*mp);
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class M>
void assign_default(void* member, const void* value) {
    *static_cast<M*>(member) = *static_cast<const M*>(value);
}

template <class S, class M>
void restore_member(const FieldDesc& f, void* record) {
    static const S fresh{};
    *static_cast<M*>(f.member(record)) = *static_cast<const M*>(f.member(static_cast<const void*>(&fresh)));
}

}  // namespace detail

// A field under construction; see the header comment for the modifiers.
template <class S, class M>
class Field {
public:
    using Record = S;

    Field(std::string_view key, M S::*mp) {
        static_assert(sizeof mp <= sizeof desc_.member_ptr);
        desc_.key = key;
        desc_.presence = detail::is_optional<M>::value ? Presence::Optional : Presence::Required;
        desc_.type = &ops<M>();
        std::memcpy(desc_.member_ptr, &mp, sizeof mp);
        desc_.access = &detail::access_member<S, M>;
        if constexpr (std::is_default_constructible_v<S> && std::is_copy_assignable_v<M>)
            desc_.restore = &detail::restore_member<S, M>;
    }

    Field alias(std::string_view key) && {
        desc_.aliases.push_back(key);
        return std::move(*this);
    }
    // Absent (or missing from a short array form): the struct's own initial value.
    Field defaulted() && {
        desc_.presence = detail::is_optional<M>::value ? Presence::OptionalDefaulted : Presence::Defaulted;
        return std::move(*this);
    }
    Field defaulted(M value) && {
        desc_.default_value = std::make_shared<const M>(std::move(value));
        desc_.assign_default = &detail::assign_default<M>;
        return std::move(*this).defaulted();
    }
    // An ID of the service: refused when it holds a control character.
    Field id() && {
        desc_.type = &IdOpsOf<M, IdCheck::Text>::get();
        return std::move(*this);
    }
    // An ID that also goes into a URL or file path: "." and ".." refused too.
    Field path_id() && {
        desc_.type = &IdOpsOf<M, IdCheck::PathSegment>::get();
        return std::move(*this);
    }
    // A value of another JSON type reads as absent; the field must be optional or defaulted.
    Field lenient() && {
        desc_.lenient = true;
        return std::move(*this);
    }
    Field omit_if_absent() && {
        static_assert(detail::is_optional<M>::value, "omit_if_absent needs a std::optional member");
        desc_.omit = [](const FieldDesc&, const void* m) { return !static_cast<const M*>(m)->has_value(); };
        return std::move(*this);
    }
    Field omit_if_empty() && {
        desc_.omit = [](const FieldDesc&, const void* m) { return static_cast<const M*>(m)->empty(); };
        return std::move(*this);
    }
    // Left out when equal to the default: the .defaulted(value) given, else a fresh struct's member.
    Field omit_if_default() && {
        desc_.omit = [](const FieldDesc& f, const void* m) {
            const M& member = *static_cast<const M*>(m);
            if (f.default_value) return member == *static_cast<const M*>(f.default_value.get());
            static const S fresh{};
            return member == *static_cast<const M*>(f.member(static_cast<const void*>(&fresh)));
        };
        return std::move(*this);
    }
    Field omit_if(bool (*pred)(const M&)) && {
        desc_.omit_fn = reinterpret_cast<void (*)()>(pred);
        desc_.omit = [](const FieldDesc& f, const void* m) {
            return reinterpret_cast<bool (*)(const M&)>(f.omit_fn)(*static_cast<const M*>(m));
        };
        return std::move(*this);
    }

    Field flattened() && {
        desc_.flatten = true;
        return std::move(*this);
    }

    FieldDesc&& take() && { return std::move(desc_); }

private:
    FieldDesc desc_;
};

template <class S, class M>
Field<S, M> field(std::string_view key, M S::*mp) {
    return Field<S, M>(key, mp);
}

// A nested record written inline: its fields (with their own omissions) go
// into the enclosing object at this place, as for an output object that adds
// keys of its own around another record's. For output records only: a record
// with a flattened field cannot be read.
template <class S, class M>
Field<S, M> flatten(M S::*mp) {
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(vlx_json_desc(Tag<M>{}))>, RecordDesc>,
                  "only a record can be flattened");
    Field<S, M> f(std::string_view{}, mp);
    return std::move(f).flattened();
}

namespace detail {
RecordDesc make_record(std::string name, std::vector<FieldDesc> fields);
UnionDesc make_union(std::string name, std::string_view tag_key, std::vector<VariantDesc> variants);
}  // namespace detail

template <class S, class... F>
RecordDesc record(std::string name, F&&... fields) {
    static_assert((std::is_same_v<typename std::remove_cvref_t<F>::Record, S> && ...),
                  "every field must belong to the record");
    std::vector<FieldDesc> list;
    list.reserve(sizeof...(F));
    (list.push_back(std::forward<F>(fields).take()), ...);
    return detail::make_record(std::move(name), std::move(list));
}

// One variant of a tagged union: its tag text, its name in messages and its fields.
template <class A>
struct Variant {
    std::string_view tag;
    std::string name;
    std::vector<FieldDesc> fields;
};

// One alternative of an untagged union: a record read and written by its own description.
template <class A>
struct Alternative {};

template <class A>
Alternative<A> alternative() {
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(vlx_json_desc(Tag<A>{}))>, RecordDesc>,
                  "an alternative of an untagged union is a record");
    return {};
}

template <class A, class... F>
Variant<A> variant(std::string_view tag, std::string name, F&&... fields) {
    static_assert((std::is_same_v<typename std::remove_cvref_t<F>::Record, A> && ...),
                  "every field must belong to the variant");
    Variant<A> v{tag, std::move(name), {}};
    (v.fields.push_back(std::forward<F>(fields).take()), ...);
    return v;
}

namespace detail {

template <class U, class V, class A>
void* emplace_alternative(const UnionDesc& d, void* u) {
    V U::*mp;
    std::memcpy(&mp, d.member_ptr, sizeof mp);
    return &(static_cast<U*>(u)->*mp).template emplace<A>();
}

template <class U, class V, class A>
const void* get_alternative(const UnionDesc& d, const void* u) {
    V U::*mp;
    std::memcpy(&mp, d.member_ptr, sizeof mp);
    return std::get_if<A>(&(static_cast<const U*>(u)->*mp));
}

}  // namespace detail

template <class U, class V, class... A>
UnionDesc tagged_union(std::string name, std::string_view tag_key, V U::*mp, Variant<A>... variants) {
    static_assert(sizeof mp <= 16);
    std::vector<VariantDesc> list;
    list.reserve(sizeof...(A));
    (list.push_back(VariantDesc{variants.tag,
                                RecordDesc{std::move(variants.name), {}, {}, std::move(variants.fields)},
                                &detail::emplace_alternative<U, V, A>, &detail::get_alternative<U, V, A>}),
     ...);
    UnionDesc d = detail::make_union(std::move(name), tag_key, std::move(list));
    std::memcpy(d.member_ptr, &mp, sizeof mp);
    return d;
    // clang-format on
}

template <class U, class V, class... A>
UnionDesc untagged_union(std::string name, V U::*mp, Alternative<A>...) {
    static_assert(sizeof mp <= 16);
    std::vector<VariantDesc> list;
    list.reserve(sizeof...(A));
    (list.push_back(VariantDesc{{},
                                RecordDesc{vlx_json_desc(Tag<A>{}).name, {}, {}, {}},
                                &detail::emplace_alternative<U, V, A>,
                                &detail::get_alternative<U, V, A>,
                                []() { return &ops<A>(); }}),
     ...);
    UnionDesc d = detail::make_union(std::move(name), {}, std::move(list));
    std::memcpy(d.member_ptr, &mp, sizeof mp);
    return d;
}

// ---------------------------------------------------------------------------
// Reading and writing. The detail functions hold the engine; the templates below
// only bind a type to it.

namespace detail {
// Every type the program reads JSON into, noted once at start-up by the readers below: what a
// check over the declarations of everything read walks (`read_types`).
bool note_read_type(const TypeOps& (*type)());
template <class T>
struct ReadType {
    static inline const bool noted = note_read_type(&ops<T>);
};

// On failure `error` holds the reader's message; `out` may be partly filled.
bool deserialize(std::string_view text, const TypeOps& type, void* out, std::string& error,
                 Reading reading = Reading::Record);
bool deserialize_as_tree(std::string_view text, const TypeOps& type, void* out, std::string& error, bool& not_json,
                         Reading reading);
// As `deserialize`, for compact text this module wrote (see TextReader::read_own_text); `written`:
// the text a kept list or map wrote of its element (TextReader::read_written_text).
bool deserialize_own_text(std::string_view text, const TypeOps& type, void* out, std::string& error, Reading reading,
                          bool written = false);
bool check_value(std::string_view text, std::string& error);
// The elements of `list`, the text a kept list wrote of its elements ("[e0,e1,...]"), read one
// after another: 1 with the element after `offset` (0: the list's start) read into `out` as
// `deserialize_written_text` reads it and `offset` moved past it, 0 past the last element, -1 with
// `error` for an element T cannot read.
int read_written_element(std::string_view list, std::size_t& offset, const TypeOps& type, void* out,
                         std::string& error);
// `trailing`, when given, receives the trailing-characters error instead of failing.
bool parse_content(std::string_view text, Content& out, std::string& error, std::string* trailing = nullptr);
bool from_tree(const Content& tree, TreeFlavor flavor, const TypeOps& type, void* out, std::string& error,
               Reading reading = Reading::Record);
bool from_json_value(const nlohmann::json& value, const TypeOps& type, void* out, std::string& error,
                     Reading reading = Reading::Record);
bool serialize(const TypeOps& type, const void* in, Layout layout, std::string& out, std::string& error);
bool serialize_to(const TypeOps& type, const void* in, Layout layout, const std::function<bool(std::string_view)>& sink,
                  bool& stopped, std::string& error, bool sorted = false);
bool to_json_value(const TypeOps& type, const void* in, nlohmann::json& out, std::string& error);
bool write_fields(Writer& writer, const TypeOps& type, const void* in, std::string& error);
bool write_value(Writer& writer, const TypeOps& type, const void* in, std::string& error);
CliError read_error(std::string message);
CliError write_error(std::string message);
}  // namespace detail

// Reads one whole JSON text (raw bytes or decoded text) as T. Errors end with
// " at line L column C".
template <class T>
Result<T> deserialize(std::string_view text, Reading reading = Reading::Record) {
    (void)detail::ReadType<T>::noted;
    T value{};
    std::string error;
    if (!detail::deserialize(text, ops<T>(), &value, error, reading)) return detail::read_error(std::move(error));
    return value;
}

// Reads T from one whole JSON text as from_json_value<T> (with the same reading) reads the tree
// parsed from it, without building the tree. A text that is not JSON fails with the reader's
// positioned error and sets `not_json`; a value that does not fit gives the tree's message,
// without position, the last of repeated keys winning. (Of a value with several faults the first in the text is named,
// where the tree names the first in key order.)
template <class T>
Result<T> deserialize_as_tree(std::string_view text, bool& not_json, Reading reading = Reading::Record) {
    (void)detail::ReadType<T>::noted;
    T value{};
    std::string error;
    if (detail::deserialize_as_tree(text, ops<T>(), &value, error, not_json, reading)) return value;
    return detail::read_error(std::move(error));
}

// Reads T from compact text this module wrote of a T (the element of a kept list or map): as
// `deserialize`, values kept as text taken as they stand.
template <class T>
Result<T> deserialize_own_text(std::string_view text, Reading reading = Reading::Record) {
    (void)detail::ReadType<T>::noted;
    T value{};
    std::string error;
    if (!detail::deserialize_own_text(text, ops<T>(), &value, error, reading))
        return detail::read_error(std::move(error));
    return value;
}

// Reads T from the text a kept list or map of T wrote of one of its elements: as
// `deserialize_own_text`, the kept lists inside taken as they stand.
template <class T>
Result<T> deserialize_written_text(std::string_view text) {
    (void)detail::ReadType<T>::noted;
    T value{};
    std::string error;
    if (!detail::deserialize_own_text(text, ops<T>(), &value, error, Reading::Record, true))
        return detail::read_error(std::move(error));
    return value;
}

// Reads T from an already parsed JSON value; errors carry no position.
template <class T>
Result<T> from_json_value(const nlohmann::json& tree, Reading reading = Reading::Record) {
    (void)detail::ReadType<T>::noted;
    T value{};
    std::string error;
    if (!detail::from_json_value(tree, ops<T>(), &value, error, reading)) return detail::read_error(std::move(error));
    return value;
}

// Reads T from a buffered tree (content.h), with the messages of `flavor`.
template <class T>
Result<T> from_content(const Content& tree, TreeFlavor flavor) {
    (void)detail::ReadType<T>::noted;
    T value{};
    std::string error;
    if (!detail::from_tree(tree, flavor, ops<T>(), &value, error)) return detail::read_error(std::move(error));
    return value;
}

// Writes T as JSON text (no final newline). Fails only for a path that is not UTF-8.
template <class T>
Result<std::string> serialize(const T& value, Layout layout = Layout::Compact) {
    std::string out, error;
    if (!detail::serialize(ops<T>(), &value, layout, out, error)) return detail::write_error(std::move(error));
    return out;
}

// Writes T as `serialize` does, handed to `sink` in pieces of about 64 KiB (none empty): the whole
// text is never held. A value that cannot be written fails before anything goes to the sink.
// True when the whole text went to the sink, false when the sink returned false to stop.
template <class T>
Result<bool> serialize_to(const T& value, Layout layout, const std::function<bool(std::string_view)>& sink) {
    std::string error;
    bool stopped = false;
    if (!detail::serialize_to(ops<T>(), &value, layout, sink, stopped, error))
        return detail::write_error(std::move(error));
    return !stopped;
}

// As `serialize_to`, the object keys in byte order at every level (of a repeated key the last), as
// the tree made of the value would print: the kept elements whose text holds records are decoded
// one at a time, so the text is still never held.
template <class T>
Result<bool> serialize_sorted_to(const T& value, Layout layout, const std::function<bool(std::string_view)>& sink) {
    std::string error;
    bool stopped = false;
    if (!detail::serialize_to(ops<T>(), &value, layout, sink, stopped, error, true))
        return detail::write_error(std::move(error));
    return !stopped;
}

// Writes the fields of record T into an object the caller has opened on
// `writer` (and will close), in T's order and with T's omissions: a record
// embedded among the caller's own keys. Fails as `serialize` does.
template <class T>
Status write_fields(Writer& writer, const T& record) {
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(vlx_json_desc(Tag<T>{}))>, RecordDesc>,
                  "write_fields takes a record");
    std::string error;
    if (!detail::write_fields(writer, ops<T>(), &record, error)) return detail::write_error(std::move(error));
    return {};
}

// Writes T as one value onto `writer` (an element of a list the caller has opened, say), its text
// handed to the writer's sink as it is made, so that a long one is never held. A value that cannot
// be written fails as `serialize` does, before any of it is written (a walk that keeps nothing
// goes first).
template <class T>
Status write_into(Writer& writer, const T& value) {
    std::string error;
    if (!detail::write_value(writer, ops<T>(), &value, error)) return detail::write_error(std::move(error));
    return {};
}

// Turns T into a JSON value (objects sorted by key; omitted fields left out).
Result<nlohmann::json> to_json_value_erased(const TypeOps& type, const void* in);
template <class T, class J = nlohmann::json>  // J keeps the header free of the full JSON library
Result<J> to_json_value(const T& value) {
    return to_json_value_erased(ops<T>(), &value);
}

// The types the program reads JSON into (answers, stream lines, files), each once, in no set order.
std::vector<const TypeOps*> read_types();

// Any JSON value from text (objects sorted by key, last repeated key wins).
Result<nlohmann::json> parse_value(std::string_view text);
// Whether the text is one JSON value as parse_value reads it (within the nesting budget), without
// building it; the error is parse_value's.
Status check_value(std::string_view text);
// Writes a JSON value; cannot fail.
std::string write_value(const nlohmann::json& value, Layout layout);

// JSON text written by this module, made safe to show to a person (the verbose trace, a preview):
// each C1 control and DEL, which strings keep as they are, escaped as the C0 controls are
// ("\u009b", "\u007f"), and each ill-formed UTF-8 sequence replaced by U+FFFD. Such characters
// stand only inside strings there, so the text keeps its meaning. Standard output keeps the
// writer's own text.
std::string escape_for_display(std::string_view written);

}  // namespace vlx::json

// Declares (with `;`) or opens the definition (with `{ ... }`) of a description.
#define VLX_JSON_RECORD(Type) const ::vlx::json::RecordDesc& vlx_json_desc(::vlx::json::Tag<Type>)
#define VLX_JSON_VALUE_SET(Type) const ::vlx::json::ValueSetDesc& vlx_json_desc(::vlx::json::Tag<Type>)
#define VLX_JSON_UNION(Type) const ::vlx::json::UnionDesc& vlx_json_desc(::vlx::json::Tag<Type>)
