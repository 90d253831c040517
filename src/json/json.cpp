// The record engine: the descriptions of types, and the tree of a parsed value as buffered content.
// Its readers are json/decode_tree.cpp and json/decode_text.cpp, its writer json/encode.cpp.
#include "json/json.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "json/content.h"
#include "json/raw_value.h"
#include "json/reader.h"

namespace vlx::json {

// The scalar kinds need no callbacks, so those pointers stay null and id_check stays None; a
// string read as an ID gets its own TypeOps from IdOpsOf.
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
    // Counts the fields as they stand now, so it must run after they are in place: three fields on
    // Worker give "struct Worker with 3 elements", a single one "with 1 element".
    expecting = "struct " + display;
    std::size_t n = fields.size();
    expecting_len = expecting + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

// The position found doubles as the enum's numeric value, since set_index casts it straight back;
// -1 means no name matched.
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
    // One flattened field makes the whole record write-only.
    for (const auto& f : d.fields) d.write_only = d.write_only || f.flatten;
    d.set_display(name);
    d.name = std::move(name);
    return d;
}

UnionDesc make_union(std::string name, std::string_view tag_key, std::vector<VariantDesc> variants) {
    UnionDesc d;
    std::vector<std::string_view> tags;
    for (auto& v : variants) {
        // Needs name still intact, so the move into d.name waits until after the loop. Variant
        // Pending of LoginRedeemResponse becomes "struct variant LoginRedeemResponse::Pending".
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
            // A non-negative number goes to U64 even when the tree holds it as signed, so 5 has
            // one form however it was stored, and I64 holds only negatives such as -5.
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
            // The tree's object is sorted with unique keys, so entries come out in key order, not
            // in the order of the text.
            for (const auto& [k, e] : v.items()) c.entries.push_back(ContentEntry{k, content_from_value(e)});
            break;
    }
    return c;
}

namespace {
std::vector<const TypeOps& (*)()>& noted_read_types() {
    // Built on the first call, so notes made while other source files' globals initialise never
    // reach an unconstructed vector.
    static std::vector<const TypeOps& (*)()> types;
    return types;
}
}  // namespace

// Runs as the initialiser of ReadType<T>::noted, hence the returned true. The function is stored
// uncalled; read_types calls it later.
bool detail::note_read_type(const TypeOps& (*type)()) {
    noted_read_types().push_back(type);
    return true;
}

std::vector<const TypeOps*> read_types() {
    std::vector<const TypeOps*> out;
    for (auto type : noted_read_types()) {
        const TypeOps* ops = &type();
        // Comparing addresses is enough, as ops<T>() returns the same object on each call for a
        // type; the first occurrence stays.
        if (std::find(out.begin(), out.end(), ops) == out.end()) out.push_back(ops);
    }
    return out;
}

}  // namespace vlx::json
