// The as-code state store: names, paths, the written form, migration of the
// older layouts, merging and listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/vellix_as_code/state_store.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "json_text.h"
#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx {
using namespace vellix_as_code;
namespace {

namespace fs = std::filesystem;

// Each test works in its own temporary VELLIX_HOME, which must be set before any path is computed
// because the store finds its directory through that variable.
class StateStore : public ::testing::Test {
protected:
    void SetUp() override { env_.set("VELLIX_HOME", home_.path().string()); }
    // Mirrors the layout the store uses, environment then workspace ID, so tests can place files
    // without going through state_file_path.
    fs::path state_dir(std::string_view env, std::string_view ws) const {
        return home_.path() / "vellix-as-code" / std::string(env) / std::string(ws);
    }
    test::ScopedEnv env_;
    test::TempDir home_;
};

TEST_F(StateStore, ChecksNamesAndWorkspaceIds) {
    // The names "." and ".." are harmless as state names because .json is appended to them: ".."
    // turns into the ordinary file name "...json".
    for (std::string name : {"default", "deploy-1.v2_x", ".", ".."}) EXPECT_TRUE(validate_state_name(name)) << name;
    // Letters means ASCII letters only, so the two UTF-8 bytes of the accented one are refused;
    // the empty name is refused too.
    for (std::string name : {"", "a b", "a/b", "caf\xc3\xa9"}) {
        auto refused = validate_state_name(name);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().message(), "Invalid state name '" + name + "'.");
        EXPECT_EQ(refused.error().hint(), "State names may only contain letters, digits, '.', '_', and '-'.");
    }
    auto path = state_file_path(Environment::Prod, "ws1", "..");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, home_.path() / "vellix-as-code/prod/ws1/...json");
    // A workspace ID becomes a directory name with nothing appended, so here "." and ".." would
    // change the path and are refused, along with both kinds of slash.
    for (std::string id : {"", ".", "..", "a/b", "a\\b"}) {
        auto refused = state_file_path(Environment::Dev, id, "default");
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error().message(), "Invalid workspace ID '" + id + "'.");
    }
    // The ID is checked before the configuration directory is consulted.
    env_.set("VELLIX_HOME", (home_.path() / "missing").string());
    EXPECT_EQ(state_file_path(Environment::Dev, "a/b", "x").error().message(), "Invalid workspace ID 'a/b'.");
}

TEST_F(StateStore, LoadsSavesAndMerges) {
    fs::path path = state_dir("prod", "ws1") / "default.json";
    auto none = load_state(path);
    // A missing file is a success holding an empty optional, which lets callers tell a first run
    // from a file that cannot be read.
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    RawState state;
    state.resource_id_to_resource_pointers =
        test::read<PointerMap>(R"({"b":{"type":"page","id":"p1","spaceId":"ws1","z":1}})");
    // The workspace directory does not exist yet, so saving has to create the missing parents.
    ASSERT_TRUE(save_state(path, state));
    // The keys inside a pointer are written sorted, whatever their order on input, and a state
    // without meta gets no meta key. The text ends without a newline.
    EXPECT_EQ(test::read_file(path), R"({
  "resourceIdToResourcePointers": {
    "b": {
      "id": "p1",
      "spaceId": "ws1",
      "type": "page",
      "z": 1
    }
  }
})");
    // Masking with perms::all leaves the nine permission bits, so this demands mode 0600 exactly.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // The merge works on whole pointers: the string given for b replaces the old object instead of
    // being combined with it, and the meta passed in becomes that of the result.
    RawState next = merge_state(state, test::read<PointerMap>(R"({"a":{"type":"space","id":"ws1"},"b":"replaced"})"),
                                StateMeta{"ws1", 1700000000123, std::nullopt,
                                          *json::deserialize<json::RawMap<std::uint64_t>>(R"({"page":2})")});
    EXPECT_EQ(next.resource_id_to_resource_pointers.size(), 2u);
    // find returns a position in the map, and compact with that position gives the text of that
    // one value.
    EXPECT_EQ(next.resource_id_to_resource_pointers.compact(next.resource_id_to_resource_pointers.find("b").value()),
              R"("replaced")");
    ASSERT_TRUE(save_state(path, next));
    // Unlike the pointers, meta keeps its fields in a fixed order instead of sorting them, and the
    // last script, which is not set, is left out.
    EXPECT_EQ(test::read_file(path), R"({
  "resourceIdToResourcePointers": {
    "a": {
      "id": "ws1",
      "type": "space"
    },
    "b": "replaced"
  },
  "meta": {
    "workspaceId": "ws1",
    "lastAppliedAtMs": 1700000000123,
    "createdRecordCounts": {
      "page": 2
    }
  }
})");
    auto loaded = load_state(path);
    ASSERT_TRUE(loaded && loaded->has_value());
    // The first dereference opens the result and the second the optional; equality here shows that
    // writing and reading lose nothing.
    EXPECT_EQ(**loaded, next);

    // A merge that does not mention a pointer keeps it.
    RawState again = merge_state(next, {}, StateMeta{"ws1", 1, std::string("/p"), {}});
    EXPECT_EQ(again.resource_id_to_resource_pointers.size(), 2u);
    EXPECT_EQ(again.meta->last_script, "/p");

    // The merged pointers stand in the order of their IDs, not of the IDs as written escaped
    // ("a\"" before "a#"), the new value where an ID is in both.
    RawState escaped;
    // The bytes after the a are ! 0x21, " 0x22 and # 0x23. Written escaped, the quote would begin
    // with a backslash, 0x5C, and sort behind the #.
    escaped.resource_id_to_resource_pointers = test::read<PointerMap>(R"({"a\"":1,"a#":2,"b":{"k":[3]}})");
    RawState merged = merge_state(escaped, test::read<PointerMap>(R"({"a!":4,"a\"":"new","c":5})"), {});
    EXPECT_EQ(merged.resource_id_to_resource_pointers.compact(), R"({"a!":4,"a\"":"new","a#":2,"b":{"k":[3]},"c":5})");
    // Lookup by the unescaped ID still works after the merge: a! is at 0, a" at 1 and a# at 2.
    EXPECT_EQ(merged.resource_id_to_resource_pointers.find("a#"), 2u);

    // Both top-level fields may be absent, so an empty object loads as a default state.
    test::write_file(path, "{}");
    EXPECT_EQ(load_state(path)->value(), RawState{});
    // Once meta is present it must be complete: without lastAppliedAtMs the whole file is refused
    // as a JSON error.
    test::write_file(path, R"({"meta":{"workspaceId":"ws1"}})");
    auto bad = load_state(path);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Failed to parse state file " + path.string());
    EXPECT_EQ(bad.error().kind(), CliError::Kind::Json);
}

// The first character of expected chooses the check: an opening brace means the migration must
// succeed, anything else is the text of the error.
struct MigrationCase {
    std::string label;
    std::string file;
    std::string expected;  // the migrated pointers as compact JSON, or the message after "...: "
};

// Old files hold up to two legacy maps, one of pointers and one of property IDs, which loading
// folds into the current map. A property ID becomes a collection_property pointer and needs a
// workspace, which the old form did not store, so the later cases check where that workspace is
// taken from.
TEST_F(StateStore, MigratesOlderLayouts) {
    // In a legacy pointer table becomes type, replacing a type already there, and other fields are
    // kept. An ID in the current map hides its legacy entries, so the numbers 7 and 8 raise no
    // error. The duplicate is reported for a although b is written first, and before the empty
    // pointers are examined. For the workspace, meta or the id of a space pointer will do;
    // otherwise the spaceId values must agree, so w1 and w2 together bind nothing, but a w2 on a
    // collection_property is ignored.
    const std::vector<MigrationCase> cases = {
        {"legacy pointer",
         R"({"resourceIdToPointerMappings":{"r1":{"table":"page","id":"p","spaceId":"s","extra":1}}})",
         R"({"r1":{"extra":1,"id":"p","spaceId":"s","type":"page"}})"},
        {"legacy pointer with a type",
         R"({"resourceIdToPointerMappings":{"r1":{"type":"old","table":"page","z":[1],"id":"p","spaceId":"s"}}})",
         R"({"r1":{"id":"p","spaceId":"s","type":"page","z":[1]}})"},
        {"empty table", R"({"resourceIdToPointerMappings":{"r1":{"table":"","id":"p","spaceId":"s"}}})",
         "legacy pointer for resourceId 'r1' has no table type."},
        {"numeric id", R"({"resourceIdToPointerMappings":{"r1":{"table":"page","id":5,"spaceId":"s"}}})",
         "legacy pointer for resourceId 'r1' has no string id."},
        {"no space", R"({"resourceIdToPointerMappings":{"r1":{"table":"page","id":"p"}}})",
         "legacy pointer for resourceId 'r1' has no string spaceId."},
        {"not an object", R"({"resourceIdToPointerMappings":{"r1":[]}})",
         "legacy pointer for resourceId 'r1' is not an object."},
        {"current wins", R"({"resourceIdToResourcePointers":{"r1":"now"},"resourceIdToPointerMappings":{"r1":7},
            "resourceIdToPropertyIdMappings":{"r1":8}})",
         R"({"r1":"now"})"},
        {"duplicate legacy",
         R"({"resourceIdToPointerMappings":{"b":{},"a":{}},"resourceIdToPropertyIdMappings":{"b":"x","a":"y"}})",
         "resourceId 'a' appears in both legacy mapping fields."},
        {"space pointer binds",
         R"({"resourceIdToResourcePointers":{"s":{"type":"space","id":"w9"}},"resourceIdToPropertyIdMappings":{"p":"x"}})",
         R"({"p":{"id":"x","spaceId":"w9","type":"collection_property"},"s":{"id":"w9","type":"space"}})"},
        {"null id passed over",
         R"({"resourceIdToResourcePointers":{"a":{"type":"space","id":null,"spaceId":"w1"},"b":{"type":"space","id":"w3"}},
            "resourceIdToPropertyIdMappings":{"p":"x"}})",
         R"({"a":{"id":null,"spaceId":"w1","type":"space"},"b":{"id":"w3","type":"space"},"p":{"id":"x","spaceId":"w3","type":"collection_property"}})"},
        {"two workspaces",
         R"({"resourceIdToResourcePointers":{"a":{"spaceId":"w1"},"b":{"spaceId":"w2"}},"resourceIdToPropertyIdMappings":{"p":"x"}})",
         "legacy property mappings cannot be migrated because the state has no workspace binding."},
        {"properties do not count",
         R"({"resourceIdToResourcePointers":{"a":{"spaceId":"w1"},"b":{"type":"collection_property","spaceId":"w2"}},
            "resourceIdToPropertyIdMappings":{"p":"x"}})",
         R"({"a":{"spaceId":"w1"},"b":{"spaceId":"w2","type":"collection_property"},"p":{"id":"x","spaceId":"w1","type":"collection_property"}})"},
        {"meta binds",
         R"({"resourceIdToPropertyIdMappings":{"p":"x"},"meta":{"workspaceId":"wm","lastAppliedAtMs":1}})",
         R"({"p":{"id":"x","spaceId":"wm","type":"collection_property"}})"},
        {"number mapping",
         R"({"resourceIdToPropertyIdMappings":{"p":5},"meta":{"workspaceId":"wm","lastAppliedAtMs":1}})",
         "legacy property mapping for resourceId 'p' is not a string."},
    };
    fs::path path = home_.path() / "state.json";
    for (const MigrationCase& c : cases) {
        test::write_file(path, c.file);
        auto loaded = load_state(path);
        if (c.expected.starts_with("{")) {
            // The streamed text is evaluated only if the assertion fails, so error() is not called
            // on a successful result.
            ASSERT_TRUE(loaded) << c.label << ": " << loaded.error().message();
            EXPECT_EQ((*loaded)->resource_id_to_resource_pointers.compact(), c.expected) << c.label;
        } else {
            ASSERT_FALSE(loaded) << c.label;
            EXPECT_EQ(loaded.error().message(), "Failed to migrate state file " + path.string() + ": " + c.expected)
                << c.label;
            // The file is valid JSON and only its content cannot be converted, so the kind is
            // Other rather than Json, and a hint is required.
            EXPECT_EQ(loaded.error().kind(), CliError::Kind::Other);
            EXPECT_TRUE(loaded.error().hint().has_value());
        }
    }
}

// One unreadable file must not fail the listing or hide the other states, so such files are passed
// over.
TEST_F(StateStore, ListsReadableStatesOnly) {
    // Nothing has been saved yet, so the environment's directory is missing; that gives an empty
    // list, not an error.
    auto empty = list_states(Environment::Prod);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // Only a.json here and b.json under ws2 may be listed. The extension is matched by case, so
    // b.JSON is left out; corrupt.json and nolast.json fail to load; stray.json lies in no
    // workspace directory; and the last file belongs to another environment.
    test::write_file(state_dir("prod", "ws1") / "a.json", R"({"meta":{"workspaceId":"ws1","lastAppliedAtMs":5}})");
    test::write_file(state_dir("prod", "ws1") / "b.JSON", "{}");
    test::write_file(state_dir("prod", "ws1") / "c.txt", "{}");
    test::write_file(state_dir("prod", "ws1") / "corrupt.json", "{");
    test::write_file(state_dir("prod", "ws1") / "nolast.json", R"({"meta":{"workspaceId":"ws1"}})");
    test::write_file(state_dir("prod", "ws2") / "b.json", "{}");
    test::write_file(home_.path() / "vellix-as-code/prod/stray.json", "{}");
    test::write_file(state_dir("dev", "ws1") / "other-env.json", "{}");
    auto listed = list_states(Environment::Prod);
    ASSERT_TRUE(listed);
    std::vector<std::string> seen;
    // The workspace ID has to come from the directory, since the state under ws2 has no meta to
    // take it from.
    for (const StateEntry& e : *listed) seen.push_back(e.workspace_id + "/" + e.name);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"ws1/a", "ws2/b"}));
}

}  // namespace
}  // namespace vlx
