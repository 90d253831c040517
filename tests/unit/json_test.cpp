// The JSON module on a few toy records: every reader rule once, the writer's layouts and text,
// and flattened fields (an output record that writes another record's fields into its own object).
#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "json/content.h"
#include "json/raw_value.h"
#include "json/writer.h"

namespace vlx::toy_flatten {

struct Summary {
    std::string name;
    std::optional<std::string> note;
    // Left out of the output whatever it holds, since the predicate given to `omit_if` returns
    // true for both values. JsonFlatten sets it to true inside an `Item` and finds no `hidden`
    // key, which shows that a flattened record keeps its own omission rules.
    bool hidden = false;
};
// The function-local static is built on the first call and reused by later ones. The member
// pointers tie each JSON key to its field, and the order of the `field` calls is the order in
// which the members are written, so reordering them changes the text the tests compare.
VLX_JSON_RECORD(Summary) {
    static const auto d = json::record<Summary>(
        "Summary", json::field("name", &Summary::name), json::field("note", &Summary::note).omit_if_absent(),
        json::field("hidden", &Summary::hidden).omit_if([](const bool&) { return true; }));
    return d;
}

// The flattened `Summary` stands between `paused` and `after`, so its keys must come out at that
// place in the text and the outer object must carry on after them: `key`, `paused`, `name`,
// `note`, `after`. Nothing named `summary` is written.
struct Item {
    std::string key;
    bool paused = false;
    Summary summary;
    std::uint64_t after = 0;
};
VLX_JSON_RECORD(Item) {
    static const auto d =
        json::record<Item>("Item", json::field("key", &Item::key), json::field("paused", &Item::paused),
                           json::flatten(&Item::summary), json::field("after", &Item::after));
    return d;
}

}  // namespace vlx::toy_flatten

namespace vlx::toy {

// `id` is required and `name` is optional but not defaulted. An object may therefore leave `name`
// out, while the array form needs both positions: `["w",null]` reads, and `["a"]` fails with
// length 1 where 2 elements are expected.
struct Inner {
    std::string id;
    std::optional<std::string> name;
    bool operator==(const Inner&) const = default;
};
VLX_JSON_RECORD(Inner) {
    static const auto d =
        json::record<Inner>("Inner", json::field("id", &Inner::id), json::field("name", &Inner::name).omit_if_absent());
    return d;
}

struct Holder {  // one required nested field
    Inner worker;
};
VLX_JSON_RECORD(Holder) {
    static const auto d = json::record<Holder>("Holder", json::field("worker", &Holder::worker));
    return d;
}

// Every presence kind, in this order: required, optional, defaulted, optional default none.
struct Mix {
    std::string a;
    // Optional without `defaulted()`: a missing key in an object reads as no value, but the array
    // form must still hold the position. `["x"]` fails with length 1, while `["x",null]` passes
    // because the two fields after this one are defaulted.
    std::optional<std::uint64_t> b;
    // The non-empty initial value tells "left at the struct's own default" apart from "read as an
    // empty list". `{"a":"x"}` keeps `seed`. The default covers an absent member only: `"c":null`
    // is refused as null where a sequence is expected.
    std::vector<std::string> c{"seed"};
    std::optional<bool> d;
    bool operator==(const Mix&) const = default;
};
VLX_JSON_RECORD(Mix) {
    static const auto d =
        json::record<Mix>("Mix", json::field("a", &Mix::a), json::field("b", &Mix::b),
                          json::field("c", &Mix::c).defaulted(), json::field("d", &Mix::d).defaulted());
    return d;
}

// A defaulted first field before two required ones.
struct Detach {
    // When an array runs out here, the default fills the position and the read moves on to `id`,
    // which is required. That is why `[]` is reported as length 1 rather than 0: the count is the
    // index of the field that could not be filled.
    std::optional<std::string> key;
    std::string id;
    bool released = false;
};
VLX_JSON_RECORD(Detach) {
    static const auto d =
        json::record<Detach>("Detach", json::field("databaseKey", &Detach::key).defaulted(),
                             json::field("collectionId", &Detach::id), json::field("released", &Detach::released));
    return d;
}

struct Config {  // alias key, unknown keys refused, defaults and omissions on writing
    std::string version;
    std::map<std::string, std::string> ids;
    std::vector<std::string> experiments;
    std::optional<bool> keyring;
    // The struct starts at 0 while the descriptor declares 7, so the two defaults can be told
    // apart. A text without `level` reads as 7, a value of 7 is left out on writing, and a plain
    // `Config{}` writes `"level":0` because 0 is not the declared default.
    std::uint32_t level = 0;
};
// `ids` is also read under `spaceIds`, and both spellings count as one field: giving both is a
// duplicate of `ids`. Writing uses `ids`, and the list of names in the unknown-field message
// leaves the alias out. Refusing unknown keys is set on the record as a whole, after its fields.
VLX_JSON_RECORD(Config) {
    static const auto d =
        json::record<Config>("Config", json::field("version", &Config::version),
                             json::field("ids", &Config::ids).alias("spaceIds").defaulted(),
                             json::field("experiments", &Config::experiments).defaulted().omit_if_empty(),
                             json::field("keyring", &Config::keyring).defaulted().omit_if_absent(),
                             json::field("level", &Config::level).defaulted(7).omit_if_default())
            .deny_unknown_fields();
    return d;
}

// One field for each number type under test. All four are defaulted, so a case can name a single
// member, such as `{"small":256}`, without failing on the others.
struct Numbers {
    std::uint64_t u = 0;
    std::int64_t i = 0;
    std::uint8_t small = 0;
    double f = 0;
};
VLX_JSON_RECORD(Numbers) {
    static const auto d = json::record<Numbers>(
        "Numbers", json::field("u", &Numbers::u).defaulted(), json::field("i", &Numbers::i).defaulted(),
        json::field("small", &Numbers::small).defaulted(), json::field("f", &Numbers::f).defaulted());
    return d;
}

struct Anything {
    nlohmann::json value;
    std::optional<nlohmann::json> maybe;
};
VLX_JSON_RECORD(Anything) {
    static const auto d = json::record<Anything>("Anything", json::field("value", &Anything::value),
                                                 json::field("maybe", &Anything::maybe).omit_if_absent());
    return d;
}

enum class Kind { Managed, Attached };
// Names belong to enumerators by position, so this list and the enum must keep the same order. The
// position can also be read: in buffered content and inside a tagged variant, `1` stands for
// `attached`, the second name.
VLX_JSON_VALUE_SET(Kind) {
    static const json::ValueSetDesc d{"managed", "attached"};
    return d;
}
enum class Env { Local, Dev, Stg, Prod };
VLX_JSON_VALUE_SET(Env) {
    static const json::ValueSetDesc d{"local", "dev", "stg", "prod"};
    return d;
}
enum class Version { One };
// A set of one name covers the shortest wording of the refusal, "expected `1`". Two names are
// joined by "or", as for `Kind`, and four are listed after "one of", as for `Env`.
VLX_JSON_VALUE_SET(Version) {
    static const json::ValueSetDesc d{"1"};
    return d;
}

struct Node {  // recursive: nesting through records, lists and value sets
    // Each generation costs two nesting levels, the node's object and this list, so the i-th node
    // of a chain opens at level 2i-1. NestingLimitAt127Levels relies on that to put a value set
    // exactly on the limit. Being defaulted, the list can be left out by the innermost node.
    std::vector<Node> kids;
    std::optional<Kind> kind;
};
VLX_JSON_RECORD(Node) {
    static const auto d = json::record<Node>("Node", json::field("kids", &Node::kids).defaulted(),
                                             json::field("kind", &Node::kind).defaulted());
    return d;
}

struct Declared {
    Kind kind = Kind::Managed;
    std::optional<Env> env;
};
VLX_JSON_RECORD(Declared) {
    static const auto d = json::record<Declared>("Declared", json::field("type", &Declared::kind),
                                                 json::field("env", &Declared::env).omit_if_absent());
    return d;
}

struct Event {
    std::string stream;
    std::string data;
};
VLX_JSON_RECORD(Event) {
    static const auto d =
        json::record<Event>("Event", json::field("stream", &Event::stream), json::field("data", &Event::data));
    return d;
}

struct Line {
    struct Log {
        Event event;
    };
    struct Result {
        nlohmann::json result;
    };
    struct Error {
        std::string error;
    };
    std::variant<Log, Result, Error> value;
};
// The tag key is `_tag`. In each variant the first name is the tag's value in the JSON and the
// second is the one used in messages, as in "struct variant Line::Error". The order of the
// variants is the order listed when a tag is unknown.
VLX_JSON_UNION(Line) {
    static const auto d = json::tagged_union(
        "Line", "_tag", &Line::value, json::variant<Line::Log>("log", "Log", json::field("event", &Line::Log::event)),
        json::variant<Line::Result>("result", "Result", json::field("result", &Line::Result::result)),
        json::variant<Line::Error>("error", "Error", json::field("error", &Line::Error::error)));
    return d;
}

struct Redeem {
    struct Pending {};
    struct Confirmed {
        std::string token, space_id, space_name;
    };
    struct Expired {};
    std::variant<Pending, Confirmed, Expired> value;
};
// Two variants have no fields, so their array form is the tag alone: `["pending"]` reads, while
// `["expired", 1]` is refused because one element is left after the tag and none is expected.
VLX_JSON_UNION(Redeem) {
    using R = Redeem;
    static const auto d = json::tagged_union(
        "Redeem", "status", &R::value, json::variant<R::Pending>("pending", "Pending"),
        json::variant<R::Confirmed>("confirmed", "Confirmed", json::field("token", &R::Confirmed::token),
                                    json::field("spaceId", &R::Confirmed::space_id),
                                    json::field("spaceName", &R::Confirmed::space_name)),
        json::variant<R::Expired>("expired", "Expired"));
    return d;
}

// Untagged: the first alternative that reads wins.
struct Either {
    std::variant<Holder, Inner> value;
};
// The order decides when both records fit. `{"id":"i","worker":{"id":"w"}}` reads as either one,
// since each ignores the key it does not know, and it becomes a `Holder` because that is tried
// first. Swapping the two would change the result of such input.
VLX_JSON_UNION(Either) {
    static const auto d =
        json::untagged_union("Either", &Either::value, json::alternative<Holder>(), json::alternative<Inner>());
    return d;
}

struct Pathy {
    // A path can hold bytes that are not UTF-8, which JSON text cannot carry. Writing this record
    // can therefore fail, and the writer tests use it to reach that error.
    std::filesystem::path path;
};
VLX_JSON_RECORD(Pathy) {
    static const auto d = json::record<Pathy>("Pathy", json::field("path", &Pathy::path));
    return d;
}

// IDs of the service: one plain, one optional, a list, and one that goes into a path.
struct Ids {
    std::string run;
    std::optional<std::string> attempt;
    std::vector<std::string> columns;
    std::string table;
    bool operator==(const Ids&) const = default;
};
VLX_JSON_RECORD(Ids) {
    static const auto d = json::record<Ids>(
        "Ids", json::field("run", &Ids::run).id(), json::field("attempt", &Ids::attempt).id().defaulted(),
        json::field("columns", &Ids::columns).id().defaulted(), json::field("table", &Ids::table).path_id());
    return d;
}

// Lenient fields: a value of another type reads as absent; a checked ID is still checked.
struct Loose {
    std::optional<std::string> id;
    bool more = false;
    std::optional<std::vector<std::string>> items;
    std::string name;
    bool operator==(const Loose&) const = default;
};
// Lenience looks at the type of the field's own value and goes no deeper. `"items":{"a":1}` reads
// as absent, but `"items":[1]` is a list, so its integer element is an error. In the same way
// `"id":7` is absent, and `"id":".."` is a string that the ID check refuses.
VLX_JSON_RECORD(Loose) {
    static const auto d = json::record<Loose>("Loose", json::field("id", &Loose::id).path_id().lenient(),
                                              json::field("more", &Loose::more).defaulted().lenient(),
                                              json::field("items", &Loose::items).lenient(),
                                              json::field("name", &Loose::name).defaulted().lenient());
    return d;
}

// An answer read as the REST answers are: an entry, a list of entries, a nested entry.
struct Entry {
    std::string id;
    std::optional<std::string> name;
    bool operator==(const Entry&) const = default;
};
VLX_JSON_RECORD(Entry) {
    static const auto d = json::record<Entry>("Entry", json::field("id", &Entry::id).path_id().defaulted().lenient(),
                                              json::field("name", &Entry::name).defaulted().lenient());
    return d;
}

struct Answer {
    std::optional<std::vector<Entry>> entries;
    bool more = false;
    // Defaulted but not lenient. Even so, `"first":"f"` gives an empty entry under
    // `Reading::Answer`, because that reading takes a record whose value is not an object as one
    // with its members absent.
    Entry first;
    std::optional<std::uint64_t> count;  // not lenient: a number or nothing
    bool operator==(const Answer&) const = default;
};
VLX_JSON_RECORD(Answer) {
    static const auto d = json::record<Answer>("Answer", json::field("entries", &Answer::entries).defaulted().lenient(),
                                               json::field("more", &Answer::more).defaulted().lenient(),
                                               json::field("first", &Answer::first).defaulted(),
                                               json::field("count", &Answer::count).defaulted());
    return d;
}

// Every kind of member a repeated key can stand in: at the top, a nested record, a list of
// records, a tagged and an untagged union, a map, a value kept as text and a list kept as text.
struct Repeats {
    // The one required member, so texts for this record carry an `id` whichever other member they
    // exercise.
    std::string id;
    Inner worker;
    std::vector<Inner> workers;
    std::optional<Line> line;
    std::optional<Either> either;
    std::map<std::string, std::uint64_t> counts;
    // Holds the value's compact text rather than a tree. Repeated keys are already resolved in
    // that text and its keys are sorted: `{"b":1,"a":{"c":1,"c":2}}` is written back as
    // `{"a":{"c":2},"b":1}`.
    json::RawValue raw;
    json::RawList<Inner> kept;
    std::optional<Kind> kind;
};
VLX_JSON_RECORD(Repeats) {
    using R = Repeats;
    static const auto d =
        json::record<R>("Repeats", json::field("id", &R::id), json::field("worker", &R::worker).defaulted(),
                        json::field("workers", &R::workers).defaulted(), json::field("line", &R::line).defaulted(),
                        json::field("either", &R::either).defaulted(), json::field("counts", &R::counts).defaulted(),
                        json::field("raw", &R::raw).defaulted(), json::field("kept", &R::kept).defaulted(),
                        json::field("kind", &R::kind).defaulted());
    return d;
}

// A tagged union whose variant holds every kind of member that reads differently as buffered
// content: a value set, an untagged union, a record in its array form, a map, a value kept as text.
struct Mixed {
    struct Full {
        Kind kind;
        std::optional<Either> either;
        Event event;
        std::map<std::string, std::uint8_t> counts;
        std::optional<json::RawValue> raw;
    };
    struct Empty {};
    std::variant<Full, Empty> value;
};
// Only `kind` is required in the full variant. The array form may therefore stop early, as
// `["full",1,["i",null]]` does after `either`, and `["full"]` fails with length 0, since the tag
// is not counted among the elements.
VLX_JSON_UNION(Mixed) {
    using F = Mixed::Full;
    static const auto d = json::tagged_union(
        "Mixed", "t", &Mixed::value,
        json::variant<F>("full", "Full", json::field("kind", &F::kind), json::field("either", &F::either).defaulted(),
                         json::field("event", &F::event).defaulted(), json::field("counts", &F::counts).defaulted(),
                         json::field("raw", &F::raw).defaulted()),
        json::variant<Mixed::Empty>("empty", "Empty"));
    return d;
}

}  // namespace vlx::toy

namespace vlx {
namespace {

using namespace toy;

// Turns a read into one comparable string: the error's message, or `<ok>` when the read succeeds.
// The kind of the error is checked on the way, so each failing case also proves that it was
// reported as a JSON error.
template <class T>
std::string read_error(std::string_view text) {
    auto r = json::deserialize<T>(text);
    if (r.ok()) return "<ok>";
    EXPECT_EQ(r.error().kind(), CliError::Kind::Json);
    return r.error().message();
}

// Reads in two stages, text to buffered content and content to `T`, so `text` must be well-formed
// JSON. The second stage no longer knows where a value stood in the text, and its messages carry
// no position. `flavor` selects the rules: `Buffered` also accepts a value set by its index.
template <class T>
std::string tree_error(std::string_view text, json::TreeFlavor flavor = json::TreeFlavor::Value) {
    auto content = json::parse_content(text);
    EXPECT_TRUE(content.ok()) << text;
    auto r = json::from_content<T>(*content, flavor);
    return r.ok() ? "<ok>" : r.error().message();
}

// `nested(2, "x")` gives `[[x]]`, and zero levels give `inner` alone. `levels` must not be
// negative, since the cast to an unsigned size would turn it into a huge count.
std::string nested(int levels, std::string_view inner = "") {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(levels), ']');
}

// `message` is compared with whatever string the test's helper returns: an error, `<ok>`, written
// JSON or a short label such as `holder w`. In VariantReadFromTheTextAsFromItsBufferedEntries an
// empty one means that the readers are compared with each other only.
struct Case {
    std::string input;
    std::string message;
};

TEST(JsonReader, SyntaxMessagesAndPositions) {
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"\"ab", "EOF while parsing a string at line 1 column 3"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"nulx", "expected ident at line 1 column 4"},
        {"[tru]", "expected ident at line 1 column 5"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"[x]", "expected value at line 1 column 2"},
        {"{\n  \"a\": x}", "expected value at line 2 column 8"},
        {"\"\\q\"", "invalid escape at line 1 column 3"},
        {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
        {"-x", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e400", "number out of range at line 1 column 5"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xe2\x82x\"", "invalid unicode code point at line 1 column 4"},
        {"\"\xe2\x82", "EOF while parsing a string at line 1 column 3"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,2}", "key must be a string at line 1 column 8"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{} x", "trailing characters at line 1 column 4"},
    };
    // Columns count bytes from 1 and restart after a newline. An unexpected byte is reported at
    // itself: in `[1 2]` it is the `2` at column 4. Text that ends early reports the bytes read so
    // far on the line, hence column 0 for empty input. The surrogate bytes ED A0 80 already fail
    // at the second byte, column 3.
    for (const auto& c : cases) EXPECT_EQ(read_error<nlohmann::json>(c.input), c.message) << c.input;
    // The same rules hold for a skipped value and for a record's own fields.
    EXPECT_EQ(read_error<Holder>("{\"x\": tru}"), "expected ident at line 1 column 10");
    // `Holder` has no `x`, so the value is passed over, yet the `]` straight after the comma is
    // still refused, at column 10. The syntax error comes before the missing `worker` could be
    // noticed at the closing brace.
    EXPECT_EQ(read_error<Holder>("{\"x\": [1,]}"), "trailing comma at line 1 column 10");
}

TEST(JsonReader, AnyValueKeepsNumberClassesSortsKeysAndLastDuplicateWins) {
    auto v = json::parse_value(
        R"( {"b": 1, "a": [-2, 2.5, 18446744073709551615, 18446744073709551616], "b": {"z": null, "y": "\u00e9"}} )");
    ASSERT_TRUE(v.ok()) << v.error().message();
    // nlohmann's `is_number_integer` is true for signed and unsigned integers alike, so this
    // checks only that -2 did not become a float. The unsigned class has its own check on the
    // third element.
    EXPECT_TRUE((*v)["a"][0].is_number_integer());
    EXPECT_TRUE((*v)["a"][1].is_number_float());
    EXPECT_TRUE((*v)["a"][2].is_number_unsigned());
    // 18446744073709551615 is the largest 64-bit unsigned value and keeps its integer class. One
    // more no longer fits and is read as a double, which is why it is written back as
    // `1.8446744073709552e+19`.
    EXPECT_TRUE((*v)["a"][3].is_number_float());
    // Shows the key order and the repeat together: `a` comes before `b` and `y` before `z`
    // although the text has them the other way round, and the first `"b":1` has left no trace.
    EXPECT_EQ(json::write_value(*v, json::Layout::Compact),
              R"({"a":[-2,2.5,18446744073709551615,1.8446744073709552e+19],"b":{"y":"é","z":null}})");
    // Escaped text equals its plain spelling; surrogate pairs decode.
    EXPECT_EQ(*json::parse_value(R"("\u0041\/\ud83d\ude00")"), "A/\xF0\x9F\x98\x80");
}

TEST(JsonReader, NestingLimitAt127Levels) {
    EXPECT_TRUE(json::parse_value(nested(127)).ok());
    // The error is raised on the bracket that would open level 128, so with one bracket per byte
    // the column equals the level.
    EXPECT_EQ(read_error<nlohmann::json>(nested(128)), "recursion limit exceeded at line 1 column 128");
    // A record counts as a level; a value-set object form too.
    EXPECT_EQ(read_error<Anything>("{\"value\":" + nested(126) + "}"), "<ok>");
    // The prefix `{"value":` is 9 bytes long and its object is level 1. The 127th bracket would
    // open level 128 and stands at column 9 + 127 = 136. With 126 brackets the same record just
    // fits.
    EXPECT_EQ(read_error<Anything>("{\"value\":" + nested(127) + "}"), "recursion limit exceeded at line 1 column 136");
    // Node i opens at level 2i-1: the value set of the 64th node is read at level 128.
    std::string chain;
    // Opens 63 nodes, each with its `kids` list, which makes 126 levels. The 64th node is supplied
    // by the caller and opens at level 127. `close` must add the same number of `]}` pairs for the
    // text to balance.
    for (int i = 1; i < 64; ++i) chain += "{\"kids\":[";
    auto close = [](std::string s) {
        for (int i = 1; i < 64; ++i) s += "]}";
        return s;
    };
    // The string form of a value set opens no level of its own, so the node at level 127 still
    // reads.
    EXPECT_EQ(read_error<Node>(close(chain + "{\"kind\":\"managed\"}")), "<ok>");
    // The object form needs one level more, 128, and is refused at its brace. The 63 prefixes of 9
    // bytes take 567 columns and `{"kind":{` another 9, which gives column 576.
    EXPECT_EQ(read_error<Node>(close(chain + "{\"kind\":{\"managed\":null}}")),
              "recursion limit exceeded at line 1 column 576");
    // A skipped value is only checked to be well-formed, at any depth.
    EXPECT_EQ(read_error<Holder>("{\"x\":" + nested(100000) + ",\"worker\":{\"id\":\"w\"}}"), "<ok>");
    // The walk over a skipped value gets through 100000 open brackets without reaching a nesting
    // limit. The prefix `{"x":` is 5 bytes, so the brackets end at column 100005 and the `}`,
    // found where a value or `]` should stand, is at 100006.
    EXPECT_EQ(read_error<Holder>("{\"x\":" + std::string(100000, '[') + "}"), "expected value at line 1 column 100006");
}

TEST(JsonRecord, ObjectFormRules) {
    const Case cases[] = {
        {"{}", "missing field `worker` at line 1 column 2"},
        {"[]", "invalid length 0, expected struct Holder with 1 element at line 1 column 2"},
        {"\"a\"", "invalid type: string \"a\", expected struct Holder at line 1 column 3"},
        {"true", "invalid type: boolean `true`, expected struct Holder at line 1 column 4"},
        {" 1.5", "invalid type: floating point `1.5`, expected struct Holder at line 1 column 4"},
        {"{\"worker\": []}", "invalid length 0, expected struct Inner with 2 elements at line 1 column 13"},
        {"{\"worker\": 5}", "invalid type: integer `5`, expected struct Inner at line 1 column 12"},
        {"{\"worker\":{\"id\":\"a\",\"name\":null,\"name\":\"x\"}}", "duplicate field `name` at line 1 column 38"},
        {"{\"worker\":{\"id\":\"a\\\"b\\tc\\n\"},\"x\":1}", "<ok>"},
        {"{\"worker\":{\"id\":null}}", "invalid type: null, expected a string at line 1 column 20"},
        {"{\"worker\":{\"id\":[]}}", "invalid type: sequence, expected a string at line 1 column 17"},
        {"{\"Worker\":{\"id\":\"x\"}}", "missing field `worker` at line 1 column 21"},
        {"{\"worker\":{\"id\":\"x\"}} {}", "trailing characters at line 1 column 23"},
    };
    // The position depends on what is refused. A scalar of the wrong type is reported at its last
    // byte, a list or object at its opening bracket, a repeated key at that key's closing quote,
    // and a missing field at the end of the object. In `{"worker":{"id":[]}}` column 17 is
    // therefore the `[`.
    for (const auto& c : cases) EXPECT_EQ(read_error<Holder>(c.input), c.message) << c.input;

    // Unknown keys with nested values are ignored; null and absent are the same for optional fields.
    auto a = json::deserialize<Holder>(R"({"x":{"y":[1,{"z":[]}]},"worker":{"name":null,"id":"w"}})");
    auto b = json::deserialize<Holder>(R"({"worker":["w",null]})");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->worker, (Inner{"w", std::nullopt}));
    // The object form with its keys out of order and the positional form must give the same
    // record. In the array `null` holds the place of `name`, which the object form could also have
    // left out.
    EXPECT_EQ(b->worker, a->worker);
}

TEST(JsonRecord, PresenceKindsInBothForms) {
    Mix full{"x", 5, {"p", "q"}, true};
    const std::pair<std::string, Mix> good[] = {
        {R"({"a":"x","b":5,"c":["p","q"],"d":true})", full},
        {R"({"a":"x"})", Mix{"x", std::nullopt, {"seed"}, std::nullopt}},
        {R"({"a":"x","b":null,"d":null})", Mix{"x", std::nullopt, {"seed"}, std::nullopt}},
        {R"(["x",5,["p","q"],true])", full},
        {R"(["x",null])", Mix{"x", std::nullopt, {"seed"}, std::nullopt}},
        {R"(["x",5,["p","q"]])", Mix{"x", 5, {"p", "q"}, std::nullopt}},
    };
    // Each text is read whole and compared as a struct, so a default that is wrongly overwritten
    // shows up too. An explicit `null` and a missing key both leave `b` and `d` without a value,
    // while `c` keeps its `seed` in the texts that do not reach it.
    for (const auto& [text, want] : good) {
        auto r = json::deserialize<Mix>(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error().message();
        EXPECT_EQ(*r, want) << text;
    }
    const Case bad[] = {
        {R"({"b":1})", "missing field `a` at line 1 column 7"},
        {R"(["x"])", "invalid length 1, expected struct Mix with 4 elements at line 1 column 5"},
        {R"(["x",1,[],false,0])", "trailing characters at line 1 column 17"},
        {R"(["x",1,[],false,])", "trailing comma at line 1 column 17"},
        {R"(["x",1,[],false)", "EOF while parsing a list at line 1 column 15"},
        {R"({"a":"x","c":null})", "invalid type: null, expected a sequence at line 1 column 17"},
        {R"({"a":"x","b":nil})", "expected ident at line 1 column 15"},
        {R"({"a":"x","b":Null})", "expected value at line 1 column 14"},
    };
    // An array longer than the record is reported by what follows the last field: a further
    // element is "trailing characters", a bare comma a "trailing comma". For the optional `b`, a
    // leading `n` commits the reader to `null`, so `nil` fails at its second letter, column 15,
    // while `Null` is no value at all and fails at column 14.
    for (const auto& c : bad) EXPECT_EQ(read_error<Mix>(c.input), c.message) << c.input;

    // A defaulted field before the missing one moves the count to the missing field.
    EXPECT_EQ(read_error<Detach>("[]"), "invalid length 1, expected struct Detach with 3 elements at line 1 column 2");
    EXPECT_EQ(read_error<Detach>("[null,\"c\"]"),
              "invalid length 2, expected struct Detach with 3 elements at line 1 column 10");
    // `databaseKey` is absent as well but defaulted, so the first field that cannot be filled is
    // `released`. It is reported at the closing brace, column 20, because a later member could
    // have supplied it until then.
    EXPECT_EQ(read_error<Detach>(R"({"collectionId":"c"})"), "missing field `released` at line 1 column 20");
}

TEST(JsonRecord, LenientFieldsReadAnotherTypeAsAbsentInBothForms) {
    const Loose none{std::nullopt, false, std::nullopt, ""};
    const std::pair<std::string, Loose> good[] = {
        {R"({"id":"p","more":true,"items":["a"],"name":"n"})", Loose{"p", true, std::vector<std::string>{"a"}, "n"}},
        {R"({"id":7,"more":"yes","items":{"a":[1,{"b":2}]},"name":null})", none},
        {R"({"id":null,"more":null,"items":[],"name":false})",
         Loose{std::nullopt, false, std::vector<std::string>{}, ""}},
        {R"([[1],1.5,"x",{}])", none},
        {R"(["p",true,null])", Loose{"p", true, std::nullopt, ""}},
    };
    // Each text goes through two readers, straight from the text and through a parsed tree. The
    // results must be equal, so a lenience rule added to one reader has to be added to the other.
    for (const auto& [text, want] : good) {
        auto r = json::deserialize<Loose>(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error().message();
        EXPECT_EQ(*r, want) << text;
        auto tree = json::from_json_value<Loose>(*json::parse_value(text));
        ASSERT_TRUE(tree.ok()) << text << ": " << tree.error().message();
        EXPECT_EQ(*tree, want) << text;
    }
    // A value of the right type is read as usual: an element of another type, or a refused ID, fails.
    EXPECT_EQ(read_error<Loose>(R"({"items":[1]})"),
              "invalid type: integer `1`, expected a string at line 1 column 11");
    // Lenience does not soften the ID check: `..` is a string, the type the field wants, so it is
    // read as usual and refused instead of being taken as absent.
    EXPECT_EQ(tree_error<Loose>(R"({"id":".."})"),
              "invalid value: string \"..\", expected an ID other than `.` or `..`");
    // A skipped value must still be well-formed.
    EXPECT_NE(read_error<Loose>(R"({"more":[1,]})"), "<ok>");
}

TEST(JsonRecord, AnswersReadEveryShapeMemberByMember) {
    using Entries = std::vector<Entry>;
    const Answer none{};
    const std::pair<std::string, Answer> cases[] = {
        // A whole answer that is not an object: every member absent.
        {"null", none},
        {R"("x")", none},
        {"5", none},
        {"true", none},
        {R"([[{"id":"a"}],true,{"id":"b"},3])", none},  // no array form
        // Elements and members that are not objects are entries of defaults.
        {R"({"entries":[1,null,"x",["e","E"],{"id":"e","name":"E"}],"first":"f"})",
         Answer{Entries{{}, {}, {}, {}, {"e", "E"}}, false, {}, std::nullopt}},
        // Of repeated keys the last wins, down to a last one of another type (absent) and a nested
        // entry that keeps nothing of the first.
        {R"({"entries":[{"id":"a"}],"more":true,"entries":[{"id":"b"}],"more":"yes"})",
         Answer{Entries{{"b", std::nullopt}}, false, {}, std::nullopt}},
        {R"({"first":{"id":"a","name":"A"},"first":{"name":"B"},"count":1,"count":null})",
         Answer{std::nullopt, false, {"", "B"}, std::nullopt}},
        {R"({"first":{"id":"a","id":7}})", none},
        {R"({"first":{"id":"a\u0007"},"first":{}})", none},  // a refused ID in a value passed over
    };
    // `Reading::Answer` is passed to both readers. The tree has already lost the earlier of two
    // repeated keys, while the text reader meets them all and has to pass over the earlier ones
    // itself. Equal results show that this selection matches what a parsed tree would hold.
    for (const auto& [text, want] : cases) {
        auto r = json::deserialize<Answer>(text, json::Reading::Answer);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error().message();
        EXPECT_EQ(*r, want) << text;
        auto tree = json::from_json_value<Answer>(*json::parse_value(text), json::Reading::Answer);
        ASSERT_TRUE(tree.ok()) << text << ": " << tree.error().message();
        EXPECT_EQ(*tree, want) << text;
    }
    // What still fails: a body that is not JSON, a member of another type that is not lenient, a
    // refused ID in the value that counts and a missing required field.
    const Case failures[] = {
        {R"({"entries":[)", "EOF while parsing a list at line 1 column 12"},
        {R"("x)", "EOF while parsing a string at line 1 column 2"},
        {R"({"count":"7"})", "invalid type: string \"7\", expected u64 at line 1 column 12"},
        {R"({"entries":[{"id":".."}]})",
         "invalid value: string \"..\", expected an ID other than `.` or `..` at line 1 column 22"},
        {R"({"first":{},"first":{"id":"a\u0007"}})",
         "invalid value: string \"a\\u0007\", expected an ID without control characters at line 1 column 35"},
    };
    // The choice of the last value does not hide a fault in it. With `first` given twice, the `{}`
    // is dropped and the ID in the second one is checked and refused, at the closing quote in
    // column 35. A member that is not lenient, such as `count`, still fails on a string.
    for (const auto& c : failures) {
        auto r = json::deserialize<Answer>(c.input, json::Reading::Answer);
        EXPECT_EQ(r.ok() ? "<ok>" : r.error().message(), c.message) << c.input;
    }
    // The answer reading takes a value that is not an object as one without members. That is
    // enough for fields that have a default, but a required one is then missing, so the complaint
    // is about `worker` and not about the array.
    EXPECT_EQ(json::deserialize<Holder>("[]", json::Reading::Answer).error().message(),
              "missing field `worker` at line 1 column 2");
    EXPECT_EQ(json::from_json_value<Holder>(*json::parse_value("null"), json::Reading::Answer).error().message(),
              "missing field `worker`");
    // The record rules are untouched: the array form and the refusal of repeated keys.
    EXPECT_EQ(json::deserialize<Answer>(R"([null,true])")->more, true);
    // Without a `Reading` argument the record rules apply, and the repeat is refused as soon as
    // the second key is read: column 19 is its closing quote, before its value.
    EXPECT_EQ(read_error<Answer>(R"({"more":true,"more":false})"), "duplicate field `more` at line 1 column 19");
    EXPECT_EQ(read_error<Answer>("null"), "invalid type: null, expected struct Answer at line 1 column 4");
}

// Where the last of repeated keys wins (an answer, a read as the parsed tree would be read), each
// earlier value is passed over unread however little it fits, at every depth and through every
// reader; the record rules still refuse the repeat.
TEST(JsonRecord, LastOfRepeatedKeysWinsAtEveryDepth) {
    struct RepeatCase {
        std::string text;     // the first value of a repeated key does not fit
        std::string last;     // the same text with the last value of each key alone
        std::string refusal;  // the record rules
    };
    const RepeatCase cases[] = {
        {R"({"id":null,"id":"a"})", R"({"id":"a"})", "invalid type: null, expected a string at line 1 column 10"},
        {R"({"id":[{"deep":[1,{"x":null}]}],"id":"a"})", R"({"id":"a"})",
         "invalid type: sequence, expected a string at line 1 column 7"},
        {R"({"id":"a","worker":{"id":7,"name":"x","id":"w"}})", R"({"id":"a","worker":{"name":"x","id":"w"}})",
         "invalid type: integer `7`, expected a string at line 1 column 26"},
        {R"({"id":"a","worker":"w","worker":{"id":"w"}})", R"({"id":"a","worker":{"id":"w"}})",
         "invalid type: string \"w\", expected struct Inner at line 1 column 22"},
        {R"({"id":"a","workers":[{"id":"p","name":5,"name":"n"}]})", R"({"id":"a","workers":[{"id":"p","name":"n"}]})",
         "invalid type: integer `5`, expected a string at line 1 column 39"},
        {R"({"workers":-5,"id":"a","workers":[]})", R"({"id":"a","workers":[]})",
         "invalid type: integer `-5`, expected a sequence at line 1 column 13"},
        // A tagged union: a repeated tag, and a repeated member of the variant.
        {R"({"id":"a","line":{"_tag":7,"error":"e","_tag":"error"}})",
         R"({"id":"a","line":{"_tag":"error","error":"e"}})",
         "invalid type: integer `7`, expected variant identifier at line 1 column 26"},
        {R"({"id":"a","line":{"_tag":"nope","_tag":"error","error":"e"}})",
         R"({"id":"a","line":{"_tag":"error","error":"e"}})",
         "unknown variant `nope`, expected one of `log`, `result`, `error` at line 1 column 31"},
        {R"({"id":"a","line":{"_tag":"log","event":{"stream":1},"event":{"stream":"out","data":"d"}}})",
         R"({"id":"a","line":{"_tag":"log","event":{"stream":"out","data":"d"}}})",
         "invalid type: integer `1`, expected a string"},
        {R"({"id":"a","line":{"_tag":"log","event":{"stream":null,"data":"d","stream":"s"}}})",
         R"({"id":"a","line":{"_tag":"log","event":{"data":"d","stream":"s"}}})",
         "invalid type: unit value, expected a string"},
        // An untagged union: the alternative that fits the last values is the one read.
        {R"({"id":"a","either":{"worker":null,"worker":{"id":"w"}}})", R"({"id":"a","either":{"worker":{"id":"w"}}})",
         "data did not match any variant of untagged enum Either"},
        {R"({"id":"a","either":{"id":false,"id":"i"}})", R"({"id":"a","either":{"id":"i"}})",
         "data did not match any variant of untagged enum Either"},
        {R"({"id":"a","counts":{"x":"many","y":1,"x":2}})", R"({"id":"a","counts":{"y":1,"x":2}})",
         "invalid type: string \"many\", expected u64 at line 1 column 30"},
        {R"({"id":"a","counts":{"x":-1},"counts":{"y":[1],"y":3}})", R"({"id":"a","counts":{"y":3}})",
         "invalid value: integer `-1`, expected u64 at line 1 column 26"},
        {R"({"id":"a","raw":[1],"raw":{"b":1,"a":{"c":1,"c":2}}})", R"({"id":"a","raw":{"a":{"c":2},"b":1}})",
         "duplicate field `raw` at line 1 column 25"},
        {R"({"id":"a","kept":{"x":1},"kept":[{"id":null,"id":"k"}]})", R"({"id":"a","kept":[{"id":"k"}]})",
         "invalid type: map, expected a sequence at line 1 column 18"},
        {R"({"id":"a","kind":{"attached":5,"attached":null}})", R"({"id":"a","kind":"attached"})",
         "invalid type: integer `5`, expected unit at line 1 column 30"},
        {R"({"id":"a","kind":"bogus","kind":"managed"})", R"({"id":"a","kind":"managed"})",
         "unknown variant `bogus`, expected `managed` or `attached` at line 1 column 24"},
    };
    // Folds a result into one string, the record written back or the message in angle brackets. A
    // failed read can then be compared like any other value and never passes for written JSON,
    // which starts with a brace here.
    auto written = [](const Result<Repeats>& r) { return r ? *json::serialize(*r) : "<" + r.error().message() + ">"; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The expected text comes from the strict reader on input without repeats, so it holds the
        // defaults for members the case does not mention and needs no spelling out.
        const std::string want = written(json::deserialize<Repeats>(c.last));
        // Guards the comparisons below. If `last` itself failed to read, `want` would be an error
        // message, and readers failing in the same way would seem to agree.
        ASSERT_EQ(want.front(), '{');
        bool not_json = true;
        EXPECT_EQ(written(json::deserialize<Repeats>(c.text, json::Reading::Answer)), want);
        EXPECT_EQ(written(json::deserialize_as_tree<Repeats>(c.text, not_json)), want);
        EXPECT_EQ(written(json::deserialize_as_tree<Repeats>(c.text, not_json, json::Reading::Answer)), want);
        // Here nlohmann's object has already kept one member per key, the last, so the reader
        // needs no special reading to reach the same result.
        EXPECT_EQ(written(json::from_json_value<Repeats>(*json::parse_value(c.text))), want);
        Repeats buffered;
        std::string error;
        // Buffered content still holds both members of a repeated key, unlike a nlohmann tree, so
        // the reader has to pick the last one itself and must be told to by `Reading::Answer`.
        ASSERT_TRUE(json::detail::from_tree(*json::parse_content(c.text), json::TreeFlavor::Value, json::ops<Repeats>(),
                                            &buffered, error, json::Reading::Answer))
            << error;
        EXPECT_EQ(*json::serialize(buffered), want);
        // In a list kept as text, each element is read the same way.
        const std::string list = "[" + c.text + "," + c.text + "]";
        // The list is kept as text, yet its elements are read by the same last-wins rules.
        // `compact()` must show both elements without the value that was passed over, just as a
        // single record is written.
        for (auto kept : {json::deserialize_as_tree<json::RawList<Repeats>>(list, not_json),
                          json::deserialize<json::RawList<Repeats>>(list, json::Reading::Answer)}) {
            ASSERT_TRUE(kept) << kept.error().message();
            EXPECT_EQ(kept->compact(), "[" + want + "," + want + "]");
        }
        // The same text under the record rules fails on the first fault met from left to right.
        // That is often the misfit of the first value and not the repeat: `"id":null,"id":"a"` is
        // refused for the null, before the second key is reached.
        EXPECT_EQ(read_error<Repeats>(c.text), c.refusal);
    }
    // A value kept as text resolves repeats even when no reading is named: the earlier `"a":[1]`
    // disappears, and so does the inner `"b":1`.
    EXPECT_EQ(json::deserialize<json::RawValue>(R"({"a":[1],"a":{"b":1,"b":2}})")->compact(), R"({"a":{"b":2}})");

    // A last value that does not fit is a fault, with its message; of several, the first in the text.
    const Case faults[] = {
        {R"({"id":"a","id":null})", "invalid type: null, expected a string at line 1 column 19"},
        {R"({"id":7,"workers":[{"id":1}],"id":"a"})",
         "invalid type: integer `1`, expected a string at line 1 column 26"},
        {R"({"id":"a","counts":{"x":1,"x":"y","z":2}})",
         "invalid type: string \"y\", expected u64 at line 1 column 33"},
        {R"({"id":"a","line":{"_tag":"log","_tag":5}})",
         "invalid type: integer `5`, expected variant identifier at line 1 column 39"},
        {R"({"id":"a","line":{"_tag":"error","error":"e","error":null}})",
         "invalid type: unit value, expected a string"},
        {R"({"id":"a","id":{"x":)", "EOF while parsing a value at line 1 column 20"},
    };
    // In `{"id":7,"workers":[{"id":1}],"id":"a"}` the 7 is superseded and causes no error, so the
    // first fault that counts is the 1 at column 26. A text that breaks off inside a last value is
    // reported as a syntax error even though an earlier value of that key was fine.
    for (const auto& c : faults) {
        auto r = json::deserialize<Repeats>(c.input, json::Reading::Answer);
        EXPECT_EQ(r ? "<ok>" : r.error().message(), c.message) << c.input;
    }
    // The tree reader finds the same fault for the same input, the `1` in `workers`, but its
    // message has no position.
    bool not_json = false;
    EXPECT_EQ(
        json::deserialize_as_tree<Repeats>(R"({"id":7,"workers":[{"id":1}],"id":"a"})", not_json).error().message(),
        "invalid type: integer `1`, expected a string");
}

TEST(JsonRecord, AliasesUnknownKeysAndDefaults) {
    // Two repeats are treated differently even under the record rules: a record's field may appear
    // once, while a map takes the last value for a key, here `b` for `dev`. The map is given under
    // its alias.
    auto r = json::deserialize<Config>(R"({"version":"7","spaceIds":{"dev":"a","dev":"b"},"keyring":null})");
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->ids.at("dev"), "b");
    EXPECT_EQ(r->level, 7u);  // the declared default, not the struct's
    EXPECT_FALSE(r->keyring.has_value());
    // Three members go unwritten, each for its own reason: `experiments` is empty, `keyring` is
    // absent and `level` equals its declared default of 7. `ids` is written under its main name
    // although it was read as `spaceIds`.
    EXPECT_EQ(*json::serialize(*r), R"({"version":"7","ids":{"dev":"b"}})");

    // The alias is recognised when its key is read, so the clash is reported at the closing quote
    // of `spaceIds`, column 34, under the field's main name.
    EXPECT_EQ(read_error<Config>(R"({"version":"1","ids":{},"spaceIds":{}})"),
              "duplicate field `ids` at line 1 column 34");
    EXPECT_EQ(read_error<Config>(R"({"version":"1","other":[1]})"),
              "unknown field `other`, expected one of `version`, `ids`, `experiments`, `keyring`, `level` at line 1 "
              "column 22");
    EXPECT_EQ(read_error<Config>(R"({"version":"1","experiments":null})"),
              "invalid type: null, expected a sequence at line 1 column 33");
    EXPECT_EQ(read_error<Config>(R"({"version":"1","ids":[]})"),
              "invalid type: sequence, expected a map at line 1 column 22");
    // The counterpart of the omissions above. A `keyring` of false is present and therefore
    // written, 3 differs from the default of 7, and an empty `ids` is written because no omission
    // rule was declared for it.
    Config c{"1", {}, {"x"}, false, 3};
    EXPECT_EQ(*json::serialize(c), R"({"version":"1","ids":{},"experiments":["x"],"keyring":false,"level":3})");
}

TEST(JsonRecord, NumberClassesAndRanges) {
    const Case cases[] = {
        {R"({"u":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 7"},
        {R"({"u":2.5})", "invalid type: floating point `2.5`, expected u64 at line 1 column 8"},
        {R"({"u":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 8"},
        {R"({"u":1e3})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 8"},
        {R"({"u":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 25"},
        {R"({"u":"5"})", "invalid type: string \"5\", expected u64 at line 1 column 8"},
        {R"({"u":18446744073709551615})", "<ok>"},
        {R"({"i":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 24"},
        {R"({"i":-9223372036854775808})", "<ok>"},
        {R"({"i":-9223372036854775809})",
         "invalid type: floating point `-9.223372036854776e+18`, expected i64 at line 1 column 25"},
        {R"({"small":256})", "invalid value: integer `256`, expected u8 at line 1 column 12"},
        {R"({"small":255})", "<ok>"},
        {R"({"f":true})", "invalid type: boolean `true`, expected f64 at line 1 column 9"},
    };
    // The class of a number is settled before its range. `1.0` and `1e3` are floating point and
    // refused as a type, though their values are whole; 256 is an integer and refused for `u8` as
    // a value. -9223372036854775809 is below the signed range, becomes floating point and so fails
    // as a type, while 9223372036854775808 still fits unsigned and fails as a value.
    for (const auto& c : cases) EXPECT_EQ(read_error<Numbers>(c.input), c.message) << c.input;

    auto n = json::deserialize<Numbers>(R"({"f":3,"i":-5,"u":0})");
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n->f, 3.0);
    // An integer is accepted for a `double` field, and the writer marks the result as floating
    // point again: `3` is read and `3.0` written. The members follow the descriptor's order, not
    // that of the input.
    EXPECT_EQ(*json::serialize(*n), R"({"u":0,"i":-5,"small":0,"f":3.0})");
    // A number too small for a double rounds to zero without an error. That differs from one too
    // large, such as `1e400`, which SyntaxMessagesAndPositions expects to be out of range.
    EXPECT_EQ(json::deserialize<Numbers>(R"({"f":1e-400})")->f, 0.0);
}

TEST(JsonValueSet, FormsAndRefusals) {
    for (const char* text :
         {R"({"type":"managed"})", R"({"type":{"managed":null}})", "{\"type\":{ \"managed\" \n: null }}"}) {
        // The three texts spell one value: the bare name, an object whose single key is the name
        // with a null value, and that object with white space in each gap.
        auto r = json::deserialize<Declared>(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error().message();
        EXPECT_EQ(r->kind, Kind::Managed);
    }
    EXPECT_EQ(json::deserialize<Declared>(R"({"type":"attached","env":"prod"})")->env, Env::Prod);
    const Case cases[] = {
        {R"({"type":"Managed"})", "unknown variant `Managed`, expected `managed` or `attached` at line 1 column 17"},
        {R"({"type":{"managed":{}}})", "invalid type: map, expected unit at line 1 column 20"},
        {R"({"type":{"managed":1}})", "invalid type: integer `1`, expected unit at line 1 column 20"},
        {R"({"type":{"managed":nul}})", "expected ident at line 1 column 23"},
        {R"({"type":{"managed":null,"attached":null}})", "expected value at line 1 column 24"},
        {R"({"type":{}})", "expected value at line 1 column 10"},
        {R"({"type":{1:null}})", "key must be a string at line 1 column 10"},
        {R"({"type":{"managed" null}})", "expected `:` at line 1 column 20"},
        {R"({"type":{"x":null}})", "unknown variant `x`, expected `managed` or `attached` at line 1 column 12"},
        {R"({"type":null})", "expected value at line 1 column 9"},
        {R"({"type":1})", "expected value at line 1 column 9"},
        {R"({"type":[]})", "expected value at line 1 column 9"},
        {R"({"type":{"managed")", "EOF while parsing an object at line 1 column 18"},
        {R"({"type":"managed","env":"production"})",
         "unknown variant `production`, expected one of `local`, `dev`, `stg`, `prod` at line 1 column 36"},
        {R"({"type":"managed","env":null})", "<ok>"},
    };
    // The text reader wants a string or an object with exactly one key. An empty object fails at
    // its `}` in column 10, and a second key fails at the comma in column 24, where the closing
    // brace had to be. A null, number or list is "expected value" at its first byte, but for the
    // optional `env` a null means absent.
    for (const auto& c : cases) EXPECT_EQ(read_error<Declared>(c.input), c.message) << c.input;
    EXPECT_EQ(read_error<Version>("\"2\""), "unknown variant `2`, expected `1` at line 1 column 3");

    // Written as the name; an absent optional member left out.
    EXPECT_EQ(*json::serialize(Declared{Kind::Attached, std::nullopt}), R"({"type":"attached"})");
    // From a parsed value: string or one-key map; from buffered content also by position.
    EXPECT_EQ(tree_error<Declared>(R"({"type":{}})"), "invalid value: map, expected map with a single key");
    // The same mistakes get other words from a tree than from text: "expected string or map" here,
    // "expected value" there. Code that matches on messages has to know which reader produced
    // them.
    EXPECT_EQ(tree_error<Declared>(R"({"type":3})"), "invalid type: integer `3`, expected string or map");
    EXPECT_EQ(tree_error<Declared>(R"({"type":null})"), "invalid type: null, expected string or map");
    EXPECT_EQ(tree_error<Declared>(R"({"type":{"managed":1}})"), "invalid type: integer `1`, expected unit");
    EXPECT_EQ(tree_error<Declared>(R"({"type":{"x":null}})"), "unknown variant `x`, expected `managed` or `attached`");
    // An index is accepted only in the buffered flavor; the default flavor refuses the number 3 as
    // a type. With two names the valid indexes are 0 and 1, so 2 is an invalid value, whereas -1
    // cannot be an index at all and is an invalid type.
    EXPECT_EQ(tree_error<Declared>(R"({"type":1})", json::TreeFlavor::Buffered), "<ok>");
    EXPECT_EQ(tree_error<Declared>(R"({"type":2})", json::TreeFlavor::Buffered),
              "invalid value: integer `2`, expected variant index 0 <= i < 2");
    EXPECT_EQ(tree_error<Declared>(R"({"type":-1})", json::TreeFlavor::Buffered),
              "invalid type: integer `-1`, expected variant identifier");
}

TEST(JsonUnion, ObjectAndArrayForms) {
    // The tag comes last, so `event` has been passed before the reader knows which variant it
    // belongs to, and it must still be read afterwards. The unknown keys `t` and, inside the
    // event, `extra` are ignored.
    auto log = json::deserialize<Line>(R"({"event":{"stream":"stderr","data":"d","extra":1},"t":2,"_tag":"log"})");
    ASSERT_TRUE(log.ok()) << log.error().message();
    EXPECT_EQ(std::get<Line::Log>(log->value).event.stream, "stderr");
    // In the array form the tag must be the first element, and the rest are the variant's fields
    // in their declared order.
    auto err = json::deserialize<Line>(R"(["error", "boom"])");
    ASSERT_TRUE(err.ok());
    EXPECT_EQ(std::get<Line::Error>(err->value).error, "boom");
    auto result = json::deserialize<Line>(R"({"_tag":"result","result":null})");
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(std::get<Line::Result>(result->value).result.is_null());

    const Case cases[] = {
        // Found while collecting: positioned.
        {R"({"event":{}})", "missing field `_tag` at line 1 column 12"},
        {R"({"_tag":"log","_tag":"log"})", "duplicate field `_tag` at line 1 column 20"},
        {R"({"_tag":"Log"})", "unknown variant `Log`, expected one of `log`, `result`, `error` at line 1 column 13"},
        {R"({"_tag":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
        {R"([])", "missing field `_tag` at line 1 column 2"},
        {R"("abc")", "invalid type: string \"abc\", expected internally tagged enum Line at line 1 column 5"},
        {R"({"_tag":"error","error":"e"} x)", "trailing characters at line 1 column 30"},
        // Found in the buffered variant: no position.
        {R"({"_tag":"log"})", "missing field `event`"},
        {R"({"_tag":"log","event":{"stream":"x"}})", "missing field `data`"},
        {R"({"_tag":"error","error":"a","error":"b"})", "duplicate field `error`"},
        {R"(["error"])", "invalid length 0, expected struct variant Line::Error with 1 element"},
        {R"(["error","a","b"])", "invalid length 2, expected 1 element in sequence"},
        {R"(["log",["stdout"]])", "invalid length 1, expected struct Event with 2 elements"},
        {R"(["log",["a","b","c"]])", "invalid length 3, expected 2 elements in sequence"},
        {R"({"_tag":"error","error":null})", "invalid type: unit value, expected a string"},
        {R"({"_tag":"result","result":)" + nested(126) + "}", "<ok>"},
        {R"({"_tag":"result","result":)" + nested(127) + "}", "recursion limit exceeded at line 1 column 153"},
    };
    // Whether a message has a position tells where the fault was found: the tag and the syntax
    // give one, the variant's fields do not. The array form does not count the tag, so
    // `["error","a","b"]` has length 2. The union's object is level 1, leaving 126 for `result`;
    // the 127th bracket is refused at column 26 + 127 = 153.
    for (const auto& c : cases) EXPECT_EQ(read_error<Line>(c.input), c.message) << c.input;

    const Case redeem[] = {
        {R"({"spaceId":"s","status":"pending"})", "<ok>"},
        {R"(["pending"])", "<ok>"},
        {R"(["expired", 1])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["confirmed","t","s"])", "invalid length 2, expected struct variant Redeem::Confirmed with 3 elements"},
        {R"({"status":"confirmed","spaceName":"n"})", "missing field `token`"},
        {R"({"status":"confirmed","token":"t","spaceId":"s","spaceName":null})",
         "invalid type: unit value, expected a string"},
        {R"({"_tag":"confirmed"})", "missing field `status` at line 1 column 20"},
    };
    for (const auto& c : redeem) EXPECT_EQ(read_error<Redeem>(c.input), c.message) << c.input;
    auto confirmed = json::deserialize<Redeem>(R"({"spaceName":"n","token":"t","status":"confirmed","spaceId":"s"})");
    ASSERT_TRUE(confirmed.ok());
    EXPECT_EQ(std::get<Redeem::Confirmed>(confirmed->value).space_id, "s");
    // The tag is written first and the fields follow in descriptor order, whatever order the input
    // had.
    EXPECT_EQ(*json::serialize(*confirmed), R"({"status":"confirmed","token":"t","spaceId":"s","spaceName":"n"})");
}

// A variant is read straight from the text, and reads as the buffered entries of its union's
// object read: the same values and the same messages, without position, under either reading.
TEST(JsonUnion, VariantReadFromTheTextAsFromItsBufferedEntries) {
    // Gives both readers the same output form, the value as JSON or the message in angle brackets,
    // so one string comparison covers success and failure alike.
    auto written = [](bool ok, const Mixed& value, const std::string& error) {
        return ok ? *json::serialize(value) : "<" + error + ">";
    };
    auto from_text = [&](const std::string& text, json::Reading reading) {
        auto r = json::deserialize<Mixed>(text, reading);
        return written(r.ok(), r ? *r : Mixed{}, r ? "" : r.error().message());
    };
    auto from_entries = [&](const std::string& text, json::Reading reading) {
        Mixed value;
        std::string error;
        // Parses to buffered entries first and reads the union from those, with the reading passed
        // along. This is the reference against which the direct path from the text is measured.
        const bool ok = json::detail::from_tree(*json::parse_content(text), json::TreeFlavor::Value, json::ops<Mixed>(),
                                                &value, error, reading);
        return written(ok, value, error);
    };
    // An object left open after `kind` and a comma. A case appends further members and the closing
    // brace, and appending another `kind` makes a repeated key.
    const std::string full = R"({"t":"full","kind":"managed",)";
    const Case cases[] = {
        // Value sets: also by position, or as an object of one key whose value is null.
        {R"({"t":"full","kind":1})", R"({"t":"full","kind":"attached","either":null,"event":{"stream":"","data":""},)"
                                     R"("counts":{},"raw":null})"},
        {R"({"t":"full","kind":2})", "<invalid value: integer `2`, expected variant index 0 <= i < 2>"},
        {R"({"t":"full","kind":-1})", "<invalid type: integer `-1`, expected variant identifier>"},
        {R"({"t":"full","kind":1.5})", "<invalid type: floating point `1.5`, expected variant identifier>"},
        {R"({"t":"full","kind":null})", "<invalid type: unit value, expected variant identifier>"},
        {R"({"t":"full","kind":[0]})", "<invalid type: sequence, expected variant identifier>"},
        {R"({"t":"full","kind":"bogus"})", "<unknown variant `bogus`, expected `managed` or `attached`>"},
        {R"({"t":"full","kind":{"attached":null}})", ""},
        {R"({"t":"full","kind":{}})", "<invalid value: map, expected map with a single key>"},
        {R"({"t":"full","kind":{"bogus":1,"managed":null}})", "<invalid value: map, expected map with a single key>"},
        {R"({"t":"full","kind":{"bogus":null}})", "<unknown variant `bogus`, expected `managed` or `attached`>"},
        {R"({"t":"full","kind":{"attached":1}})", "<invalid type: integer `1`, expected unit>"},
        {R"({"t":"full","kind":{"attached":1,"attached":null}})", ""},
        // An untagged union tries its records as a parsed value; a record's array form has its length.
        {full + R"("either":{"worker":{"id":1}}})", "<data did not match any variant of untagged enum Either>"},
        {full + R"("either":["i",null]})", ""},
        {full + R"("event":["a","b","c"]})", "<invalid length 3, expected 2 elements in sequence>"},
        {full + R"("event":["a"]})", "<invalid length 1, expected struct Event with 2 elements>"},
        {full + R"("event":{"stream":null,"data":"d"}})", "<invalid type: unit value, expected a string>"},
        {full + R"("counts":{"a":300}})", "<invalid value: integer `300`, expected u8>"},
        {full + R"("counts":{"a":"x","a":2}})", ""},
        {full + R"("raw":{"b":[1,{"c":1,"c":2}],"a":null}})", ""},
        // Repeated members of the variant, and the tag among them.
        {full + R"("kind":"attached"})", ""},
        {full + R"("kind":null})", ""},
        {R"({"kind":5,"t":"full","kind":"attached"})", ""},
        {full + R"("event":{"stream":"s","data":1},"event":{"stream":"s","data":"d"}})", ""},
        {R"({"t":"full"})", "<missing field `kind`>"},
        // The array form: the tag, then the fields in order.
        {R"(["full","managed",null,["s","d"],{"a":1},[1]])", ""},
        {R"(["full",1,["i",null]])", ""},
        {R"(["full","managed",null,["s","d"],{},null,7])", "<invalid length 6, expected 5 elements in sequence>"},
        {R"(["full"])", "<invalid length 0, expected struct variant Mixed::Full with 5 elements>"},
        {R"(["empty",1,[2]])", "<invalid length 2, expected 0 elements in sequence>"},
        {R"({"t":"empty","kind":[1,{"a":2}]})", R"({"t":"empty"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Both readings run on each text, and within one reading the two paths must agree,
        // messages included. The two readings may differ from each other, as they do for repeated
        // members. None of these outcomes may name a position, since the faults lie in the
        // variant's fields.
        for (const json::Reading reading : {json::Reading::Record, json::Reading::Answer}) {
            const std::string read = from_text(c.input, reading);
            EXPECT_EQ(read, from_entries(c.input, reading));
            EXPECT_EQ(read.find(" at line "), std::string::npos);
        }
        if (!c.message.empty()) {
            EXPECT_EQ(from_text(c.input, json::Reading::Record), c.message);
        }
    }
    // Under the record rules a repeated member fails; its first value is read before.
    EXPECT_EQ(from_text(full + R"("kind":"attached"})", json::Reading::Record), "<duplicate field `kind`>");
    // With the repeat resolved, the result must be the same as if the earlier `kind` had not been
    // in the text.
    EXPECT_EQ(from_text(full + R"("kind":"attached"})", json::Reading::Answer),
              from_text(R"({"t":"full","kind":"attached"})", json::Reading::Record));
    // The first `event` is read before the second key is met, so its wrong `stream` is the fault
    // reported, not the duplicate.
    EXPECT_EQ(from_text(full + R"("event":{"stream":1},"event":{"stream":"s","data":"d"}})", json::Reading::Record),
              "<invalid type: integer `1`, expected a string>");
    // The tag's own faults, and those of the text, keep their positions.
    const std::string tags = R"({"t":"empty","kind":5,"t":"full","kind":"attached"})";
    // A repeated tag belongs to the union and not to the variant, so it is refused with a
    // position: the closing quote of the second `t`, column 25.
    EXPECT_EQ(from_text(tags, json::Reading::Record), "<duplicate field `t` at line 1 column 25>");
    EXPECT_EQ(from_text(tags, json::Reading::Answer), from_entries(tags, json::Reading::Answer));
    // The last tag selects the variant, so the earlier `empty` has no effect, and within the
    // chosen variant the last `kind` replaces the 5.
    EXPECT_EQ(from_text(tags, json::Reading::Answer),
              from_text(R"({"t":"full","kind":"attached"})", json::Reading::Record));
    // A null `kind` is already a fault in the variant, but the text breaks later, at the `}` in
    // column 32, and the syntax error is the one reported. The reader therefore has to go on to
    // the end of the object before it can report a field's fault.
    EXPECT_EQ(from_text(R"({"t":"full","kind":null,"x":[1,})", json::Reading::Answer),
              "<expected value at line 1 column 32>");
    // The same priority in the array form: there are six elements for five fields, yet the
    // trailing comma is what gets reported.
    EXPECT_EQ(from_text(R"(["full","managed",null,["s","d"],{},null,7,])", json::Reading::Record),
              "<trailing comma at line 1 column 44>");
    // Past a variant, the reader names positions again.
    auto listed = json::deserialize<std::vector<Mixed>>(R"([{"t":"full","kind":{"managed":1}},{"t":7}])");
    // The fault lies in the first element's variant, so it has no position, and the bad tag in the
    // second element is not reached.
    EXPECT_EQ(listed ? "<ok>" : listed.error().message(), "invalid type: integer `1`, expected unit");
    // Now the first element is sound and the second has a number as its tag. The message must
    // carry a position again, column 29, which would be lost if the reader stayed in the mode that
    // leaves positions out.
    listed = json::deserialize<std::vector<Mixed>>(R"([{"t":"full","kind":0},{"t":7}])");
    EXPECT_EQ(listed ? "<ok>" : listed.error().message(),
              "invalid type: integer `7`, expected variant identifier at line 1 column 29");

    // Large members, declared or not, before and after the tag: the values read are the same.
    std::string many = "[0";
    for (int i = 0; i < 50000; ++i) many += ",0";
    many += "]";
    std::string deep;
    // Each turn opens a list and an object, 120 levels in all. The list of zeros inside adds one
    // and the union's own object another, so the deepest value is at level 122, within the limit
    // of 127 for values that are really read.
    for (int i = 0; i < 60; ++i) deep += R"([{"d":)";
    deep += many;
    for (int i = 0; i < 60; ++i) deep += "}]";
    const std::string text = std::string(R"({"x":)") + many + R"(,"raw":)" + deep + R"(,"t":"full","kind":"managed",)" +
                             R"("event":{"stream":"s","data":")" + std::string(1 << 18, 'd') + R"("},"y":)" + deep +
                             "}";
    // `x` and `raw` precede the tag and have to be found again once the variant is known, `y`
    // follows it, and neither `x` nor `y` is declared. The large `data` and the deep `raw` must
    // come through complete under either reading.
    for (const json::Reading reading : {json::Reading::Record, json::Reading::Answer}) {
        auto read = json::deserialize<Mixed>(text, reading);
        ASSERT_TRUE(read.ok()) << read.error().message();
        const auto& f = std::get<Mixed::Full>(read->value);
        EXPECT_EQ(f.event.data, std::string(1 << 18, 'd'));
        // The kept text has to equal what the writer makes of the parsed value, so the two routes
        // to compact text are held to the same form.
        EXPECT_EQ(f.raw->compact(), json::write_value(*json::parse_value(deep), json::Layout::Compact));
        EXPECT_EQ(*json::serialize(*read), from_entries(text, reading));
    }
}

TEST(JsonUntaggedUnion, TriesEachRecordInTurn) {
    // Labels the result with the alternative that was chosen and its ID, or returns the message,
    // so one string shows which record won.
    auto which = [](std::string_view text) -> std::string {
        auto r = json::deserialize<Either>(text);
        if (!r.ok()) return r.error().message();
        if (const auto* h = std::get_if<Holder>(&r->value)) return "holder " + h->worker.id;
        return "inner " + std::get<Inner>(r->value).id;
    };
    const std::string none = "data did not match any variant of untagged enum Either";
    const Case cases[] = {
        {R"({"worker":{"id":"w"}})", "holder w"},
        {R"({"id":"i","name":null})", "inner i"},
        {R"({"id":"i","worker":{"id":"w"}})", "holder w"},  // both fit: the first wins
        {R"(["i",null])", "inner i"},
        {R"({"worker":{}})", none},        // neither: no reason, no position
        {R"({"id":"a","id":"b"})", none},  // a repeated key fails each record
        {R"(5 x)", none},                  // the value is tried before the rest
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"id":"i",)", "EOF while parsing a value at line 1 column 10"},
        {R"({"id":"i"} x)", "trailing characters at line 1 column 12"},
        {nested(128), "recursion limit exceeded at line 1 column 128"},
    };
    // The value must be complete before the alternatives are tried, so a cut-off object gives its
    // own EOF error and too deep a nesting its limit. Text after the value is looked at only when
    // an alternative fits: `5 x` reports that nothing matched, while `{"id":"i"} x` reports the
    // trailing characters.
    for (const auto& c : cases) EXPECT_EQ(which(c.input), c.message) << c.input;

    auto list = json::deserialize<std::vector<Either>>(R"([{"id":"a"},{"worker":{"id":"b"}}])");
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(*json::serialize(*list), R"([{"id":"a"},{"worker":{"id":"b"}}])");  // written as the record held
    auto tree = json::from_json_value<Either>(*json::parse_value(R"({"id":"a","id":"b"})"));
    ASSERT_TRUE(tree.ok());  // a parsed value keeps one member per key
    EXPECT_EQ(std::get<Inner>(tree->value).id, "b");
    // An empty array fits neither record, since `Holder` needs one element and `Inner` two. The
    // message is the same as from text and gives no reason from either attempt.
    auto bad_tree = json::from_json_value<Either>(nlohmann::json::array());
    ASSERT_FALSE(bad_tree.ok());
    EXPECT_EQ(bad_tree.error().message(), none);
}

TEST(JsonRecord, IdsRefuseControlCharactersAndPathNames) {
    // The service's own formats pass whatever they look like; only control characters (and "." or
    // ".." where the ID goes into a path) are refused, read from text and from a parsed value alike.
    const Case cases[] = {
        {R"({"run":"0f9a1c2e-5b6d-4e7f-8a9b-0c1d2e3f4a5b","table":"tbl_01HX3Z"})", "<ok>"},
        {R"({"run":"run 42/a.b","attempt":"Attempt:1","columns":["c-1","\u00e9t\u00e9 \u8868"],"table":"..."})",
         "<ok>"},
        {R"({"run":".","attempt":"..","table":".x"})", "<ok>"},
        {R"({"run":"evil\nsecond","table":"t"})",
         "invalid value: string \"evil\\nsecond\", expected an ID without control characters at line 1 column 21"},
        {R"({"run":"r","attempt":"a\u001b[2J","table":"t"})",
         "invalid value: string \"a\\u001b[2J\", expected an ID without control characters at line 1 column 33"},
        {R"({"run":"r","columns":["ok","bell\u0007"],"table":"t"})",
         "invalid value: string \"bell\\u0007\", expected an ID without control characters at line 1 column 39"},
        {R"({"run":"del\u007f","table":"t"})",
         "invalid value: string \"del\x7f\", expected an ID without control characters at line 1 column 18"},
        {R"({"run":"csi\u009b","table":"t"})",
         "invalid value: string \"csi\xc2\x9b\", expected an ID without control characters at line 1 column 18"},
        {R"({"run":"r","table":".."})",
         "invalid value: string \"..\", expected an ID other than `.` or `..` at line 1 column 23"},
        {R"({"run":"r","table":"."})",
         "invalid value: string \".\", expected an ID other than `.` or `..` at line 1 column 22"},
        {R"({"run":"r","table":"\u0000"})",
         "invalid value: string \"\\u0000\", expected an ID without control characters at line 1 column 27"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_error<Ids>(c.input), c.message) << c.input;
        // For `<ok>` there is no position to find, so `find` returns `npos` and `substr` keeps the
        // whole string. The successful cases need no branch of their own.
        std::string unpositioned = c.message.substr(0, c.message.find(" at line "));
        EXPECT_EQ(tree_error<Ids>(c.input), unpositioned) << c.input;
        auto value = json::parse_value(c.input);
        ASSERT_TRUE(value.ok());
        auto from_value = json::from_json_value<Ids>(*value);
        EXPECT_EQ(from_value.ok() ? "<ok>" : from_value.error().message(), unpositioned) << c.input;
    }
    // Written as they are: the check is for what the service sends.
    EXPECT_EQ(*json::serialize(Ids{"a\nb", std::nullopt, {}, ".."}),
              R"({"run":"a\nb","attempt":null,"columns":[],"table":".."})");
}

TEST(JsonTree, ParsedValueRules) {
    auto value = json::parse_value(R"({"worker":{"id":"x","id":"y"}})");
    ASSERT_TRUE(value.ok());
    auto h = json::from_json_value<Holder>(*value);  // a repeated key in a parsed value: the last wins
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h->worker.id, "y");
    // The same text is refused here and accepted above: the parsed value had dropped the first
    // `id` before the record rules could see it.
    EXPECT_EQ(read_error<Holder>(R"({"worker":{"id":"x","id":"y"}})"), "duplicate field `id` at line 1 column 24");

    EXPECT_EQ(tree_error<Holder>(R"({})"), "missing field `worker`");
    EXPECT_EQ(tree_error<Holder>(R"({"worker":{"id":null}})"), "invalid type: null, expected a string");
    EXPECT_EQ(tree_error<Holder>(R"({"worker":["a"]})"), "invalid length 1, expected struct Inner with 2 elements");
    // A surplus element has its own wording when read from a tree. From text, the same mistake in
    // a record shows up as trailing characters after the last field.
    EXPECT_EQ(tree_error<Holder>(R"({"worker":["a",null,3]})"), "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(tree_error<Holder>(R"(true)"), "invalid type: boolean `true`, expected struct Holder");
    EXPECT_EQ(tree_error<Numbers>(R"({"u":-1})"), "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(tree_error<Numbers>(R"({"u":1.0})"), "invalid type: floating point `1.0`, expected u64");
    EXPECT_EQ(tree_error<Mix>(R"({"a":"x","c":null})"), "invalid type: null, expected a sequence");
    // `spaceName` is missing too. The report names the first absent field in the descriptor's
    // order.
    EXPECT_EQ(tree_error<Redeem>(R"({"status":"confirmed","token":"t"})"), "missing field `spaceId`");
    EXPECT_EQ(tree_error<Redeem>(R"("pending")"),
              "invalid type: string \"pending\", expected internally tagged enum Redeem");

    // Parse once, try a shape, then look at what follows the value.
    std::optional<CliError> trailing;
    // The deferred form returns the value even though something follows it and puts that error
    // into `trailing`. The caller can thus try a shape first, but has to look at `trailing`
    // itself: the read of `Holder` succeeds although the text as a whole is not valid JSON.
    auto first = json::parse_content_deferred(R"({"worker":{"id":"w"}} [)", trailing);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(json::from_content<Holder>(*first, json::TreeFlavor::Value).ok());
    ASSERT_TRUE(trailing.has_value());
    EXPECT_EQ(trailing->message(), "trailing characters at line 1 column 23");
    EXPECT_EQ(json::parse_content("{").error().message(), "EOF while parsing an object at line 1 column 1");

    // A record as a JSON value: keys in byte order, omitted fields left out, absent ones null.
    auto v = json::to_json_value(Mix{"x", std::nullopt, {}, std::nullopt});
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(json::write_value(*v, json::Layout::Compact), R"({"a":"x","b":null,"c":[],"d":null})");
    auto inner = json::to_json_value(Inner{"i", std::nullopt});
    EXPECT_EQ(json::write_value(*inner, json::Layout::Compact), R"({"id":"i"})");
}

TEST(JsonWriter, StringEscapesAndFloatText) {
    std::string s;
    json::append_quoted(s, "\"\t\x01/\xc3\xa9\\\b\f\r\n\x7f");
    EXPECT_EQ(s, "\"\\\"\\t\\u0001/\xc3\xa9\\\\\\b\\f\\r\\n\x7f\"");

    const std::pair<double, const char*> floats[] = {
        {1e16, "1e+16"},
        {0.1, "0.1"},
        {3.0, "3.0"},
        {0.0, "0.0"},
        {-2.5, "-2.5"},
        {1e-5, "0.00001"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1.5e-7, "1.5e-7"},
        {1e-6, "1e-6"},
        {123456.789, "123456.789"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    // Plain notation runs from 0.00001 up to just below 1e16, and beyond that an exponent is used,
    // with a sign in either direction. A whole number keeps `.0` so that it reads back as floating
    // point. JSON has no spelling for NaN or infinity, and both become `null`.
    for (const auto& [value, text] : floats) {
        std::string out;
        json::append_f64(out, value);
        EXPECT_EQ(out, text);
    }
}

TEST(JsonWriter, PrettyLayoutAndOmissions) {
    EXPECT_EQ(*json::serialize(Inner{"a", std::nullopt}, json::Layout::Pretty), "{\n  \"id\": \"a\"\n}");
    EXPECT_EQ(*json::serialize(Mix{"x", std::nullopt, {}, true}, json::Layout::Pretty),
              "{\n  \"a\": \"x\",\n  \"b\": null,\n  \"c\": [],\n  \"d\": true\n}");
    auto any = json::parse_value(R"({"b":[1,{"c":{}}],"a":{},"b":[{"y":1,"x":[2]}]})");
    // Empty lists and objects stay on one line as `[]` and `{}`, while a filled one puts each
    // element on its own line, two spaces deeper. The first `b` is gone because parsing kept the
    // last.
    EXPECT_EQ(json::write_value(*any, json::Layout::Pretty),
              "{\n  \"a\": {},\n  \"b\": [\n    {\n      \"x\": [\n        2\n      ],\n      \"y\": 1\n    }\n  ]\n}");
    EXPECT_EQ(*json::serialize(std::vector<Inner>{}, json::Layout::Pretty), "[]");
    // The level is 0 and not omitted: the writer compares it with the descriptor's 7, not with the
    // struct's initial value. The empty `ids` is written and the empty `experiments` is left out.
    EXPECT_EQ(*json::serialize(Config{}, json::Layout::Pretty),
              "{\n  \"version\": \"\",\n  \"ids\": {},\n  \"level\": 0\n}");
    Anything nothing{nullptr, std::nullopt};
    EXPECT_EQ(*json::serialize(nothing), R"({"value":null})");

    // The byte 0xFF cannot occur in UTF-8, so the path has no JSON text. `serialize` must return
    // an error here and not write altered bytes.
    Pathy bad{std::filesystem::path("a\xff")};
    auto r = json::serialize(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "path contains invalid UTF-8 characters");
}

TEST(JsonWriter, FieldsEmbeddedInTheCallersObject) {
    for (auto [layout, expected] : {std::pair{json::Layout::Compact, R"({"key":"k","id":"a"})"},
                                    std::pair{json::Layout::Pretty, "{\n  \"key\": \"k\",\n  \"id\": \"a\"\n}"}}) {
        std::string out;
        // The caller opens and closes the object, and `write_fields` adds members only. The comma
        // and, in the pretty layout, the line break between `key` and `id` have to come out right
        // across that border, so the writer must remember that a member was already written.
        json::Writer w(layout, out);
        w.begin_object();
        w.key("key");
        w.string("k");
        ASSERT_TRUE(json::write_fields(w, Inner{"a", std::nullopt}));
        w.end_object();
        EXPECT_EQ(out, expected);
    }
    Pathy bad{std::filesystem::path("a\xff")};
    std::string out;
    json::Writer w(json::Layout::Compact, out);
    w.begin_object();
    // A failure is reported through the return value while the object is still open. The text in
    // `out` is then unfinished, and a caller has to discard it instead of closing the object.
    EXPECT_FALSE(json::write_fields(w, bad));
}

TEST(JsonWriter, EscapedForDisplay) {
    const std::pair<std::string, std::string> cases[] = {
        {"{\n\t\"a\": \"x\"\n}", "{\n\t\"a\": \"x\"\n}"},  // the layout's white space stays
        {"\"\x7f\"", "\"\\u007f\""},
        {"\"\xc2\x80\xc2\x9b\xc2\x9f\"", "\"\\u0080\\u009b\\u009f\""},
        {"\"\xc2\xa0\xc3\xa9\xe2\x80\xa8\"", "\"\xc2\xa0\xc3\xa9\xe2\x80\xa8\""},
        {"\"\xff\xe2\x82\"", "\"\xef\xbf\xbd\xef\xbf\xbd\""},  // one U+FFFD for each ill-formed sequence
    };
    // The escapes cover DEL and the range U+0080 to U+009F, tested at both ends. U+00A0, the next
    // code point, stays as it is, and so does U+2028. The bytes FF and the cut-off E2 82 are two
    // ill-formed sequences and give two replacement characters, not three.
    for (const auto& [written, shown] : cases) EXPECT_EQ(json::escape_for_display(written), shown) << written;
}

TEST(JsonRecord, FailedReadLeavesNothingAndListsReadWhole) {
    // Elements of one list may use different forms: the first is an object, the second an array.
    // Each is read by the rules of its own form.
    auto list = json::deserialize<std::vector<Inner>>(R"([{"id":"a"},["b","n"]])");
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].name, "n");
    EXPECT_EQ(read_error<std::vector<Inner>>(R"([{"id":"a"},{}])"), "missing field `id` at line 1 column 14");
    using Counts = std::map<std::string, std::uint64_t>;
    // A map's values are checked like fields, and the fault is placed at the end of the wrong
    // value, column 14, even though an earlier entry was read without trouble.
    EXPECT_EQ(read_error<Counts>(R"({"a":1,"b":"x"})"), "invalid type: string \"x\", expected u64 at line 1 column 14");
}

using toy_flatten::Item;

TEST(JsonFlatten, FieldsGoInlineWithTheirOwnOmissions) {
    // `hidden` is set to true and `note` left absent, so neither may appear. Setting `note`
    // afterwards shows that its omission depends on the value, while that of `hidden` does not.
    Item item{"k", true, {"n", std::nullopt, true}, 3};
    EXPECT_EQ(json::serialize(item).value(), R"({"key":"k","paused":true,"name":"n","after":3})");
    item.summary.note = "x";
    EXPECT_EQ(json::serialize(item, json::Layout::Pretty).value(),
              "{\n  \"key\": \"k\",\n  \"paused\": true,\n  \"name\": \"n\",\n  \"note\": \"x\",\n  \"after\": 3\n}");
    // In a JSON value the keys are sorted, so the flattened members no longer stand together:
    // `name` and `note` fall between `key` and `paused`. The written text above keeps the
    // descriptor's order instead.
    EXPECT_EQ(json::write_value(json::to_json_value(item).value(), json::Layout::Compact),
              R"({"after":3,"key":"k","name":"n","note":"x","paused":true})");
}

TEST(JsonFlatten, RecordIsWrittenOnly) {
    // The text lacks `paused`, but the refusal concerns the record itself and comes instead of a
    // missing-field message. A record with a flattened part can be written and not read, and the
    // tree reader says so in the same words.
    auto text = json::deserialize<Item>(R"({"key":"k"})");
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().message(), "struct Item is written only");
    auto tree = json::from_json_value<Item>(nlohmann::json::object());
    ASSERT_FALSE(tree.ok());
    EXPECT_EQ(tree.error().message(), "struct Item is written only");
}

}  // namespace
}  // namespace vlx
