// What the program reads JSON into holds no tree and no decoded list or map that grows with what it
// reads: each answer, stream line and file is read into records whose free values are kept as text
// (json::RawValue) and whose lists and maps are kept as text and decoded one element at a time
// (json::RawList, json::RawMap). The check walks the declaration of every type the program's readers
// are instantiated for (json::read_types: this test is linked with the whole of the program's code),
// nested records, union variants and list elements included, and fails for a member typed as a tree
// (nlohmann::json), a std::vector or a std::map unless the list below names it with the reason
// it is bounded. A new member of such a type fails until it is kept as text or listed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "json/json.h"

namespace vlx::json {
namespace {

// A member of a read type that holds a decoded structure, named "<Record>.<key>" ("<Union>::<Variant>.<key>"
// for a variant's member, "[]" after a list element, "{}" after a map value); what a reader reads
// whole is named "read whole: <type>".
struct Finding {
    std::string member;
    std::string what;
};

std::string describe(const TypeOps& type) {
    switch (type.kind) {
        case TypeKind::String: return "string";
        case TypeKind::Bool: return "boolean";
        case TypeKind::Path: return "path";
        case TypeKind::Any: return "tree";
        case TypeKind::Raw: return "kept value";
        case TypeKind::Optional: return describe(*type.inner()) + "?";
        case TypeKind::List: return "list of " + describe(*type.inner());
        case TypeKind::Map: return "map of " + describe(*type.inner());
        case TypeKind::RawList: return "kept list of " + describe(*type.inner());
        case TypeKind::RawMap: return "kept map of " + describe(*type.inner());
        case TypeKind::Record: return static_cast<const RecordDesc*>(type.desc())->name;
        case TypeKind::Union: return static_cast<const UnionDesc*>(type.desc())->name;
        case TypeKind::ValueSet: return "value set";
        default: return "number";
    }
}

class Walk {
public:
    void type(const TypeOps& t, const std::string& member) {
        switch (t.kind) {
            case TypeKind::Any: found(member, "a tree"); return;
            case TypeKind::List:
                found(member, "a decoded list");
                type(*t.inner(), member + "[]");
                return;
            case TypeKind::Map:
                found(member, "a decoded map");
                type(*t.inner(), member + "{}");
                return;
            case TypeKind::Optional: type(*t.inner(), member); return;
            case TypeKind::RawList: type(*t.inner(), member + "[]"); return;
            case TypeKind::RawMap: type(*t.inner(), member + "{}"); return;
            case TypeKind::Record: {
                const auto& d = *static_cast<const RecordDesc*>(t.desc());
                if (seen_.insert(&d).second) fields(d, d.name);
                return;
            }
            case TypeKind::Union: {
                const auto& d = *static_cast<const UnionDesc*>(t.desc());
                if (!seen_.insert(&d).second) return;
                for (const VariantDesc& v : d.variants) {
                    if (v.type) type(*v.type(), member);
                    else fields(v.record, d.name + "::" + v.record.name);
                }
                return;
            }
            default: return;
        }
    }

    const std::vector<Finding>& findings() const { return findings_; }

private:
    void fields(const RecordDesc& record, const std::string& name) {
        for (const FieldDesc& f : record.fields) type(*f.type, name + "." + std::string(f.key));
    }
    void found(const std::string& member, const char* what) { findings_.push_back({member, what}); }

    std::set<const void*> seen_;
    std::vector<Finding> findings_;
};

// The members that hold a decoded structure, each bounded for the reason given.
const std::map<std::string, std::string>& bounded_members() {
    static const std::map<std::string, std::string> all = {
        // The program's own files, changed and written back whole.
        {"GlobalConfig.defaultWorkspaceIds", "config.json: one workspace ID for each of the four environments"},
        {"GlobalConfig.experiments", "config.json: the names of the experiments the user enabled"},
        {"WorkspacesCache.environments", "the workspaces file: an entry per workspace signed in to, four environments"},
        {"WorkspacesCache.environments{}", "the workspaces file: an entry per workspace signed in to"},
        {"read whole: map of string", "the token file: a token per workspace signed in to"},
        {"read whole: list of string",
         "completion and Kelt caches of names this program wrote, cut to their limits when written"},
        {"read whole: list of TableSummary", "the Kelt completion cache of table names this program wrote"},
        {"read whole: list of CachedCatalogItem",
         "the Kelt catalog cache this program wrote, sorted and searched whole for completion"},
        // What the user gives on the command line or in files of the project.
        {"PowershellCompletionPayload.args", "the words of the command line being completed"},
        {"DataSourceBinding.property_ids_by_key", "the user's --bindings text, sent on as a tree"},
        {"read whole: list of DataSourceBinding", "the user's --bindings text, checked whole before it is sent"},
        {"DesiredSchema.columns", "the user's table declaration file, sent whole as the tool's input"},
        {"DesiredSchema.uniqueConstraints", "the user's table declaration file, sent whole as the tool's input"},
        {"DesiredUniqueConstraint.columns", "the user's table declaration file, sent whole as the tool's input"},
        {"read whole: tree", "the app's own package.json, read for one member of it"},
        // One value of an answer at a time, already held as its text.
        {"read whole: list of RichTextElement", "one property's rich text, a tree the caller already holds"},
    };
    return all;
}

TEST(ReadMembers, EveryMemberOfWhatIsReadIsKeptAsTextOrListedAsBounded) {
    const std::vector<const TypeOps*> types = read_types();
    ASSERT_GT(types.size(), 50u) << "the readers noted too few types: is the program's code linked whole?";
    Walk walk;
    for (const TypeOps* t : types) {
        const bool record_like = t->kind == TypeKind::Record || t->kind == TypeKind::Union;
        walk.type(*t, record_like ? describe(*t) : "read whole: " + describe(*t));
    }
    std::set<std::string> met;
    for (const Finding& f : walk.findings()) {
        met.insert(f.member);
        EXPECT_TRUE(bounded_members().contains(f.member))
            << f.member << " holds " << f.what << ": keep it as text (json::RawValue, json::RawList, json::RawMap) "
            << "or list it in bounded_members() with the reason it is bounded";
    }
    for (const auto& [member, reason] : bounded_members())
        EXPECT_TRUE(met.contains(member)) << member << " is listed but holds no decoded structure any more";
}

}  // namespace
}  // namespace vlx::json
