// The CSV import: mapping, header matching, cell conversion, keys, and how records are cut into
// batches.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/kelt/rows/import.h"
#include "json/json.h"

namespace vlx {
namespace {

using namespace kelt::rows;
using kelt::ColumnType;
using kelt::SchemaColumn;
using kelt::SchemaStatus;
using kelt::TableSchemaResponse;
using nlohmann::json;

// A directory for test files that is removed with its contents on destruction. The name holds the
// process id, which keeps test processes running at the same time apart; instances within one
// process use the same path, so a file name written twice is overwritten.
class TempDir {
public:
    TempDir() : dir_(std::filesystem::temp_directory_path() / ("vlx-import-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
    }
    ~TempDir() { std::filesystem::remove_all(dir_); }
    std::filesystem::path write(const std::string& name, const std::string& content) const {
        // Binary mode keeps the bytes as given. The stream is a temporary that is flushed and
        // closed at the end of this statement, so the content is in the file before the path is
        // returned.
        std::ofstream(dir_ / name, std::ios::binary) << content;
        return dir_ / name;
    }

private:
    std::filesystem::path dir_;
};

SchemaColumn column(std::string id, std::string name, std::string title, ColumnType type,
                    SchemaStatus status = SchemaStatus::Active) {
    // The status defaults to Active, so a test passes one only where an archived column matters.
    SchemaColumn c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.title = std::move(title);
    c.type = type;
    c.status = status;
    return c;
}

// Values kept as a list of their JSON texts, as a record holds them.
template <class T>
vlx::json::RawList<T> kept(const std::vector<T>& values) {
    vlx::json::RawList<T> list;
    // The list takes the JSON text of a value, so each value is serialized first. The dereference
    // relies on that succeeding, and close() follows the last add.
    for (const T& value : values) list.add(*vlx::json::serialize(value));
    list.close();
    return list;
}

vlx::json::RawList<std::string> texts(const std::vector<std::string>& strings) { return kept(strings); }

// Builds a table with one unique constraint. The key lists column ids, not names: the default "k"
// means the column whose id is k, whatever its name is.
TableSchemaResponse schema(const std::vector<SchemaColumn>& columns, std::vector<std::string> key = {"k"}) {
    TableSchemaResponse s;
    s.columns = kept(columns);
    kelt::UniqueConstraint unique;
    unique.id = "u1";
    unique.column_ids = texts(key);
    s.unique_constraints = kept(std::vector{unique});
    return s;
}

// A mapping comes from a JSON file, from --map options and from --date-format options. The parser
// is checked alone first, then the merge of the three by build_mapping.
TEST(KeltImportMapping, ReadsTheFileAndTheOptions) {
    auto parsed =
        parse_mapping_text(R"({"customer_id":"Customer ID","signup":{"source":"Signup","format":"%m/%d/%Y","x":1}})");
    ASSERT_TRUE(parsed) << parsed.error().message();
    // A plain string is short for a source without a format. The last field is true once a format
    // is given, and the unknown member "x" in the other entry is ignored.
    EXPECT_EQ(parsed->at("customer_id"), (MappingEntry{"Customer ID", std::nullopt, false}));
    EXPECT_EQ(parsed->at("signup"), (MappingEntry{"Signup", "%m/%d/%Y", true}));

    struct Bad {
        const char* text;
        const char* error;
    };
    // A column repeated at the top level is named in the error. A repeated member inside an entry
    // only makes that entry fit neither the string form nor the object form, so it gets the
    // general message. The last text ends after its fifth character, hence column 5.
    const std::vector<Bad> bad = {
        {R"({"a":"x","a":"y"})", "duplicate field `a`"},
        {R"({"a":1})", "data did not match any variant of untagged enum MappingEntry"},
        {R"({"a":{"format":"%Y"}})", "data did not match any variant of untagged enum MappingEntry"},
        {R"({"a":{"source":"x","source":"y"}})", "data did not match any variant of untagged enum MappingEntry"},
        {R"(["a"])", "invalid type: sequence, expected a map"},
        {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
    };
    for (const auto& b : bad) {
        auto r = parse_mapping_text(b.text);
        ASSERT_FALSE(r) << b.text;
        EXPECT_EQ(r.error().message(), b.error) << b.text;
    }

    TempDir dir;
    auto file = dir.write("map.json", R"({"total":"Sum","when":{"source":"When"}})");
    // An option is split at its first equals sign, so "id=Key=Name" maps id to the header
    // "Key=Name". The format for "when" is added to the entry that the file already gave.
    auto built = build_mapping(file, {"id=Key=Name"}, {"when=%d.%m.%Y"});
    ASSERT_TRUE(built) << built.error().message();
    EXPECT_EQ(built->at("id").source, "Key=Name");
    EXPECT_EQ(built->at("when"), (MappingEntry{"When", "%d.%m.%Y", true}));

    struct Refused {
        std::vector<std::string> maps, formats;
        std::string message;
        CliError::Kind kind;
    };
    // These options are merged with the same file, which already maps total and when. That is why
    // "total=Other" counts as a second mapping, while "other=%Y" has no entry to attach to.
    const std::vector<Refused> refused = {
        {{"total=Other"}, {}, "Destination column total is mapped more than once.", CliError::Kind::Usage},
        {{"nodelim"}, {}, "--map must use DESTINATION=VALUE.", CliError::Kind::Usage},
        {{"=Sum"}, {}, "--map destination and value cannot be empty.", CliError::Kind::Usage},
        {{},
         {"other=%Y"},
         "--date-format destination other also needs --map or a mapping-file entry.",
         CliError::Kind::Usage},
        {{}, {"when=%Y", "when=%d"}, "Destination column when has more than one date format.", CliError::Kind::Usage},
    };
    for (const auto& r : refused) {
        auto result = build_mapping(file, r.maps, r.formats);
        ASSERT_FALSE(result) << r.message;
        EXPECT_EQ(result.error().message(), r.message);
        EXPECT_EQ(result.error().kind(), r.kind);
    }
    // Read from a file, the parser's message moves to the cause, and the main message says that
    // the mapping file failed to parse.
    auto dup = build_mapping(dir.write("dup.json", R"({"a":"x","a":"y"})"), {}, {});
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().kind(), CliError::Kind::Json);
    EXPECT_TRUE(dup.error().message().starts_with("Failed to parse mapping file ")) << dup.error().message();
    EXPECT_EQ(dup.error().cause()->text, "duplicate field `a`");
}

TEST(KeltImportMapping, InputFormatFromTheFileName) {
    kelt::rows::ImportArgs args;
    // The extension is compared without regard to case and taken from the last path component, so
    // the dot in "dir.x" does not count. A name that is just ".csv" has no extension by the rules
    // of std::filesystem.
    for (auto [name, ok] : std::vector<std::pair<const char*, bool>>{{"data.CSV", true},
                                                                     {"dir.x/data.csv", true},
                                                                     {"data.txt", false},
                                                                     {"data", false},
                                                                     {".csv", false}}) {
        args.file = name;
        EXPECT_EQ(static_cast<bool>(check_input_format(args)), ok) << name;
    }
    // An explicit input format settles the matter, and the extension is not held against the file.
    args.file = "data.txt";
    args.input_format = kelt::InputFormat::Csv;
    EXPECT_TRUE(check_input_format(args));
}

TEST(KeltImportPlan, MatchesHeadersExactlyThenByNormalizedForm) {
    // The key is the column with id k, named customer_id. Column z is archived, so neither a
    // header nor a mapping may reach it.
    auto s = schema({column("k", "customer_id", "Customer Number", ColumnType::Text),
                     column("e", "contact_email", "E-mail", ColumnType::Text),
                     column("d", "signup", "Signup", ColumnType::Date),
                     column("z", "old", "Old", ColumnType::Text, SchemaStatus::Archived)});

    // "Customer ID" normalizes like the name; "signup" matches exactly.
    auto plan = match_headers(s, {"Customer ID", "signup"}, {}, false);
    ASSERT_TRUE(plan) << plan.error().message();
    ASSERT_EQ(plan->size(), 2u);
    EXPECT_EQ((*plan)[0].column->name, "customer_id");
    EXPECT_EQ((*plan)[0].header_index, 0u);
    EXPECT_TRUE((*plan)[0].is_key);
    EXPECT_FALSE((*plan)[1].is_key);

    struct Case {
        std::vector<std::string> headers;
        ImportMapping mapping;
        bool ignore_unmapped;
        // The checks run in an order that the messages show: with headers {"x","x"} the missing
        // key is reported, not the unmapped headers.
        std::string message;  // empty: accepted
    };
    // Names and titles both count as exact matches, so "customer_id" and "Customer Number" compete
    // for one column and are refused. "Email" and "email" are exact for neither the name nor the
    // title "E-mail", yet both normalize to the title, which is ambiguous as well. An explicit
    // mapping must name an active column and a header that occurs once, and may use a header for
    // one column only. Unmapped headers are listed as often as they occur, as in "a, a".
    const std::vector<Case> cases = {
        // The exact header wins over the normalized one, which is then unmapped.
        {{"customer_id", "Customer ID"}, {}, false, "Unmapped CSV headers: Customer ID."},
        {{"customer_id", "Customer ID"}, {}, true, ""},
        {{"customer_id", "Email", "email"},
         {},
         false,
         "More than one CSV header matches destination column contact_email."},
        {{"customer_id", "Customer Number"},
         {},
         false,
         "More than one CSV header matches destination column customer_id."},
        {{"customer_id", "old"}, {}, false, "Unmapped CSV headers: old."},
        {{"x", "x"}, {}, false, "Every unique-key column must map to a CSV header."},
        {{"ID", "a", "a"}, {{"customer_id", {"ID", {}, false}}}, false, "Unmapped CSV headers: a, a."},
        {{"ID"}, {{"nope", {"ID", {}, false}}}, false, "Mapping refers to unknown destination column nope."},
        {{"ID"}, {{"old", {"ID", {}, false}}}, false, "Mapping refers to unknown destination column old."},
        {{"ID"}, {{"customer_id", {"Missing", {}, false}}}, false, "Mapping refers to missing CSV header Missing."},
        {{"ID", "ID"}, {{"customer_id", {"ID", {}, false}}}, false, "CSV header ID appears more than once."},
        {{"ID"},
         {{"customer_id", {"ID", "%Y", true}}},
         false,
         "Mapping format is only supported for date and timestamp columns, not customer_id."},
        {{"ID"},
         {{"customer_id", {"ID", {}, false}}, {"contact_email", {"ID", {}, false}}},
         false,
         "CSV header ID is mapped more than once."},
    };
    for (const auto& c : cases) {
        auto r = match_headers(s, c.headers, c.mapping, c.ignore_unmapped);
        if (c.message.empty()) {
            EXPECT_TRUE(r) << r.error().message();
        } else {
            ASSERT_FALSE(r) << c.message;
            EXPECT_EQ(r.error().message(), c.message);
        }
    }
    // The unmapped-header error comes with a hint that names both ways out, and has exit code 5.
    auto unmapped = match_headers(s, {"customer_id", "zzz"}, {}, false);
    ASSERT_FALSE(unmapped);
    EXPECT_EQ(unmapped.error().hint(), "Add destination mappings or pass --ignore-unmapped.");
    EXPECT_EQ(unmapped.error().exit_code(), 5);

    // Each pair is the count expected in the message and the number of active constraints to
    // build. An archived one is added in both rounds and must not be counted: the first round has
    // one constraint in the list but reports 0.
    for (auto [count, constraints] : std::vector<std::pair<int, int>>{{0, 0}, {2, 2}}) {
        // Works on a copy, so the schema keeps its single active constraint for the next round.
        auto t = s;
        std::vector<kelt::UniqueConstraint> all;
        for (int i = 0; i < constraints; ++i) all.push_back({"u", texts({"k"}), SchemaStatus::Active});
        all.push_back({"old", texts({"k"}), SchemaStatus::Archived});
        t.unique_constraints = kept(all);
        auto r = match_headers(t, {"customer_id"}, {}, false);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(),
                  "Import requires exactly one active unique constraint; found " + std::to_string(count) + ".");
    }
}

// One record of one cell through a plan of one column.
Result<RowOperation> convert(ColumnType type, const std::string& cell, bool key = false,
                             std::optional<std::string> format = std::nullopt) {
    SchemaColumn c = column("c", "col", "Col", type);
    // Id, name and title all differ, so the select cases can show which of them a cell must hold:
    // "high" is accepted, "High" and "o1" are not.
    c.select_options =
        kept(std::vector<kelt::SelectOption>{{"o1", "high", "High", "red"}, {"o2", "low", "Low", "blue"}});
    // The plan has one column that reads header index 0, matching the one-column text built below.
    ImportPlan plan{*import_column(std::move(format), std::move(c), 0, key)};
    // The cell is always quoted and its quotes are doubled, so commas, quotes and blanks reach the
    // conversion unchanged. The cell ["o1"] becomes "[""o1""]" in the text.
    std::string text = "h\n\"";
    for (char ch : cell) text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    text += "\"\n";
    CsvReader reader = CsvReader::from_text(text);
    CsvRecord record;
    // The reader gives the header line as an ordinary record, so the first call takes "h" and the
    // second takes the cell.
    EXPECT_EQ(reader.next(record), CsvReader::Step::Record);
    EXPECT_EQ(reader.next(record), CsvReader::Step::Record);
    // Index 0 is the first data record. Messages count the header as row 1, so this record is
    // reported as CSV row 2.
    return row_operation(record, plan, 0);
}

// Runs one cell at a time through convert() and compares either the stored JSON value or the
// message. Without the key flag the value ends up in the operation's values.
TEST(KeltImportValues, ConvertsEachTypeOrNamesTheRowAndColumn) {
    // The same UUID in two spellings: a person cell accepts the uppercase one and stores it in
    // lowercase, while a relation cell refuses it.
    const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    // The nil UUID is well formed but refused for both types.
    const std::string nil = "00000000-0000-0000-0000-000000000000";
    struct Case {
        ColumnType type;
        std::string cell;
        // Used by date and timestamp columns and their arrays. Without it a date is read as
        // year-month-day and a timestamp as RFC 3339.
        std::optional<std::string> format;
        json stored;        // when accepted
        std::string error;  // the text after "CSV row 2, column col: "
    };
    // An empty cell stays an empty string for text and select, becomes null for number and JSON,
    // and is refused for checkbox and arrays. Numbers follow JSON grammar, so "+1", "042" and " 1"
    // fail; 1e-400 underflows to 0.0 while 1e400 is out of range. Timestamps are stored in UTC:
    // 19:00:00.5+02:00 becomes 17:00:00.500 and 17:00 at -01:30 becomes 18:30. A format without an
    // offset is taken as UTC. Person arrays may repeat a UUID, relation arrays may not.
    const std::vector<Case> cases = {
        {ColumnType::Text, "", {}, "", ""},
        {ColumnType::Text, " a ", {}, " a ", ""},
        {ColumnType::Select, "", {}, "", ""},
        {ColumnType::Number, "", {}, nullptr, ""},
        {ColumnType::Json, "", {}, nullptr, ""},
        {ColumnType::Checkbox, "", {}, {}, "empty values are not allowed for this type"},
        {ColumnType::ArrayText, "", {}, {}, "empty values are not allowed for this type"},
        {ColumnType::Number, "42", {}, 42, ""},
        {ColumnType::Number, "-3.5", {}, -3.5, ""},
        {ColumnType::Number, "1e3", {}, 1000.0, ""},
        {ColumnType::Number, "18446744073709551615", {}, 18446744073709551615ULL, ""},
        {ColumnType::Number, "1e-400", {}, 0.0, ""},
        {ColumnType::Number, "1e400", {}, {}, "expected a JSON number"},
        {ColumnType::Number, "-1e400", {}, {}, "expected a JSON number"},
        {ColumnType::Number, "+1", {}, {}, "expected a JSON number"},
        {ColumnType::Number, "1,000", {}, {}, "expected a JSON number"},
        {ColumnType::Number, "042", {}, {}, "expected a JSON number"},
        {ColumnType::Number, " 1", {}, {}, "expected a JSON number"},
        {ColumnType::Number, "1 ", {}, {}, "expected a JSON number"},
        {ColumnType::Number, "NaN", {}, {}, "expected a JSON number"},
        {ColumnType::Checkbox, "true", {}, true, ""},
        {ColumnType::Checkbox, "True", {}, {}, "expected true or false"},
        {ColumnType::Checkbox, "1", {}, {}, "expected true or false"},
        {ColumnType::Date, "2026-08-13", {}, "2026-08-13", ""},
        {ColumnType::Date, "2026-02-30", {}, {}, "invalid date: input is out of range"},
        {ColumnType::Date, "2026-8-3", {}, "2026-08-03", ""},
        {ColumnType::Date, "2024-02-29", {}, "2024-02-29", ""},
        {ColumnType::Date, "2023-02-29", {}, {}, "invalid date: input is out of range"},
        {ColumnType::Date, "2026-00-10", {}, {}, "invalid date: input is out of range"},
        {ColumnType::Date, "2026-01-1x", {}, {}, "invalid date: trailing input"},
        {ColumnType::Date, "2026-08-13x", {}, {}, "invalid date: trailing input"},
        {ColumnType::Date, "08/13/2026", "%m/%d/%Y", "2026-08-13", ""},
        {ColumnType::Date, "08/13", "%m/%d", {}, "invalid date: input is not enough for unique date and time"},
        {ColumnType::Date, "08/13/2026", "%Q", {}, "invalid date: bad or unsupported format string"},
        {ColumnType::Date, "Thu 13 Aug 2026", "%a %d %b %Y", "2026-08-13", ""},
        {ColumnType::Date,
         "Fri 13 Aug 2026",
         "%a %d %b %Y",
         {},
         "invalid date: no possible date and time matching input"},
        {ColumnType::Timestamp, "2026-08-13T17:00:00Z", {}, "2026-08-13T17:00:00+00:00", ""},
        {ColumnType::Timestamp, "2026-08-13T19:00:00.5+02:00", {}, "2026-08-13T17:00:00.500+00:00", ""},
        {ColumnType::Timestamp, "2026-08-13T17:00:00.123456789-01:30", {}, "2026-08-13T18:30:00.123456789+00:00", ""},
        {ColumnType::Timestamp, "2026-08-13 17:00", {}, {}, "invalid RFC 3339 timestamp: premature end of input"},
        {ColumnType::Timestamp, "2026-08-13T25:00:00Z", {}, {}, "invalid RFC 3339 timestamp: input is out of range"},
        {ColumnType::Timestamp, "2026-08-13 17:00", "%Y-%m-%d %H:%M", "2026-08-13T17:00:00+00:00", ""},
        {ColumnType::Timestamp, "2026-08-13 17:00 +0200", "%Y-%m-%d %H:%M %z", "2026-08-13T15:00:00+00:00", ""},
        {ColumnType::Timestamp, "08/13/2026 5:00 PM", "%m/%d/%Y %I:%M %p", "2026-08-13T17:00:00+00:00", ""},
        {ColumnType::Timestamp,
         "2026-08-13",
         "%Y-%m-%d",
         {},
         "invalid timestamp: input is not enough for unique date and time"},
        {ColumnType::Person, upper, {}, uuid, ""},
        {ColumnType::Relation, uuid, {}, uuid, ""},
        {ColumnType::Relation, upper, {}, {}, "expected a lowercase hyphenated non-nil UUID"},
        {ColumnType::Person, nil, {}, {}, "expected a canonical non-nil UUID"},
        {ColumnType::Relation, nil, {}, {}, "expected a lowercase hyphenated non-nil UUID"},
        {ColumnType::Person, "0f8fad5bd9cb469fa16570867728950e", {}, {}, "expected a canonical non-nil UUID"},
        {ColumnType::Person, "{" + uuid + "}", {}, {}, "expected a canonical non-nil UUID"},
        {ColumnType::Select, "high", {}, "high", ""},
        {ColumnType::Select, "High", {}, {}, "unknown select option High"},
        {ColumnType::MultiSelect, R"(["high","low"])", {}, json::array({"high", "low"}), ""},
        {ColumnType::MultiSelect, "[]", {}, json::array(), ""},
        {ColumnType::MultiSelect, R"(["o1"])", {}, {}, "unknown select option o1"},
        {ColumnType::MultiSelect, "high", {}, {}, "invalid JSON array: expected value at line 1 column 1"},
        {ColumnType::MultiSelect, R"({"a":1})", {}, {}, "expected a JSON array"},
        {ColumnType::MultiSelect, "[1]", {}, {}, "expected a JSON array of strings"},
        {ColumnType::ArrayNumber, "[1,2.5]", {}, json::array({1, 2.5}), ""},
        {ColumnType::ArrayNumber, "[1e400]", {}, {}, "invalid JSON array: number out of range at line 1 column 6"},
        {ColumnType::ArrayNumber, R"(["1"])", {}, {}, "expected a JSON array of numbers"},
        {ColumnType::ArrayCheckbox, "[true,1]", {}, {}, "expected a JSON array of booleans"},
        {ColumnType::ArrayDate, R"(["08/13/2026"])", "%m/%d/%Y", json::array({"2026-08-13"}), ""},
        {ColumnType::ArrayDate, R"(["2026-13-01"])", {}, {}, "invalid date: input is out of range"},
        {ColumnType::ArrayDate, "[20260101]", {}, {}, "expected a JSON array of date strings"},
        {ColumnType::ArrayTimestamp, R"(["2026-08-13T17:00:00Z"])", {}, json::array({"2026-08-13T17:00:00+00:00"}), ""},
        {ColumnType::ArrayPerson, "[\"" + upper + "\",\"" + uuid + "\"]", {}, json::array({uuid, uuid}), ""},
        {ColumnType::ArrayRelation,
         "[\"" + uuid + "\",\"" + uuid + "\"]",
         {},
         {},
         "relation array contains duplicate UUID " + uuid},
        {ColumnType::ArrayRelation, "[\"" + upper + "\"]", {}, {}, "expected a lowercase hyphenated non-nil UUID"},
        {ColumnType::Json, "\"word\"", {}, "word", ""},
        {ColumnType::Json, " {\"a\":[1]} ", {}, json{{"a", {1}}}, ""},
        {ColumnType::Json, "null", {}, nullptr, ""},
        {ColumnType::Json, "word", {}, {}, "invalid JSON: expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto r = convert(c.type, c.cell, false, c.format);
        const std::string& label = c.cell;
        // An empty error text marks a case that must be accepted. A null in the stored field
        // cannot serve as the mark, because null is a proper result for an empty number.
        if (c.error.empty()) {
            ASSERT_TRUE(r) << label << ": " << r.error().message();
            EXPECT_EQ(r->values.at("col"), c.stored) << label;
            EXPECT_EQ(r->type, "upsert");
        } else {
            ASSERT_FALSE(r) << label;
            EXPECT_EQ(r.error().message(), "CSV row 2, column col: " + c.error) << label;
            // A cell that cannot be converted exits with 1, unlike an empty key, which exits with
            // 5.
            EXPECT_EQ(r.error().exit_code(), 1) << label;
        }
    }
}

TEST(KeltImportValues, EmptyKeysAreRefusedAndKeysAreFiledApart) {
    // Three ways to an empty key: an empty string, a JSON cell whose text parses to null, and an
    // empty number that converts to null. The check therefore looks at the converted value and not
    // just at the cell text.
    for (auto [type, cell] : std::vector<std::pair<ColumnType, std::string>>{{ColumnType::Text, ""},
                                                                             {ColumnType::Json, "null"},
                                                                             {ColumnType::Number, ""}}) {
        auto r = convert(type, cell, true);
        ASSERT_FALSE(r) << cell;
        EXPECT_EQ(r.error().message(), "CSV row 2 has an empty unique-key value for col.");
        EXPECT_EQ(r.error().exit_code(), 5);
    }
    auto r = convert(ColumnType::Text, "A-17", true);
    ASSERT_TRUE(r);
    // A key column goes into the key and is not repeated in values, which stays an empty object
    // and not null.
    EXPECT_EQ(r->key, (json{{"col", "A-17"}}));
    EXPECT_EQ(r->values, json::object());
}

// The passes write each operation's text and key without building JSON values: the same bytes as
// the record written and the key made from it, whatever the order of the plan.
TEST(KeltImportValues, WrittenTextIsTheSerializedOperation) {
    // The names are out of byte order on purpose. Uppercase "Beta" sorts before "amount" and the
    // two-byte name sorts last, while the key columns are spread through the plan, so the writer
    // must reorder them and part keys from values.
    std::vector<SchemaColumn> columns = {
        column("k1", "zeta", "Zeta", ColumnType::Text),      column("c2", "amount", "Amount", ColumnType::Number),
        column("c3", "Beta", "Beta", ColumnType::Checkbox),  column("k2", "j", "J", ColumnType::Json),
        column("c5", "tags", "Tags", ColumnType::ArrayText), column("c6", "when", "When", ColumnType::Timestamp),
        column("c7", "\xC3\xA9", "E", ColumnType::Text),     column("k3", "n", "N", ColumnType::Number),
    };
    auto s = schema(columns, {"k1", "k2", "k3"});
    // The first four data records are accepted and cover quoting, a control character, negative
    // zero, an empty number and both integer edges. The last four each fail in one place: a bad
    // amount, then an empty value for each of the three key columns.
    const std::string csv =
        "zeta,amount,Beta,j,tags,when,\xC3\xA9,n\n"
        "A-1,42,true,\"{\"\"b\"\":1,\"\"a\"\":[1.0,-0.0]}\",\"[\"\"x\"\",\"\"y\"\"]\",2026-08-13T19:00:00.5+02:00,"
        "\"say \"\"hi\"\"\t\x01\\\",1\n"
        "\"B,2\",-3.5,false,7,[],,,-0.0\n"
        "C,1e3,true,\"\"\"text\"\"\",[],2026-08-13T17:00:00Z,\xC3\xA9,18446744073709551615\n"
        "D,,false,[2],[],,,-9223372036854775808\n"
        "E,x,true,1,[],,,1\n"
        ",1,true,1,[],,,1\n"
        "G,1,true,null,[],,,1\n"
        "H,1,true,1,[],,,\n";
    CsvReader reader = CsvReader::from_text(csv);
    CsvRecord record;
    ASSERT_EQ(reader.next(record), CsvReader::Step::Record);
    // The headers equal the column names, so the plan follows the order of the file and not the
    // sorted order of the output.
    auto plan = match_headers(s, record.to_strings(), {}, false);
    ASSERT_TRUE(plan) << plan.error().message();
    // One writer serves all records, so text left over from an earlier record would show up in the
    // comparisons.
    OperationWriter writer(*plan);
    std::vector<std::string> errors;
    // The index counts data records from 0, so a message names row i + 2: the failing records have
    // indexes 4 to 7 and are reported as rows 6 to 9.
    for (std::uint64_t i = 0; reader.next(record) == CsvReader::Step::Record; ++i) {
        Result<RowOperation> operation = row_operation(record, *plan, i);
        Status written = writer.write(record, i);
        // Both ways must agree on whether a record is accepted, and on a refusal they must agree
        // on the message and kind as well.
        ASSERT_EQ(operation.ok(), written.ok()) << i;
        if (!operation) {
            EXPECT_EQ(written.error().message(), operation.error().message());
            EXPECT_EQ(written.error().kind(), operation.error().kind());
            errors.push_back(operation.error().message());
            continue;
        }
        // Compared as bytes, so member order, number spelling and escapes must all be the same as
        // in the serialized operation.
        EXPECT_EQ(writer.text(), *vlx::json::serialize(*operation)) << i;
        EXPECT_EQ(writer.key(), canonical_key(*operation)) << i;
    }
    // The full list also proves that no other record was refused; without it, a row that both ways
    // wrongly refuse would go unnoticed.
    EXPECT_EQ(errors, (std::vector<std::string>{"CSV row 6, column amount: expected a JSON number",
                                                "CSV row 7 has an empty unique-key value for zeta.",
                                                "CSV row 8 has an empty unique-key value for j.",
                                                "CSV row 9 has an empty unique-key value for n."}));
    // The wire form of the first row, keys in ascending byte order at every level.
    reader = CsvReader::from_text(csv);
    ASSERT_EQ(reader.next(record), CsvReader::Step::Record);
    ASSERT_EQ(reader.next(record), CsvReader::Step::Record);
    // The four writes before this one failed, so a correct text here also shows that a failed
    // write leaves nothing behind in the writer.
    ASSERT_TRUE(writer.write(record, 0));
    // The nested object in j is sorted too, although the cell has b before a, and 1.0 and -0.0
    // keep their float form. The tab and the 01 byte are escaped while the two-byte name stays
    // raw.
    EXPECT_EQ(writer.text(), R"({"key":{"j":{"a":[1.0,-0.0],"b":1},"n":1,"zeta":"A-1"},"type":"upsert",)"
                             R"("values":{"Beta":true,"amount":42,"tags":["x","y"],)"
                             R"("when":"2026-08-13T17:00:00.500+00:00",")"
                             "\xC3\xA9"
                             R"(":"say \"hi\"\t\u0001\\"}})");
}

TEST(KeltImportKeys, CanonicalKeysEqualNumbersNotTexts) {
    RowOperation a, b, c;
    a.key = {{"region", 2}, {"id", "A-17"}};
    // The key becomes a list of name and value pairs sorted by name. A number is replaced by the
    // bits of its double in hexadecimal: 2 gives 4000000000000000.
    EXPECT_EQ(canonical_key(a), R"([["id","A-17"],["region","number:4000000000000000"]])");
    a.key = {{"n", 1}};
    b.key = {{"n", 1.0}};
    c.key = {{"n", "1"}};
    // The integer 1 and the float 1.0 are the same double and so the same key, while the text "1"
    // stays a string and differs from both.
    EXPECT_EQ(canonical_key(a), canonical_key(b));
    EXPECT_NE(canonical_key(a), canonical_key(c));
    // Negative zero has other bits than zero, so it must be made equal to zero before the bits are
    // written.
    EXPECT_EQ(canonical_key_value(json(-0.0)), canonical_key_value(json(0)));
    // 9007199254740993 is 2^53 + 1, which has no exact double and rounds to 2^53, so the two
    // integers give one key.
    EXPECT_EQ(canonical_key_value(json(9007199254740993ULL)), canonical_key_value(json(9007199254740992ULL)));
    // Numbers inside nested values are replaced as well, and null is left as it is.
    EXPECT_EQ(canonical_key_value(json{{"a", {1, nullptr}}}), (json{{"a", {"number:3ff0000000000000", nullptr}}}));
}

// Hashes past the memory budget go to sorted runs (merged into one at 64); the first row whose
// hash an earlier row has is found across them, and after it the next.
TEST(KeltImportKeys, LedgerFindsRepeatsAcrossSpilledRuns) {
    // The budget holds two entries, so the 301 added below cannot stay in memory.
    KeyLedger ledger(2 * sizeof(KeyLedger::Entry));
    // Index 250 gets the hash of 3 and index 180 the hash of 40. Multiplying by an odd number is
    // one-to-one modulo 2^64, so no other pair can collide by chance.
    auto hash = [](std::uint64_t i) {
        if (i == 250) i = 3;
        if (i == 180) i = 40;
        return (i + 1) * 0x9E3779B97F4A7C15ULL;
    };
    for (std::uint64_t i = 0; i < 301; ++i) ASSERT_TRUE(ledger.add(hash(i), i));
    EXPECT_GE(ledger.runs(), 1u);
    // With room for two entries, 301 additions spill far more than 64 times, so staying below 64
    // runs shows that runs were merged along the way.
    EXPECT_LT(ledger.runs(), 64u);
    auto first = ledger.first_repeat(std::nullopt);
    ASSERT_TRUE(first);
    // Two layers are checked: the outer one says that the search itself worked, the inner one
    // whether a repeat was found.
    ASSERT_TRUE(*first);
    // The entry holds the index of the later row, not of the row it repeats. Index 180 comes
    // before 250 although its original, 40, lies after 3.
    EXPECT_EQ(**first, (KeyLedger::Entry{hash(40), 180}));
    // The search goes on strictly after the given index, so passing 180 gives the next repeat and
    // not the same one again.
    auto second = ledger.first_repeat(180);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->index, 250u);
    auto none = ledger.first_repeat(250);
    // The end of the repeats is a success with an empty inner value, not an error.
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(KeltImportBatches, BodySizeIsTheExactTextSent) {
    RowOperation op;
    // The quote must be escaped in the JSON text, and the two-byte character counts as two bytes,
    // so a size taken from the raw values would be wrong. The table id below has a quote for the
    // same reason.
    op.key = {{"id", "a\"b"}};
    op.values = {{"n", 1.5}, {"t", "\xC3\xA9"}};
    std::vector<RowOperation> ops(3, op);
    auto size = batch_size("t\"1", ops);
    ASSERT_TRUE(size);
    BatchBody body("t\"1");
    for (const auto& o : ops) body.add(*vlx::json::serialize(o));
    // The size is read before take(), which hands over the text and empties the body. It must
    // agree with batch_size, which works from the operations, and with the length of the final
    // text.
    EXPECT_EQ(body.size(), *size);
    std::string text = body.take();
    EXPECT_EQ(text.size(), *size);
    // Parsing the text shows that the commas and brackets around the added pieces form one valid
    // body.
    EXPECT_EQ(json::parse(text),
              (json{{"tableId", "t\"1"},
                    {"operations", json::array({*vlx::json::to_json_value(op), *vlx::json::to_json_value(op),
                                                *vlx::json::to_json_value(op)})}}));
    EXPECT_TRUE(body.empty());
}

// A snapshot of `csv` for a table keyed by `id` with a text column `v`.
struct Fixture {
    TempDir dir;
    TableSchemaResponse s =
        schema({column("k", "id", "ID", ColumnType::Number), column("v", "v", "V", ColumnType::Text)});
    // Optional because the snapshot can only be made in the constructor body, after the CSV file
    // has been written.
    std::optional<Snapshot> snapshot;
    ImportPlan plan;

    explicit Fixture(const std::string& csv) {
        auto taken = Snapshot::take(dir.write("in.csv", csv));
        // Google Test's ASSERT macros return from the function and cannot be used in a
        // constructor, so these checks are EXPECT and the constructor goes on after a failure.
        EXPECT_TRUE(taken);
        snapshot.emplace(std::move(taken).value());
        auto headers = read_csv_headers(*snapshot);
        EXPECT_TRUE(headers);
        // The headers id and v equal the column names, so no mapping is needed.
        auto p = match_headers(s, *headers, {}, false);
        EXPECT_TRUE(p) << p.error().message();
        plan = *p;
    }
};

// Row i has the id i and sits on CSV row i + 2. The ids are unique, so a repeat has to be added by
// the test. The header line is 5 bytes long, which a caller below uses to cut it off.
std::string rows_csv(int n, std::size_t width = 1) {
    std::string csv = "id,v\n";
    for (int i = 0; i < n; ++i) csv += std::to_string(i) + "," + std::string(width, 'x') + "\n";
    return csv;
}

TEST(KeltImportBatches, CutsByRowCountAndBySizeInOrder) {
    Fixture f(rows_csv(2500));
    ImportLimits limits;
    // No pause between batches, so the test does not wait.
    limits.pause = std::chrono::milliseconds(0);
    auto count = validate_rows(*f.snapshot, "t1", f.plan, limits);
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, 2500u);

    std::vector<std::size_t> sizes;
    std::vector<std::size_t> bytes;
    std::vector<std::string> bodies;
    // Stands in for the service: it records the operation count, the length and the text of every
    // batch. The size is taken before the body is moved away.
    BatchSender send = [&](std::string body, std::size_t operations) -> Result<std::uint64_t> {
        sizes.push_back(operations);
        bytes.push_back(body.size());
        bodies.push_back(std::move(body));
        return operations - 1;  // the service's count is summed, not compared
    };
    auto total = import_rows(*f.snapshot, "t1", f.plan, limits, send);
    ASSERT_TRUE(total);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1000, 1000, 500}));
    // The sender reports one less than it was given, so the sum is 999 + 999 + 499 = 2497 and
    // shows that the total comes from the answers.
    EXPECT_EQ(*total, 2497u);
    // The second batch starts with id 1000, right after the first thousand, so no row is lost or
    // repeated at the cut.
    EXPECT_EQ(json::parse(bodies[1])["operations"][0]["key"]["id"], 1000);

    // By size: the limit is met exactly by two operations of this width.
    sizes.clear();
    bytes.clear();
    bodies.clear();
    // Ids 0 to 4 have one digit and the texts have equal width, so any two of these operations
    // give a body of the same size.
    Fixture g(rows_csv(5, 50));
    RowOperation one;
    one.key = {{"id", 0}};
    one.values = {{"v", std::string(50, 'x')}};
    auto two = batch_size("t1", {one, one});
    ASSERT_TRUE(two);
    // The limit equals the body of two operations, so a third does not fit and five rows are cut
    // into 2, 2 and 1. The first body is exactly as long as the limit, which shows that reaching
    // it is allowed.
    limits.batch_bytes = *two;
    ASSERT_TRUE(import_rows(*g.snapshot, "t1", g.plan, limits, send));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 2, 1}));
    EXPECT_EQ(bytes[0], limits.batch_bytes);
    for (std::size_t b : bytes) EXPECT_LE(b, limits.batch_bytes);

    // One row alone above the limit fails the validation pass.
    limits.batch_bytes = 40;
    auto big = validate_rows(*g.snapshot, "t1", g.plan, limits);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().message(), "CSV row 2 is too large for the 5 MiB Kelt request limit.");
}

TEST(KeltImportBatches, ValidationRefusesDuplicatesBadRowsAndEmptyFiles) {
    struct Case {
        std::string csv;
        std::string message;
        CliError::Kind kind;
    };
    // The key 1.0 on row 4 repeats the 1 on row 2, because keys are compared as numbers. The
    // second file has a third field on row 3 where the header has two, which fails while reading
    // and before any conversion.
    const std::vector<Case> cases = {
        {"id,v\n1,a\n2,b\n1.0,c\n", "CSV row 4 duplicates an earlier unique key.", CliError::Kind::Api},
        {"id,v\n1,a\n2,b,c\n", "Failed to parse CSV row 3", CliError::Kind::Csv},
        {"id,v\n1,a\nx,b\n", "CSV row 3, column id: expected a JSON number", CliError::Kind::Message},
        {"id,v\n", "CSV contains no data rows.", CliError::Kind::Api},
    };
    for (const auto& c : cases) {
        Fixture f(c.csv);
        auto r = validate_rows(*f.snapshot, "t1", f.plan, ImportLimits{});
        ASSERT_FALSE(r) << c.csv;
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(r.error().kind(), c.kind);
    }
    Fixture cased("id,v\n1,a\n2,b\n");
    EXPECT_TRUE(validate_rows(*cased.snapshot, "t1", cased.plan, ImportLimits{}));

    // With room for two hashes in memory: the earliest failure in file order still wins, a
    // repeated key against a later bad row and the other way round.
    ImportLimits small;
    // Room for two hashes forces them out of memory, so repeats have to be found across the
    // spilled runs.
    small.key_memory = 2 * sizeof(KeyLedger::Entry);
    // rows_csv(300) fills rows 2 to 301, so the first added line is row 302. In the first file
    // many later repeats and a bad row 403 must not hide the repeat on row 302. In the second the
    // bad row 302 comes before the repeat on row 303. In the third the repeat directly follows its
    // original.
    const std::vector<std::pair<std::string, std::string>> ordered = {
        {rows_csv(300) + "7,y\n" + rows_csv(100).substr(5) + "z,z\n", "CSV row 302 duplicates an earlier unique key."},
        {rows_csv(300) + "z,z\n7,y\n", "CSV row 302, column id: expected a JSON number"},
        {rows_csv(300) + "299,y\n", "CSV row 302 duplicates an earlier unique key."},
    };
    for (const auto& [csv, message] : ordered) {
        Fixture f(csv);
        auto r = validate_rows(*f.snapshot, "t1", f.plan, small);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), message);
    }
    // A thousand different keys under the same small budget must pass, so spilling and merging may
    // not invent a repeat.
    Fixture many(rows_csv(1000));
    auto count = validate_rows(*many.snapshot, "t1", many.plan, small);
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, 1000u);
}

TEST(KeltImportSnapshot, IsACopyWithoutANameThatOutlivesTheSource) {
    TempDir dir;
    auto path = dir.write("in.csv", "id,v\n1,a\n");
    auto snapshot = Snapshot::take(path);
    ASSERT_TRUE(snapshot);
    // The source is removed before anything is read from the snapshot, so the headers can only
    // come from the copy.
    std::filesystem::remove(path);
    auto headers = read_csv_headers(*snapshot);
    ASSERT_TRUE(headers);
    EXPECT_EQ(*headers, (std::vector<std::string>{"id", "v"}));
    struct stat st {};
    ASSERT_EQ(::fstat(snapshot->fd(), &st), 0);
    // A link count of 0 means that no directory entry leads to the copy; it lives as long as a
    // descriptor is open. The mode gives read and write access to the owner alone.
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Writing "x" is a way to get the directory's path, which TempDir does not offer directly. No
    // file named absent.csv is created there, so opening it fails.
    auto missing = Snapshot::take(dir.write("x", "").parent_path() / "absent.csv");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message().starts_with("Failed to open CSV ")) << missing.error().message();
}

}  // namespace
}  // namespace vlx
