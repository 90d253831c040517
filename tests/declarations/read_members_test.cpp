#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "json/json.h"

namespace vlx::json {
namespace {

struct Finding {
    std::string member;
    std::string what;
};

void walk(const TypeOps& type, const std::string& member, std::set<const void*>& seen, std::vector<Finding>& out);

void walk_fields(const RecordDesc& record, const std::string& name, std::set<const void*>& seen,
                 std::vector<Finding>& out) {
    for (const FieldDesc& f : record.fields) walk(*f.type, name + "." + std::string(f.key), seen, out);
}

void walk(const TypeOps& type, const std::string& member, std::set<const void*>& seen, std::vector<Finding>& out) {
    switch (type.kind) {
        case TypeKind::Any: out.push_back({member, "a tree"}); return;
        case TypeKind::List:
            out.push_back({member, "a decoded list"});
            walk(*type.inner(), member + "[]", seen, out);
            return;
        case TypeKind::Map:
            out.push_back({member, "a decoded map"});
            walk(*type.inner(), member + "{}", seen, out);
            return;
        case TypeKind::Optional: walk(*type.inner(), member, seen, out); return;
        case TypeKind::RawList: walk(*type.inner(), member + "[]", seen, out); return;
        case TypeKind::Record: {
            const auto& d = *static_cast<const RecordDesc*>(type.desc());
            if (!seen.insert(&d).second) return;
            walk_fields(d, d.name, seen, out);
            return;
        }
        case TypeKind::Union: {
            const auto& d = *static_cast<const UnionDesc*>(type.desc());
            if (!seen.insert(&d).second) return;
            for (const VariantDesc& v : d.variants) {
                if (v.type) walk(*v.type(), member, seen, out);
                else walk_fields(v.record, d.name + "::" + v.record.name, seen, out);
            }
            return;
        }
        default: return;
    }
}

TEST(ReadMembers, Listing) {
    std::set<const void*> seen;
    std::vector<Finding> out;
    for (const TypeOps* t : read_types()) walk(*t, "(top)", seen, out);
    for (const Finding& f : out) std::printf("%s: %s\n", f.member.c_str(), f.what.c_str());
    std::printf("%zu types, %zu findings\n", read_types().size(), out.size());
}

}  // namespace
}  // namespace vlx::json
