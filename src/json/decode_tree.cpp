// Reading described types from buffered content and parsed values (no positions).
#include <span>

#include <nlohmann/json.hpp>

#include "json/content.h"
#include "json/engine.h"
#include "json/json.h"
#include "json/raw_value.h"

namespace vlx::json::detail {

namespace {

// Fills the memory of a described type from a Content tree. from_tree sets up one reader, read
// chooses a way by the kind of the type, and records, unions, lists and maps come back to read for
// what they hold. A failure leaves its message in error and returns false up the chain of calls,
// unless a later value of the same map key can still replace the failed one; what was already
// written to out stays there. Untagged alternatives and the bodies of tagged unions get a second
// reader with its own error. Answer readings run under last-wins rules for repeated keys.
struct TreeReader {
    TreeFlavor flavor;
    std::string error;
    Reading reading = Reading::Record;
    // Of repeated keys the last counts (see `last_wins`); otherwise a repeated field fails.
    bool last_wins = false;

    // Returns false whatever the message, so that a caller can record the reason and leave in one
    // return statement.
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

    // Any kind other than U64 and I64 is taken as F64, so callers first make sure that the content
    // is a number.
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

// Under last-wins rules, the entry that holds the last value of each field of `d`, when a field
// repeats among `entries` (keys equal to `skip` left out); empty when none repeats.
std::vector<std::size_t> last_entries(const std::vector<ContentEntry>& entries, const RecordDesc& d,
                                      std::string_view skip) {
    // A field's own key and its aliases give the same index, so an object that uses both repeats
    // that field. Unknown keys and the skipped key give -1.
    auto field_at = [&](std::size_t i) {
        return skip.empty() || entries[i].key != skip ? find_field(d, entries[i].key, 0) : -1;
    };
    // The first pass stops at the first repeat it meets; objects without one, the usual case,
    // never build the index table.
    SeenSet seen(d.fields.size());
    bool repeats = false;
    for (std::size_t i = 0; i < entries.size() && !repeats; ++i) {
        int idx = field_at(i);
        if (idx < 0) continue;
        repeats = seen.test(static_cast<std::size_t>(idx));
        seen.set(static_cast<std::size_t>(idx));
    }
    if (!repeats) return {};
    // The entry count stands for a field that does not occur. With fields a, b, c and entries a,
    // b, a the result is 2, 1, 3.
    std::vector<std::size_t> last(d.fields.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (int idx = field_at(i); idx >= 0) last[static_cast<std::size_t>(idx)] = i;
    return last;
}

// Declared ahead because read needs it for free-form and kept values.
nlohmann::json content_to_value(const Content& c);

bool TreeReader::read(const Content& c, const TypeOps& t, void* out) {
    using K = Content::Kind;
    switch (t.kind) {
        case TypeKind::String:
            if (c.kind != K::String) return invalid_type(c, "a string");
            // The check comes before the assignment, so a refused ID is not stored.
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
            // A number of kind F64 passes this test but is refused by store_int, even when it is
            // whole. For a U8, 300 is above the limit of 255 and fails as an invalid value, while
            // 3.0 held as F64 fails as an invalid type.
            if (!is_number(c)) return invalid_type(c, int_name(t.kind));
            std::string m;
            return store_int(number(c), t.kind, out, m) || fail(std::move(m));
        }
        case TypeKind::F64:
            // Integers are accepted too and converted; those beyond 2^53 can lose their low
            // digits.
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
            // One element is reused for the whole list: fresh makes it on the first call and
            // renews it on later ones, so nothing of the previous item shows in the next.
            ElementSlot slot(t);
            for (const auto& item : c.items) {
                // The item is read even when its sent form is what gets kept, because this is what
                // checks it against the element type.
                if (!read(item, *t.inner(), slot.fresh())) return false;
                // Kept from the content and not from the element just read, so members the element
                // type does not know stay in the text.
                if (t.keep_sent) list.add(RawValue(content_to_value(item)).compact());
                else if (!slot.keep(list, error)) return false;
            }
            list.close();
            return true;
        }
        case TypeKind::Optional:
            // Null is settled here and never reaches the inner type; any other value is read into
            // a newly emplaced one.
            if (c.kind == K::Null) {
                t.reset(out);
                return true;
            }
            return read(c, *t.inner(), t.emplace(out));
        case TypeKind::List: {
            if (c.kind != K::Array) return invalid_type(c, "a sequence");
            // Earlier contents go first, since the loop below only pushes.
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
            // Values are read in order until one fails; only then is the index of last values
            // built, so a map without failures pays nothing for it. With entries k: bad, k: good,
            // the first fails, last holds k at 1, the error is cleared and the second is read.
            for (std::size_t i = 0; i < c.entries.size(); ++i) {
                const auto& [k, v] = c.entries[i];
                // The index was built from all entries, so the lookup finds the key. Values that a
                // later one replaces are passed over from here on.
                if (last && last->find(k)->second != i) continue;
                if (read(v, e, t.put(out, std::string(k)))) continue;
                // Once last exists, the line above lets through only the final value of a key, so
                // a failure here cannot be made good by a later entry.
                if (!last_wins || last) return false;
                last.emplace();
                for (std::size_t j = 0; j < c.entries.size(); ++j) (*last)[c.entries[j].key] = j;
                // The failed value is itself the last of its key, so its error stands.
                if ((*last)[k] == i) return false;
                error.clear();
            }
            return true;
        }
        case TypeKind::RawMap: {
            // As a Map reads, each value kept as its text under its key.
            if (c.kind != K::Object) return invalid_type(c, "a map");
            auto& map = *static_cast<RawMapBase*>(out);
            map.clear();
            ElementSlot slot(t);
            std::optional<KeyOffsets> last;
            for (std::size_t i = 0; i < c.entries.size(); ++i) {
                const auto& [k, v] = c.entries[i];
                if (last && last->find(k)->second != i) continue;
                // The entry has to be open before keep runs, because keep writes into the value
                // text of the entry last opened.
                map.open_entry(k);
                if (read(v, *t.inner(), slot.fresh())) {
                    // A failing keep drops the entry itself; only a failed read has to drop it
                    // here.
                    if (!slot.keep(map, error)) return false;
                    continue;
                }
                map.drop_entry();
                if (!last_wins || last) return false;
                last.emplace();
                for (std::size_t j = 0; j < c.entries.size(); ++j) (*last)[c.entries[j].key] = j;
                if ((*last)[k] == i) return false;
                error.clear();
            }
            map.close();
            return true;
        }
        case TypeKind::Record: return read_record(c, record_of(t), out);
        case TypeKind::ValueSet: return read_value_set(c, t, out);
        case TypeKind::Union: return read_union(c, union_of(t), out);
    }
    return false;
}

bool TreeReader::read_record(const Content& c, const RecordDesc& d, void* obj) {
    // Refused before the shape of the content is looked at, so even an empty object fails.
    if (d.write_only) return fail(write_only_message(d));
    if (c.kind == Content::Kind::Object) return read_record_entries(c.entries, d, obj);
    // Tested before the array form: in an answer an array is not read by position but leaves every
    // field absent, like any other value that is not an object. A required field then fails as
    // missing.
    if (reading == Reading::Answer) {
        std::string missing;
        return read_all_absent(d, obj, missing) || fail(std::move(missing));
    }
    if (c.kind == Content::Kind::Array) return read_record_items(c.items, d, obj);
    return invalid_type(c, d.expecting);
}

// Reads the entries in their order, then gives the fields that did not occur their absent value.
// Entries whose key equals skip are passed over before the lookup, so they count neither as
// unknown nor as repeated.
bool TreeReader::read_record_entries(const std::vector<ContentEntry>& entries, const RecordDesc& d, void* obj,
                                     std::string_view skip) {
    SeenSet seen(d.fields.size());
    // Of a repeated field only the last value is read; the others are not looked at.
    const std::vector<std::size_t> last = last_wins ? last_entries(entries, d, skip) : std::vector<std::size_t>{};
    // Points just past the field last found, so entries in declaration order match on the first
    // comparison.
    std::size_t hint = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [key, value] = entries[i];
        if (!skip.empty() && key == skip) continue;
        int idx = find_field(d, key, hint);
        if (idx < 0) {
            // Without deny_unknown an unknown member is ignored and its value is not examined.
            if (d.deny_unknown) return fail(unknown_field_message(d, key));
            continue;
        }
        const FieldDesc& f = d.fields[static_cast<std::size_t>(idx)];
        if (!last.empty() && last[static_cast<std::size_t>(idx)] != i) continue;
        // Under last-wins rules the line above lets each field through once, so this catches
        // repeats in the other readings, among them a key followed by its alias.
        if (seen.test(static_cast<std::size_t>(idx)) && !repeat_key(f, obj, last_wins ? Reading::Answer : reading))
            return fail("duplicate field `" + std::string(f.key) + "`");
        // Marked before the value is read, so a lenient field that is made absent below still
        // counts as seen and is not treated as missing at the end.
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

// Item i belongs to field i in declaration order, so reordering the fields of a description
// changes what an array means.
bool TreeReader::read_record_items(std::span<const Content> items, const RecordDesc& d, void* obj) {
    std::size_t n = d.fields.size();
    std::size_t present = std::min(items.size(), n);
    for (std::size_t i = 0; i < present; ++i) {
        const FieldDesc& f = d.fields[i];
        if (absent_if_unfit(f, items[i].kind, obj, reading)) continue;
        if (!read(items[i], *f.type, f.member(obj))) return false;
    }
    for (std::size_t i = present; i < n; ++i) {
        // Stricter than the object form: a field that is merely Optional may be left out of an
        // object but not off the end of an array. With three fields and two items, i is 2, and
        // unless the third field is defaulted the message says invalid length 2.
        if (!is_defaulted(d.fields[i].presence))
            return fail("invalid length " + std::to_string(i) + ", expected " + d.expecting_len);
        apply_absent(d.fields[i], obj);
    }
    // Checked last, so an unfit item among the known fields is reported before the surplus.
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
            // Compared as unsigned before the cast to int, so a huge number cannot wrap into
            // range. With three names 2 is accepted and 3 refused.
            if (c.u64 >= d.names.size())
                return fail("invalid value: integer `" + std::to_string(c.u64) + "`, expected variant index 0 <= i < " +
                            std::to_string(d.names.size()));
            t.set_index(out, static_cast<int>(c.u64));
            return true;
        }
        // Objects go on to the map form below, which both flavors share; everything else ends
        // here.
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
        // When the single key was repeated, the last entry holds the value that counts.
        const Content& v = c.entries.back().value;
        // Members carry no data, so null is the one value allowed beside the name.
        if (v.kind != Content::Kind::Null) return invalid_type(v, "unit");
        return true;
    }
    return invalid_type(c, "string or map");
}

// A variant's body: the union's object, its tag passed over, or the elements after the tag.
bool TreeReader::read_variant(const VariantDesc& v, const UnionDesc& u, const Content& body, void* out) {
    // The alternative is made before its fields are read, so a failure leaves the union holding
    // this variant partly filled.
    void* alt = v.emplace(u, out);
    const RecordDesc& r = v.record;
    std::span<const Content> items(body.items);
    // The first item is the tag, already read by read_union. The guard is needed because taking a
    // subspan from 1 of an empty span is undefined.
    if (!items.empty()) items = items.subspan(1);
    // A variant without fields accepts an object with any further members, but an array may hold
    // nothing after the tag: the tag and one more item give invalid length 1.
    if (r.fields.empty()) {
        if (body.kind == Content::Kind::Array && !items.empty())
            return fail("invalid length " + std::to_string(items.size()) + ", expected 0 elements in sequence");
        return true;
    }
    if (body.kind == Content::Kind::Array) return read_record_items(items, r, alt);
    // The tag key is passed as skip; otherwise a variant that denies unknown fields would refuse
    // its own tag.
    return read_record_entries(body.entries, r, alt, u.tag_key);
}

// Tries each alternative in turn on a value read as a parsed JSON value would
// be; the reasons of the alternatives that failed are dropped.
bool TreeReader::read_untagged(const Content& c, const UnionDesc& u, void* out) {
    for (const auto& v : u.variants) {
        // A new reader for each attempt keeps the reasons of failed alternatives out of this
        // reader's error.
        TreeReader alternative{TreeFlavor::Value, {}, reading, last_wins};
        // The first alternative that reads wins, so a permissive type placed early hides the later
        // ones.
        if (alternative.read(c, *v.type(), v.emplace(u, out))) return true;
    }
    return fail(untagged_mismatch(u));
}

bool TreeReader::read_union(const Content& c, const UnionDesc& u, void* out) {
    if (u.tag_key.empty()) return read_untagged(c, u, out);
    // Sets variant only when the tag is known, and leaves it as it was on failure.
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
    // Stays -1 until a tag is accepted, which serves both the missing and the duplicate test.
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
            // Comes before the second tag is read, so a repeated tag is reported as a duplicate
            // even when its value is unknown.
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
    // The body is read as Buffered whatever the flavor of this reader, so value sets inside it may
    // be given by position and a null there is reported as a unit value.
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
            // Assigning through the key makes the last value of a repeated key replace the earlier
            // ones.
            for (const auto& [k, v] : c.entries) o[k] = content_to_value(v);
            return o;
        }
    }
    return nullptr;
}

}  // namespace

bool from_tree(const Content& tree, TreeFlavor flavor, const TypeOps& type, void* out, std::string& error,
               Reading reading) {
    // Last-wins is tied to the Answer reading here, and the nested readers copy both settings
    // together.
    TreeReader t{flavor, {}, reading, reading == Reading::Answer};
    if (t.read(tree, type, out)) return true;
    // The caller's error is touched only on failure.
    error = std::move(t.error);
    return false;
}

// An object of a parsed value holds each key once, so the rules for repeated keys have nothing to
// decide on this way in.
bool from_json_value(const nlohmann::json& value, const TypeOps& type, void* out, std::string& error, Reading reading) {
    return from_tree(content_from_value(value), TreeFlavor::Value, type, out, error, reading);
}

}  // namespace vlx::json::detail
