// Writing described types as JSON text.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/engine.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "json/reader.h"
#include "json/writer.h"
#include "util/utf8.h"

namespace vlx::json {

// Turns values into JSON text by walking them and giving a Writer one token at a time. The
// described types go through write_any, which switches on the kind and recurses, while a WriteCtx
// carries the writer, the error and the choice of order down the walk. Lists and maps kept as text
// are copied as they stand, or decoded and written again when their numbers or key order require
// it. Some entry points walk the value once beforehand to find failures; the others write directly
// and can leave partial text behind when they fail.
std::string write_value(const nlohmann::json& value, Layout layout) {
    std::string out;
    Writer w(layout, out);
    w.value(value);
    return out;
}

namespace detail {

namespace {

// Shared by reference through one whole walk, so a flag set deep inside is seen by the entry point
// that started it.
struct WriteCtx {
    Writer& w;
    std::string& error;
    // Writing the text a kept list keeps of its element: lists of f64 as their kept text.
    bool keeping = false;
    // Whether such a list with numbers as they came was written.
    bool numbers_as_came = false;
    // Object keys in byte order at every level, as the tree made of the value holds them.
    bool sorted = false;
};

// Declared ahead because the record helpers and write_any call each other.
bool write_any(WriteCtx& ctx, const TypeOps& t, const void* in);

// A member to write: its key and value, for the writes in key order.
struct Member {
    // Views and pointers into the description and the value; both must outlive the list of
    // members.
    std::string_view key;
    const TypeOps* type;
    const void* value;
};

// Fields of flattened records go into the same list, so their keys are later sorted among those of
// the outer record and not as a block.
void collect_fields(const RecordDesc& d, const void* obj, std::vector<Member>& members) {
    for (const auto& f : d.fields) {
        const void* m = f.member(obj);
        if (f.omit && f.omit(f, m)) continue;
        if (f.flatten) {
            collect_fields(record_of(*f.type), m, members);
            continue;
        }
        members.push_back({f.key, f.type, m});
    }
}

// The members in byte order of their keys; of a repeated key the last, as a tree keeps it.
bool write_members_sorted(WriteCtx& ctx, std::vector<Member>& members) {
    // The sort must be stable: equal keys keep the order in which they were collected, and the
    // loop relies on this to find the last one.
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Keys b, a, b sort to a, b, b; the first b is skipped because its neighbour has the same
        // key, and the second is written.
        if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
        ctx.w.key(members[i].key);
        if (!write_any(ctx, *members[i].type, members[i].value)) return false;
    }
    return true;
}

// Whether the kept text of a value of this type already has its keys in byte order: it holds no
// record or union written in declaration order.
bool kept_sorted(const TypeOps& t) {
    // Containers answer false without a look at what they hold. For a list of strings this costs a
    // decode that changes nothing, but never gives a wrong order.
    switch (t.kind) {
        case TypeKind::Record:
        case TypeKind::Union:
        case TypeKind::List:
        case TypeKind::Map:
        case TypeKind::Optional:
        case TypeKind::RawList:
        case TypeKind::RawMap: return false;
        default: return true;
    }
}

// A kept element written as its decoded value is (in the order of `ctx`).
bool write_decoded(WriteCtx& ctx, const TypeOps& list_type, std::string_view text) {
    // Takes the type of the list or map, not of the element, and owns the element, which is
    // destroyed on return.
    ElementSlot element(list_type);
    void* value = element.fresh();
    return deserialize_own_text(text, *list_type.inner(), value, ctx.error, Reading::Record, true) &&
           write_any(ctx, *list_type.inner(), value);
}

// Writes members only; the caller opens and closes the object. This is what lets a flattened
// record share its parent's object and a union put its tag first.
bool write_record_fields(WriteCtx& ctx, const RecordDesc& d, const void* obj) {
    // All members have to be gathered before the first is written, since a flattened key may sort
    // ahead of one declared earlier.
    if (ctx.sorted) {
        std::vector<Member> members;
        collect_fields(d, obj, members);
        return write_members_sorted(ctx, members);
    }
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
            // A path can hold any bytes, whereas JSON text has to be valid UTF-8, so such a path
            // fails instead of being altered.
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
        case TypeKind::RawList: {
            const auto& list = *static_cast<const RawListBase*>(in);
            const TypeOps& e = *t.inner();
            // An empty list has no numbers to convert and can be copied like any other kept text.
            const bool numbers = e.kind == TypeKind::F64 && !list.empty();
            const bool resort = ctx.sorted && !t.keep_sent && !kept_sorted(e) && !list.empty();
            // While keeping, the text is copied whatever it holds, and only the flag is raised.
            // ElementSlot::keep passes that flag to the outer list, so a later ordinary write of
            // that list takes the decoding way below and its numbers come out as f64.
            if (ctx.keeping || (!numbers && !list.numbers_as_came() && !resort)) {
                ctx.numbers_as_came |= numbers || list.numbers_as_came();
                w.compact_value(list.compact());
                return true;
            }
            w.begin_array();
            if (numbers) {
                // Kept as they came: each written as the f64 it reads as.
                list.each_compact([&w](std::string_view number) { w.f64(kept_f64(number)); });
            } else {
                // Its elements hold numbers as they came, or keys in declaration order: each
                // decoded and written.
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (!write_decoded(ctx, t, list.compact(i))) return false;
            }
            w.end_array();
            return true;
        }
        case TypeKind::RawMap: {
            const auto& map = *static_cast<const RawMapBase*>(in);
            // No test for numbers as they came is needed: map values are kept through
            // serialize_any, which has already written lists of f64 as f64.
            if (!ctx.sorted || kept_sorted(*t.inner()) || map.empty()) {
                w.compact_value(map.compact());
                return true;
            }
            // Its values hold keys in declaration order: each decoded and written, under its key.
            w.begin_object();
            for (std::size_t i = 0; i < map.size(); ++i) {
                w.key(map.key(i));
                if (!write_decoded(ctx, t, map.compact(i))) return false;
            }
            w.end_object();
            return true;
        }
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
            // The visitor takes a plain function and a pointer, so what the callback needs travels
            // in this struct.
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
                    // The callback returns nothing and cannot end the visit, so after a failure
                    // the remaining entries are passed over and the first error stays.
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
            // Checked before the names are indexed, since the member may hold a value that matches
            // none of them.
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
                // An untagged alternative is written bare, so a reader has to recognize it by its
                // shape.
                if (u.tag_key.empty()) return write_any(ctx, *v.type(), alt);
                if (ctx.sorted) {
                    static const TypeOps& tag_type = ops<std::string>();
                    // A named string is needed because write_any reads a std::string through the
                    // pointer; it must live until the members are written.
                    const std::string tag(v.tag);
                    // The tag takes part in the sort: with tag key type and a field id, id is
                    // written first. Being collected first, it gives way to a field with the same
                    // key.
                    std::vector<Member> members{{u.tag_key, &tag_type, &tag}};
                    collect_fields(v.record, alt, members);
                    w.begin_object();
                    if (!write_members_sorted(ctx, members)) return false;
                    w.end_object();
                    return true;
                }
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

// Writes the value onto `w` after a walk that keeps nothing, so that a value that cannot be
// written fails before any of it is handed on (compact, so that the text it holds as text costs
// nothing).
bool write_checked(Writer& w, const TypeOps& type, const void* in, std::string& error, bool sorted) {
    {
        std::string piece;
        const PieceSink discard = [](std::string_view) { return true; };
        // Its pieces go to a sink that accepts and drops them, so the caller's writer is not
        // touched during the check.
        Writer check(Layout::Compact, piece, &discard);
        WriteCtx ctx{check, error};
        if (!write_any(ctx, type, in)) return false;
    }
    // The second walk must see the same value as the first. Its result is still returned, because
    // a sorted walk decodes kept text that the check merely copied.
    WriteCtx ctx{w, error};
    ctx.sorted = sorted;
    return write_any(ctx, type, in);
}

}  // namespace

// Writes without a check beforehand; ElementSlot, which calls this for map values, drops the
// opened entry when it fails.
bool serialize_any(const TypeOps& type, const void* in, std::string& out, std::string& error) {
    Writer w(Layout::Compact, out);
    WriteCtx ctx{w, error};
    return write_any(ctx, type, in);
}

bool serialize_kept(const TypeOps& type, const void* in, std::string& out, std::string& error, bool& numbers_as_came) {
    Writer w(Layout::Compact, out);
    // The third member turns on keeping.
    WriteCtx ctx{w, error, true};
    const bool written = write_any(ctx, type, in);
    // Handed back even when the write failed, so the flag means something only together with a
    // true result.
    numbers_as_came = ctx.numbers_as_came;
    return written;
}

bool serialize(const TypeOps& type, const void* in, Layout layout, std::string& out, std::string& error) {
    out.reserve(128);
    Writer w(layout, out);
    WriteCtx ctx{w, error};
    return write_any(ctx, type, in);
}

// Returns false when the value cannot be written. A sink that ends the output is not such a
// failure: the result is then true with stopped set, and stopped is left alone when the value
// fails.
bool serialize_to(const TypeOps& type, const void* in, Layout layout, const std::function<bool(std::string_view)>& sink,
                  bool& stopped, std::string& error, bool sorted) {
    std::string piece;
    piece.reserve(Writer::kPiece + 1024);
    Writer w(layout, piece, &sink);
    if (!write_checked(w, type, in, error, sorted)) return false;
    stopped = !w.finish();
    return true;
}

// The type must be a record, as its description is cast without a test, and the caller must have
// opened the object. There is no check beforehand, so members written before a failure remain in
// the writer.
bool write_fields(Writer& writer, const TypeOps& type, const void* in, std::string& error) {
    WriteCtx ctx{writer, error};
    return write_record_fields(ctx, record_of(type), in);
}

// Unlike write_fields this runs the check first, so a value that fails there adds nothing to the
// caller's writer.
bool write_value(Writer& writer, const TypeOps& type, const void* in, std::string& error) {
    return write_checked(writer, type, in, error, false);
}

// Goes through the text form, so the tree holds what a reader of the JSON would see: omitted
// fields are missing and flattened ones stand in their parent.
bool to_json_value(const TypeOps& type, const void* in, nlohmann::json& out, std::string& error) {
    std::string text;
    if (!serialize(type, in, Layout::Compact, text, error)) return false;
    // Reads from text, which therefore has to stay unchanged until parsing is done.
    TextReader r(text);
    if (!r.parse_any(out)) {
        error = r.take_error();
        return false;
    }
    return true;
}

}  // namespace detail

}  // namespace vlx::json
