// Values kept as text: a RawValue gives the text the parsed tree gives, in both layouts, and a
// RawList reads each element as its type and keeps it as text; the tree reading of an answer
// without the tree (deserialize_as_tree, check_value).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/kept_strings.h"
#include "json/raw_value.h"

namespace vlx::json {

struct RawHolder {
    RawValue value;
    std::optional<RawValue> maybe;
    RawList<std::vector<RawValue>> rows;
    bool operator==(const RawHolder&) const = default;
};
VLX_JSON_RECORD(RawHolder);

// Record descriptors keep one field per line.
// clang-format off
VLX_JSON_RECORD(RawHolder) {
    static const auto d = record<RawHolder>("RawHolder",
        field("maybe", &RawHolder::maybe).defaulted(),
        field("rows", &RawHolder::rows).defaulted(),
        field("value", &RawHolder::value));
    return d;
}
// clang-format on

namespace {

TEST(RawValue, HoldsTheTextTheParsedTreeGives) {
    // Keys sorted, the last of repeated keys, numbers and strings as the writer writes them,
    // at every depth.
    for (const char* text :
         {R"({"b":1,"a":[1.50,-0,1e2,18446744073709551615,-9223372036854775808],"b":{"z":"\u00e9\/","y":null}})",
          R"( [ {"k":true,"k":false} , [] , {} , "\u0000\u001f" ] )", "0", "null", R"("x")", "[[[[[[1]]]]]]",
          R"({"":1,"\u0000":2," ":3,"é":4,"e":5})"}) {
        SCOPED_TRACE(text);
        auto tree = parse_value(text);
        ASSERT_TRUE(tree);
        auto raw = RawValue::parse(text);
        ASSERT_TRUE(raw) << raw.error().message();
        EXPECT_EQ(raw->compact(), write_value(*tree, Layout::Compact));
        EXPECT_EQ(RawValue(*tree), *raw);
        EXPECT_EQ(raw->value(), *tree);
        // In a record, pretty and compact: as the tree is written there.
        nlohmann::json holder{{"value", *tree}};
        auto read = deserialize<RawHolder>(R"({"value":)" + std::string(text) + "}");
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(serialize(*read, Layout::Pretty).value(),
                  write_value(nlohmann::json{{"maybe", nullptr}, {"rows", nlohmann::json::array()}, {"value", *tree}},
                              Layout::Pretty));
        auto from_tree = from_json_value<RawHolder>(holder);
        ASSERT_TRUE(from_tree);
        EXPECT_EQ(*from_tree, *read);
    }
}

TEST(RawValue, RefusesWhatTheReaderRefuses) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"\"\xff\"", nullptr},
        {std::string(128, '[') + std::string(128, ']'), nullptr},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        auto raw = RawValue::parse(text);
        auto tree = parse_value(text);
        ASSERT_FALSE(raw);
        ASSERT_FALSE(tree);
        EXPECT_EQ(raw.error().message(), tree.error().message());
        if (message != nullptr) {
            EXPECT_EQ(raw.error().message(), message);
        }
        EXPECT_EQ(check_value(text).error().message(), tree.error().message());
    }
    EXPECT_TRUE(check_value(std::string(127, '[') + std::string(127, ']')));
}

TEST(RawValue, TellsStringsAndOtherValuesApart) {
    auto text = RawValue::parse(R"("a\tb\u00e9")").value();
    EXPECT_TRUE(text.is_string());
    EXPECT_EQ(text.string(), std::string("a\tb\xc3\xa9"));
    auto number = RawValue::parse("12.0").value();
    EXPECT_FALSE(number.is_string());
    EXPECT_EQ(number.string(), std::nullopt);
    EXPECT_EQ(number.compact(), "12.0");
    EXPECT_TRUE(RawValue().is_null());
    EXPECT_TRUE(RawValue::parse("false")->is_bool());
}

// A value of a megabyte or more is held in about its length (room made once, not doubled as it
// grows), reads as a small one does, fails with the same message, and gives its memory back.
TEST(RawValue, ALargeValueIsHeldInAboutItsLengthAndGivesItBack) {
    std::string numbers = "[0";
    while (numbers.size() < 3 * 1024 * 1024) numbers += ",0";
    numbers += ']';
    const std::string text = R"({"value":)" + numbers + R"(,"rows":[)" + numbers + "]}";
    auto read = deserialize<RawHolder>(text);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->value.compact(), numbers);
    EXPECT_LE(read->value.text().capacity(), numbers.size() + 64);
    ASSERT_EQ(read->rows.size(), 1u);
    EXPECT_EQ(read->rows.compact(0), numbers);

    std::string broken = text;
    broken.insert(broken.find(']'), ",");
    auto refused = deserialize<RawHolder>(broken);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "trailing comma at line 1 column " + std::to_string(broken.find(",]") + 2));

    read->value.release();
    EXPECT_TRUE(read->value.is_null());
    EXPECT_LT(read->value.text().capacity(), 32u);
}

TEST(RawList, ReadsEachElementAsItsTypeAndKeepsItAsText) {
    auto read = deserialize<RawHolder>(R"({"value":0,"rows":[[1,{"b":2,"a":1}],[],["s",null]]})");
    ASSERT_TRUE(read) << read.error().message();
    const auto& rows = read->rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.compact(), R"([[1,{"a":1,"b":2}],[],["s",null]])");
    EXPECT_EQ(rows.compact(0), R"([1,{"a":1,"b":2}])");
    EXPECT_EQ(rows.compact(1), "[]");
    auto last = rows.at(2);
    ASSERT_TRUE(last);
    ASSERT_EQ(last->size(), 2u);
    EXPECT_EQ((*last)[0].string(), "s");
    EXPECT_TRUE((*last)[1].is_null());
    // Written as the list of lists it stands for.
    EXPECT_EQ(serialize(*read).value(), R"({"maybe":null,"rows":[[1,{"a":1,"b":2}],[],["s",null]],"value":0})");
    EXPECT_TRUE(deserialize<RawHolder>(R"({"value":0,"rows":[]})")->rows.empty());

    // An element that is not of the type fails as the list of that type does, positions and all.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"value":0,"rows":[[1],{"a":1}]})", "invalid type: map, expected a sequence at line 1 column 24"},
        {R"({"value":0,"rows":{}})", "invalid type: map, expected a sequence at line 1 column 19"},
        {R"({"value":0,"rows":[[1],[2})", "expected `,` or `]` at line 1 column 26"},
    };
    for (const auto& [text, message] : refused) {
        auto as_raw = deserialize<RawHolder>(text);
        ASSERT_FALSE(as_raw) << text;
        EXPECT_EQ(as_raw.error().message(), message);
    }
    auto from_tree = from_json_value<RawHolder>(nlohmann::json::parse(R"({"value":0,"rows":[[1],{"a":1}]})"));
    ASSERT_FALSE(from_tree);
    EXPECT_EQ(from_tree.error().message(), "invalid type: map, expected a sequence");
}

// A record with a member it reads and never writes.
struct ReadOnly {
    std::string name;
    bool hidden = false;
};
VLX_JSON_RECORD(ReadOnly);

// clang-format off
VLX_JSON_RECORD(ReadOnly) {
    static const auto d = record<ReadOnly>("ReadOnly",
        field("name", &ReadOnly::name),
        field("hidden", &ReadOnly::hidden).defaulted().omit_if([](const bool&) { return true; }));
    return d;
}
// clang-format on

TEST(SentList, KeepsWhatCameAndDecodesItAsItWasRead) {
    const std::string text = R"([{"hidden":true,"name":"a","x":[1, 2]}, {"name":"c","name":"d"}])";
    // Read as an answer, of repeated keys the last counts; kept as what came, compact.
    auto sent = deserialize<SentList<ReadOnly>>(text, Reading::Answer);
    ASSERT_TRUE(sent) << sent.error().message();
    ASSERT_EQ(sent->size(), 2u);
    EXPECT_EQ(sent->compact(0), R"({"hidden":true,"name":"a","x":[1,2]})");
    EXPECT_EQ(sent->compact(1), R"({"name":"d"})");
    EXPECT_TRUE(sent->at(0)->hidden);
    EXPECT_EQ(sent->at(1)->name, "d");
    // Read under the record rules, the array form reads and is read again the same way.
    auto record_rules = deserialize<SentList<ReadOnly>>(R"([["b", true]])");
    ASSERT_TRUE(record_rules) << record_rules.error().message();
    EXPECT_EQ(record_rules->at(0)->name, "b");
    EXPECT_TRUE(record_rules->at(0)->hidden);
    // The list kept as written loses what its type never writes.
    auto written = deserialize<RawList<ReadOnly>>(text, Reading::Answer);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->compact(0), R"({"name":"a"})");
    EXPECT_FALSE(written->at(0)->hidden);
    // Refused with the messages of the list kept as written.
    const char* refused = R"([{"name":1}])";
    EXPECT_EQ(deserialize<SentList<ReadOnly>>(refused).error().message(),
              deserialize<RawList<ReadOnly>>(refused).error().message());
}

struct TreeItem {
    std::string id;
    std::optional<std::string> note;
    bool operator==(const TreeItem&) const = default;
};
VLX_JSON_RECORD(TreeItem);

enum class TreeKind { Managed, Attached };
VLX_JSON_VALUE_SET(TreeKind);

struct TreeRead {
    std::string name;
    std::vector<std::int64_t> counts;
    std::optional<TreeItem> item;
    std::vector<TreeItem> items;
    std::optional<TreeKind> kind;
    bool operator==(const TreeRead&) const = default;
};
VLX_JSON_RECORD(TreeRead);

// clang-format off
VLX_JSON_RECORD(TreeItem) {
    static const auto d = record<TreeItem>("TreeItem",
        field("id", &TreeItem::id),
        field("note", &TreeItem::note));
    return d;
}

VLX_JSON_VALUE_SET(TreeKind) {
    static const ValueSetDesc d{"managed", "attached"};
    return d;
}

VLX_JSON_RECORD(TreeRead) {
    static const auto d = record<TreeRead>("TreeRead",
        field("name", &TreeRead::name),
        field("counts", &TreeRead::counts).defaulted(),
        field("item", &TreeRead::item).defaulted(),
        field("items", &TreeRead::items).defaulted(),
        field("kind", &TreeRead::kind).defaulted());
    return d;
}
// clang-format on

// Read from text, an answer gives what the tree parsed from it gives, under either reading: the
// same values, the same messages without position; only text that is not JSON says so, with its
// position.
TEST(DeserializeAsTree, ReadsAsTheParsedTreeIsRead) {
    const char* texts[] = {
        R"({"name":"a","unused":[{"x":[1,2,3]},"s"],"counts":[1,2]})",
        R"({"name":"a","name":"b"})",
        R"({"name":"a","counts":[1,"2"]})",
        R"({"name":"a","counts":[1,2.5]})",
        R"({"name":"a","counts":[18446744073709551615]})",
        R"({"counts":[]})",
        R"({"name":null})",
        R"({"name":"a","counts":null})",
        R"([])",
        R"("name")",
        R"({"name":1})",
        // Array forms: whole, too short, too long, nested, with null elements.
        R"(["a",[1],["i",null],[["j","n"]],"managed"])",
        R"(["a",[1],null,[],null,5])",
        R"(["a",[1],null,[],null,5,6])",
        R"({"name":"a","item":["i","n","x"]})",
        R"({"name":"a","items":[["i",null],["j","n",null,null]]})",
        R"({"name":"a","item":["i"]})",
        R"({"name":"a","item":[]})",
        R"({"name":"a","items":[null]})",
        R"({"name":"a","items":[["i",5]]})",
        R"({"name":"a","item":[null,"n"]})",
        // Repeated keys inside a nested record and a list element.
        R"({"name":"a","item":{"id":"x","id":"y"}})",
        R"({"name":"a","item":{"id":null,"id":"y"},"item":{"id":"z"}})",
        R"({"name":"a","items":[{"id":"x","note":5,"note":"n"}]})",
        R"({"name":"a","item":{"id":5}})",
        // Value sets: a name, none, and every shape that is none of its forms.
        R"({"name":"a","kind":"attached"})",
        R"({"name":"a","kind":null})",
        R"({"name":"a","kind":"bogus"})",
        R"({"name":"a","kind":5})",
        R"({"name":"a","kind":-1})",
        R"({"name":"a","kind":true})",
        R"({"name":"a","kind":[]})",
        R"({"name":"a","kind":["managed"]})",
        R"({"name":"a","kind":{}})",
        R"({"name":"a","kind":{"managed":null}})",
        R"({"name":"a","kind":{"managed":null,"managed":null}})",
        R"({"name":"a","kind":{"managed":1,"managed":null}})",
        R"({"name":"a","kind":{"managed":1}})",
        R"({"name":"a","kind":{"bogus":null}})",
        R"({"name":"a","kind":{"managed":null,"attached":null}})",
    };
    for (const char* text : texts) {
        for (Reading reading : {Reading::Record, Reading::Answer}) {
            SCOPED_TRACE(std::string(text) + (reading == Reading::Answer ? " as an answer" : ""));
            bool not_json = true;
            auto direct = deserialize_as_tree<TreeRead>(text, not_json, reading);
            auto tree = from_json_value<TreeRead>(parse_value(text).value(), reading);
            EXPECT_FALSE(not_json);
            ASSERT_EQ(static_cast<bool>(direct), static_cast<bool>(tree))
                << (tree ? direct.error().message() : tree.error().message());
            if (tree) EXPECT_EQ(*direct, *tree);
            else EXPECT_EQ(direct.error().message(), tree.error().message());
        }
    }
    // The messages of the parsed value that the text reader says otherwise.
    bool not_json = true;
    EXPECT_EQ(deserialize_as_tree<TreeRead>(R"(["a",[],null,[],null,5])", not_json).error().message(),
              "invalid length 6, expected fewer elements in array");
    EXPECT_EQ(deserialize_as_tree<TreeRead>(R"({"name":"a","kind":5})", not_json).error().message(),
              "invalid type: integer `5`, expected string or map");
    for (std::string text : {std::string(R"({"name":"a",)"), std::string(R"({"name":"a"} x)"),
                             R"({"name":"a","deep":)" + std::string(127, '[') + std::string(127, ']') + "}"}) {
        SCOPED_TRACE(text);
        bool not_json = false;
        auto direct = deserialize_as_tree<TreeRead>(text, not_json);
        ASSERT_FALSE(direct);
        EXPECT_TRUE(not_json);
        EXPECT_EQ(direct.error().message(), parse_value(text).error().message());
    }
}

}  // namespace
}  // namespace vlx::json

namespace vlx::json {

struct MapItem {
    std::int64_t n = 0;
    std::optional<std::string> s;
    bool operator==(const MapItem&) const = default;
};
VLX_JSON_RECORD(MapItem);

struct DecodedMap {
    std::map<std::string, MapItem> m;
    std::optional<std::map<std::string, std::int64_t>> counts;
};
VLX_JSON_RECORD(DecodedMap);

struct KeptMap {
    RawMap<MapItem> m;
    std::optional<RawMap<std::int64_t>> counts;
};
VLX_JSON_RECORD(KeptMap);

// clang-format off
VLX_JSON_RECORD(MapItem) {
    static const auto d = record<MapItem>("MapItem",
        field("n", &MapItem::n),
        field("s", &MapItem::s).defaulted());
    return d;
}
VLX_JSON_RECORD(DecodedMap) {
    static const auto d = record<DecodedMap>("DecodedMap",
        field("m", &DecodedMap::m),
        field("counts", &DecodedMap::counts).defaulted());
    return d;
}
VLX_JSON_RECORD(KeptMap) {
    static const auto d = record<KeptMap>("KeptMap",
        field("m", &KeptMap::m),
        field("counts", &KeptMap::counts).defaulted());
    return d;
}
// clang-format on

namespace {

// What a read gave: its error, or what the record writes.
template <class T>
std::string outcome(const Result<T>& read) {
    if (!read) return "error: " + read.error().message();
    auto written = serialize(*read);
    return written ? *written : "unwritable: " + written.error().message();
}

TEST(RawMap, ReadsAndWritesAsTheDecodedMapDoes) {
    const char* inputs[] = {
        R"({"m":{}})",
        R"({"m":{"b":{"n":2},"a":{"n":1,"s":"x"}}})",
        // Repeated keys, out of order: the last value of each kept, the keys in order.
        R"({"m":{"z":{"n":1},"a":{"n":2},"z":{"n":3},"m":{"n":4},"a":{"n":5}}})",
        // A failing value that a later one of its key replaces, and one that is the last.
        R"({"m":{"a":{"n":"x"},"a":{"n":1}}})",
        R"({"m":{"a":{"n":1},"a":{"n":"x"}}})",
        R"({"m":{"a":{"n":1},"b":{}}})",
        // Escaped keys, and keys ordered by their decoded bytes.
        R"({"m":{"\u00e9":{"n":1},"\"q":{"n":2},"e":{"n":3},"a\nb":{"n":4},"\\":{"n":5}}})",
        R"({"m":[],"counts":null})",
        R"({"m":null})",
        R"({"m":{"a":{"n":1}},"counts":{"x":1,"y":-2,"x":3}})",
        R"({"m":{"a":{"n":1}},"counts":{"x":1.5}})",
        R"({"m":{"a" {"n":1}}})",
        R"({"m":{"a":{"n":1},}})",
        R"([{"k":{"n":1}}])",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        for (Reading reading : {Reading::Record, Reading::Answer}) {
            EXPECT_EQ(outcome(deserialize<KeptMap>(input, reading)), outcome(deserialize<DecodedMap>(input, reading)));
            bool kept_not_json = false, decoded_not_json = false;
            EXPECT_EQ(outcome(deserialize_as_tree<KeptMap>(input, kept_not_json, reading)),
                      outcome(deserialize_as_tree<DecodedMap>(input, decoded_not_json, reading)));
            EXPECT_EQ(kept_not_json, decoded_not_json);
            auto tree = parse_value(input);
            if (!tree) continue;
            EXPECT_EQ(outcome(from_json_value<KeptMap>(*tree, reading)),
                      outcome(from_json_value<DecodedMap>(*tree, reading)));
        }
    }
}

TEST(RawMap, FindsAndDecodesEachEntryByItsKey) {
    auto kept = deserialize<KeptMap>(R"({"m":{"z":{"n":1},"\u00e9\"":{"n":2,"s":"v"},"a":{"n":3},"z":{"n":4}}})");
    ASSERT_TRUE(kept) << kept.error().message();
    const RawMap<MapItem>& m = kept->m;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m.key(0), "a");
    EXPECT_EQ(m.key(1), "z");
    EXPECT_EQ(m.key(2), "\u00e9\"");
    EXPECT_EQ(m.compact(1), R"({"n":4,"s":null})");
    ASSERT_EQ(m.find("\u00e9\""), std::optional<std::size_t>(2));
    EXPECT_EQ(m.at(2).value(), (MapItem{2, "v"}));
    EXPECT_EQ(m.find("b"), std::nullopt);
    EXPECT_EQ(m.find(""), std::nullopt);
    EXPECT_EQ(RawMap<MapItem>().compact(), "{}");
}

}  // namespace
}  // namespace vlx::json

namespace vlx::json {

struct DecodedRows {
    std::vector<std::vector<RawValue>> rows;
    std::optional<std::vector<RawValue>> cells;
};
VLX_JSON_RECORD(DecodedRows);

struct KeptRows {
    RawList<RawList<RawValue>> rows;
    std::optional<RawList<RawValue>> cells;
};
VLX_JSON_RECORD(KeptRows);

// clang-format off
VLX_JSON_RECORD(DecodedRows) {
    static const auto d = record<DecodedRows>("DecodedRows",
        field("rows", &DecodedRows::rows),
        field("cells", &DecodedRows::cells).defaulted());
    return d;
}
VLX_JSON_RECORD(KeptRows) {
    static const auto d = record<KeptRows>("KeptRows",
        field("rows", &KeptRows::rows),
        field("cells", &KeptRows::cells).defaulted());
    return d;
}
// clang-format on

namespace {

// A list of values, or of lists of values, is kept with the text each element's own reading keeps,
// and read again from it gives the same.
TEST(RawList, KeepsListsOfValuesAsTheDecodedListsAre) {
    const char* inputs[] = {
        R"({"rows":[]})",
        R"({"rows":[[],[1, "a\u00e9\"" ,{"b":1,"a":[null,true]}],[-0.5e3]],"cells":[ {"z":1,"y":{"x":2}} ]})",
        R"({"rows":[1]})",
        R"({"rows":[[1],{"a":1}]})",
        R"({"rows":[[1,]]})",
        R"({"rows":[[1],[2)",
        R"({"rows":[["\x"]]})",
        R"({"rows":[[1]],"cells":[1,}]})",
        R"({"rows":[[[[[]]]]],"cells":"x"})",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        for (Reading reading : {Reading::Record, Reading::Answer}) {
            auto kept = deserialize<KeptRows>(input, reading);
            EXPECT_EQ(outcome(kept), outcome(deserialize<DecodedRows>(input, reading)));
            bool kept_not_json = false, decoded_not_json = false;
            EXPECT_EQ(outcome(deserialize_as_tree<KeptRows>(input, kept_not_json, reading)),
                      outcome(deserialize_as_tree<DecodedRows>(input, decoded_not_json, reading)));
            if (!kept) continue;
            for (std::size_t i = 0; i < kept->rows.size(); ++i) {
                auto row = kept->rows.at(i);
                ASSERT_TRUE(row) << row.error().message();
                EXPECT_EQ(row->compact(), kept->rows.compact(i));
            }
        }
    }
}

}  // namespace

struct DecodedRuns {
    std::vector<double> durations;
};
VLX_JSON_RECORD(DecodedRuns);
struct KeptRuns {
    RawList<double> durations;
};
VLX_JSON_RECORD(KeptRuns);

struct DecodedTasks {
    std::vector<DecodedRuns> tasks;
    std::optional<std::vector<double>> times;
};
VLX_JSON_RECORD(DecodedTasks);
struct KeptTasks {
    RawList<KeptRuns> tasks;
    std::optional<RawList<double>> times;
};
VLX_JSON_RECORD(KeptTasks);

// clang-format off
VLX_JSON_RECORD(DecodedRuns) {
    static const auto d = record<DecodedRuns>("Runs", field("durations", &DecodedRuns::durations));
    return d;
}
VLX_JSON_RECORD(KeptRuns) {
    static const auto d = record<KeptRuns>("Runs", field("durations", &KeptRuns::durations));
    return d;
}
VLX_JSON_RECORD(DecodedTasks) {
    static const auto d = record<DecodedTasks>("Tasks",
        field("tasks", &DecodedTasks::tasks),
        field("times", &DecodedTasks::times).defaulted());
    return d;
}
VLX_JSON_RECORD(KeptTasks) {
    static const auto d = record<KeptTasks>("Tasks",
        field("tasks", &KeptTasks::tasks),
        field("times", &KeptTasks::times).defaulted());
    return d;
}
// clang-format on

namespace {

// A list of f64 keeps each number as it came, since its written text can be several times longer;
// it reads, fails and writes as the decoded list does, nested in a kept list of records too.
TEST(RawList, KeepsNumbersAsTheyCameAndWritesThemAsTheDecodedListDoes) {
    const char* inputs[] = {
        R"({"tasks":[]})",
        R"({"tasks":[{"durations":[0, -0,1e15 ,1E-400,12345678901234567890,-5,2.50,1e308]}],"times":[7]})",
        R"({"tasks":[{"durations":[]},{"durations":[1],"durations":[2]}]})",
        R"({"tasks":[{"durations":[1,"2"]}]})",
        R"({"tasks":[{"durations":[1e999]}]})",
        R"({"tasks":[{"durations":[01]}]})",
        R"({"tasks":[{"durations":[1.]}]})",
        R"({"tasks":[{"durations":[-]}]})",
        R"({"tasks":[{"durations":[null]}]})",
        R"({"tasks":[{"durations":[1,]}]})",
        R"({"tasks":[{"durations":[1)",
        R"({"tasks":[{"durations":{"a":1}}],"times":[true]})",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        for (Reading reading : {Reading::Record, Reading::Answer}) {
            auto kept = deserialize<KeptTasks>(input, reading);
            EXPECT_EQ(outcome(kept), outcome(deserialize<DecodedTasks>(input, reading)));
            bool kept_not_json = false, decoded_not_json = false;
            EXPECT_EQ(outcome(deserialize_as_tree<KeptTasks>(input, kept_not_json, reading)),
                      outcome(deserialize_as_tree<DecodedTasks>(input, decoded_not_json, reading)));
            if (auto tree = parse_value(input)) {
                EXPECT_EQ(outcome(from_json_value<KeptTasks>(*tree, reading)),
                          outcome(from_json_value<DecodedTasks>(*tree, reading)));
            }
            if (!kept) continue;
            // Each task decodes to what the decoded list holds; its kept text holds the numbers as
            // they came.
            auto decoded = deserialize<DecodedTasks>(input, reading);
            ASSERT_TRUE(decoded);
            ASSERT_EQ(kept->tasks.size(), decoded->tasks.size());
            for (std::size_t i = 0; i < kept->tasks.size(); ++i) {
                auto task = kept->tasks.at(i);
                ASSERT_TRUE(task) << task.error().message();
                EXPECT_EQ(outcome(Result<KeptRuns>(*task)), outcome(Result<DecodedRuns>(decoded->tasks[i])));
            }
        }
    }
    auto nested = deserialize<KeptTasks>(R"({"tasks":[{"durations":[0, 1e15]}]})");
    ASSERT_TRUE(nested) << nested.error().message();
    EXPECT_EQ(nested->tasks.compact(0), R"({"durations":[0,1e15]})");
    auto kept = deserialize<KeptRuns>(R"({"durations":[0, -0,1e15 ,2.50]})");
    ASSERT_TRUE(kept) << kept.error().message();
    EXPECT_EQ(kept->durations.compact(), "[0,-0,1e15,2.50]");
    EXPECT_EQ(kept_f64(kept->durations.compact(2)), 1e15);
    EXPECT_TRUE(std::signbit(kept_f64(kept->durations.compact(1))));
}

// Written in key order, a record gives what the tree made of it gives, kept lists and maps of
// records decoded as they are written.
TEST(SerializeSortedTo, WritesWhatTheTreeOfTheValueWrites) {
    auto sorted = [](const auto& value) {
        std::string out;
        auto done = serialize_sorted_to(value, Layout::Pretty, [&out](std::string_view piece) {
            out += piece;
            return true;
        });
        EXPECT_TRUE(done && *done);
        return out;
    };
    auto tree = [](const auto& value) {
        auto as_tree = to_json_value(value);
        EXPECT_TRUE(as_tree) << as_tree.error().message();
        return as_tree ? write_value(*as_tree, Layout::Pretty) : std::string();
    };
    for (const char* input :
         {R"({"tasks":[{"durations":[0,-0,1e15,2.5]},{"durations":[]}],"times":[1]})", R"({"tasks":[]})"}) {
        auto kept = deserialize<KeptTasks>(input);
        ASSERT_TRUE(kept) << kept.error().message();
        EXPECT_EQ(sorted(*kept), tree(*kept)) << input;
    }
    for (const char* input : {R"({"m":{"z":{"n":1},"a":{"n":2,"s":"x"}},"counts":{"y":2,"x":1}})", R"({"m":{}})"}) {
        auto kept = deserialize<KeptMap>(input);
        ASSERT_TRUE(kept) << kept.error().message();
        EXPECT_EQ(sorted(*kept), tree(*kept)) << input;
    }
    auto rows = deserialize<KeptRows>(R"({"rows":[[{"b":1,"a":[{"d":1,"c":2}]}],[]],"cells":[{"z":1,"y":2}]})");
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(sorted(*rows), tree(*rows));
}

}  // namespace
}  // namespace vlx::json

namespace vlx::json {
namespace {

// Elements of each kind, for lists about the blocks of the index (32 elements): small ones, of
// which a block keeps where the first begins only, large ones, of which it keeps each, and both.
struct ElementKind {
    const char* name;
    std::string (*element)(std::size_t i);
};
const ElementKind kElementKinds[] = {
    {"numbers", [](std::size_t i) { return std::to_string(i % 10); }},
    {"strings with brackets, commas and escapes",
     [](std::size_t i) { return R"("a,]\"[{}\\\u0001)" + std::to_string(i) + '"'; }},
    {"large strings", [](std::size_t i) { return '"' + std::string(100 + i % 3, 'x') + '"'; }},
    {"blocks of large and of small strings",
     [](std::size_t i) { return (i / 32) % 2 == 0 ? std::string(R"("]")") : '"' + std::string(90, ',') + '"'; }},
    {"nested lists", [](std::size_t i) { return "[" + std::to_string(i) + R"(,[],["]"],{"a":[1,2]}])"; }},
};
const std::size_t kCounts[] = {0, 1, 2, 31, 32, 33, 64, 65, 100};

// Every element of `list` is the one expected, found walking forwards, backwards, by strides and
// twice in a row.
template <class List>
void expect_elements(const List& list, const std::vector<std::string>& elements) {
    ASSERT_EQ(list.size(), elements.size());
    std::string whole;
    for (const std::string& e : elements) whole += (whole.empty() ? "[" : ",") + e;
    EXPECT_EQ(list.compact(), elements.empty() ? "[]" : whole + "]");
    const std::size_t n = elements.size();
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i) order.push_back(i);
    for (std::size_t i = n; i-- > 0;) order.push_back(i);
    for (std::size_t i = 0; i < n; ++i) order.push_back(i * 7 % n);
    for (std::size_t i = 0; i < n; ++i) order.insert(order.end(), {i, i});
    for (std::size_t i : order) ASSERT_EQ(list.compact(i), elements[i]) << "element " << i;
}

TEST(RawList, FindsEveryElementWhateverItsBlocksHold) {
    for (const ElementKind& kind : kElementKinds) {
        for (std::size_t n : kCounts) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(n) + " elements");
            std::vector<std::string> elements;
            std::string text;
            for (std::size_t i = 0; i < n; ++i) {
                elements.push_back(kind.element(i));
                text += (i == 0 ? "" : ", ") + elements.back();
            }
            // Kept straight from the input, and through an element read as its type and written.
            auto kept = deserialize<KeptRows>(R"({"rows":[],"cells":[ )" + text + " ]}");
            ASSERT_TRUE(kept) << kept.error().message();
            expect_elements(*kept->cells, elements);
            auto lists = deserialize<RawHolder>(R"({"value":0,"rows":[)" + (n == 0 ? "" : "[" + text + "]") + "]}");
            ASSERT_TRUE(lists) << lists.error().message();
            for (std::size_t i = 0; i < lists->rows.size(); ++i) {
                auto row = lists->rows.at(i);
                ASSERT_TRUE(row) << row.error().message();
                ASSERT_EQ(row->size(), n);
                for (std::size_t j = 0; j < n; ++j) EXPECT_EQ((*row)[j].compact(), elements[j]);
            }
        }
    }
}

// The walk over a list hands out every element in order, as `at` decodes it, and stops at the
// first failure its caller gives back.
TEST(RawList, EachGivesEveryElementInOrderAndStopsAtAFailure) {
    for (const ElementKind& kind : kElementKinds) {
        for (std::size_t n : kCounts) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(n) + " elements");
            std::string text;
            std::vector<std::string> elements;
            for (std::size_t i = 0; i < n; ++i) {
                elements.push_back(kind.element(i));
                text += (i == 0 ? "" : " , ") + elements.back();
            }
            auto kept = deserialize<KeptRows>(R"({"rows":[],"cells":[)" + text + "]}");
            ASSERT_TRUE(kept) << kept.error().message();
            std::vector<std::string> walked;
            ASSERT_TRUE(kept->cells->each([&walked](RawValue cell) -> Status {
                walked.emplace_back(cell.compact());
                return {};
            }));
            EXPECT_EQ(walked, elements);
        }
    }
    auto records = deserialize<RawList<ReadOnly>>(R"([{"name":"a"},{"name":"b","hidden":true},{"name":"c"}])");
    ASSERT_TRUE(records) << records.error().message();
    std::string names;
    auto stopped = records->each([&names](ReadOnly record) -> Status {
        names += record.name;
        if (record.name == "b") return CliError::other("stop at b");
        return {};
    });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message(), "stop at b");
    EXPECT_EQ(names, "ab");
    EXPECT_TRUE(RawList<ReadOnly>{}.each([](ReadOnly) -> Status { return CliError::other("called"); }));
}

// An element taken back leaves the list as it was, at a block's first element as anywhere else.
TEST(RawList, TakesBackTheElementOpenedLast) {
    for (const ElementKind& kind : kElementKinds) {
        for (std::size_t n : kCounts) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(n) + " elements");
            RawList<RawValue> list;
            std::vector<std::string> elements;
            list.open_element() += "[\"taken back\"]";
            list.drop_element();
            for (std::size_t i = 0; i < n; ++i) {
                elements.push_back(kind.element(i));
                list.add(elements.back());
                list.open_element() += kind.element(i + 1);
                list.drop_element();
            }
            list.close();
            expect_elements(list, elements);
        }
    }
}

// Maps of small and of large values, over the blocks of the index, their keys out of order and
// repeated, some escaped: each entry found by place and by key as the decoded map holds it.
TEST(RawMap, FindsEveryEntryWhateverItsBlocksHold) {
    for (std::size_t value_length : {0, 100}) {
        for (std::size_t n : kCounts) {
            SCOPED_TRACE(std::to_string(n) + " keys, values of " + std::to_string(value_length));
            std::string entries;
            for (std::size_t j = 0; j < n + n / 4; ++j) {
                const std::size_t key = (j * 37 + 11) % (n == 0 ? 1 : n);
                const std::string s = value_length == 0 ? "" : R"(,"s":")" + std::string(value_length, ':') + '"';
                entries += (j == 0 ? "" : ",") + std::string(key % 5 == 0 ? R"("\u00e9)" : "\"k") +
                           std::to_string(key) + R"(":{"n":)" + std::to_string(j) + s + "}";
            }
            const std::string input = R"({"m":{)" + (n == 0 ? std::string() : entries) + "}}";
            auto kept = deserialize<KeptMap>(input);
            auto decoded = deserialize<DecodedMap>(input, Reading::Answer);
            ASSERT_TRUE(decoded) << decoded.error().message();
            if (!kept) {
                // Keys repeat: refused under the record rules, as the decoded map is.
                EXPECT_EQ(outcome(kept), outcome(deserialize<DecodedMap>(input)));
                kept = deserialize<KeptMap>(input, Reading::Answer);
                ASSERT_TRUE(kept) << kept.error().message();
            }
            EXPECT_EQ(outcome(kept), outcome(decoded));
            const RawMap<MapItem>& m = kept->m;
            ASSERT_EQ(m.size(), decoded->m.size());
            std::size_t i = 0;
            for (const auto& [key, value] : decoded->m) {
                EXPECT_EQ(m.key(i), key);
                EXPECT_EQ(m.at(i).value(), value);
                EXPECT_EQ(m.find(key), std::optional<std::size_t>(i));
                ++i;
            }
            for (std::size_t j = m.size(); j-- > 0;) EXPECT_EQ(m.at(j).value(), decoded->m.at(m.key(j)));
        }
    }
}

// A walk over a kept list of strings gives each string as decoding it alone does: escaped or not,
// empty, long, and across the blocks the list keeps its offsets in.
TEST(KeptStrings, GivesEachStringAsItsElementDecodes) {
    // Each as JSON writes it, between the quotes.
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i) texts.push_back(i % 7 == 0 ? "" : "id-" + std::to_string(i));
    texts[3] = R"(quote \" backslash \\ tab \t \u00e9 \ud83d\ude00)";
    texts[40] = std::string(200, 'x') + R"(\\)";
    texts[99] = R"(\")";
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{33}, texts.size()}) {
        SCOPED_TRACE(std::to_string(n) + " strings");
        std::string text = "[";
        for (std::size_t i = 0; i < n; ++i) text += (i == 0 ? "\"" : ", \"") + texts[i] + "\"";
        auto list = deserialize<RawList<std::string>>(text + " ]");
        ASSERT_TRUE(list) << list.error().message();
        KeptStrings each(*list);
        std::string_view value;
        std::size_t i = 0;
        for (; each.next(value); ++i) {
            ASSERT_LT(i, n);
            auto alone = list->at(i);
            ASSERT_TRUE(alone) << alone.error().message();
            EXPECT_EQ(value, *alone) << "string " << i;
        }
        EXPECT_EQ(i, n);
        EXPECT_FALSE(each.next(value));
    }
}

}  // namespace
}  // namespace vlx::json
