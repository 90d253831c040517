// The Kelt table records: declarations, schemas, lists and row imports, and every top-level
// Kelt record written and read back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/kelt/catalog.h"
#include "records/kelt/cluster.h"
#include "records/kelt/datasources.h"
#include "records/kelt/jobs.h"
#include "records/kelt/optimization.h"
#include "records/kelt/plans.h"
#include "records/kelt/queries.h"
#include "records/kelt/sql_views.h"
#include "records/kelt/tables.h"
#include "records/kelt/views.h"
#include "support/record_cases.h"

namespace vlx::records::kelt {
namespace {

using test::expect_messages;
using test::expect_round_trip;
using test::RecordCase;

// Wraps column JSON in the smallest declaration around it. The columns text goes inside the array
// brackets, so it may be empty or hold several columns joined by commas. The extra text goes after
// the array, still inside the schema object, and so must begin with its own comma, as in
// ,"uniqueConstraints":null.
std::string declaration(const std::string& columns, const std::string& extra = "") {
    return R"({"table":{"name":"t","title":"T","schema":{"columns":[)" + columns + "]" + extra + "}}}";
}

// Reads one declaration with three differently filled columns, checks what the omitted members
// became, then converts the table to a JSON value and compares the request body. The version
// member at the top is not part of the record and is passed over without an error.
TEST(KeltTableDeclaration, ReadsDefaultsAndWritesTheRequestForm) {
    const std::string text = R"({
  "version": 2,
  "table": {
    "name": "orders", "title": "Orders",
    "schema": {
      "columns": [
        {"name": "ref", "title": "Ref", "type": "text", "mutability": "read_write"},
        {"name": "state", "title": "State", "type": "select",
         "selectOptions": [{"name": "open", "title": "Open"}, {"name": "done", "title": "Done", "color": null}]},
        {"name": "owner", "title": "Owner", "type": "relation", "config": {"entity_type": "collection", "id": " c1 "}}
      ],
      "uniqueConstraints": [{"columns": ["ref"]}]
    }
  }
}
)";
    auto decl = json::deserialize<TableDeclaration>(text);
    ASSERT_TRUE(decl.ok()) << decl.error().message();
    const auto& cols = decl->table.schema.columns;
    // Stops here on a wrong count, because the checks below index the columns directly.
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].mutability, ColumnMutability::ReadWrite);
    // A column without a config holds an empty one rather than no config at all, so callers can
    // use its members without a presence check.
    EXPECT_TRUE(cols[0].config.empty());
    EXPECT_TRUE(cols[0].select_options.empty());
    EXPECT_EQ(cols[1].type, ColumnType::Select);
    // Leaving out mutability gives the restrictive setting, so write access has to be asked for
    // explicitly.
    EXPECT_EQ(cols[1].mutability, ColumnMutability::ReadOnly);
    ASSERT_EQ(cols[1].select_options.size(), 2u);
    // An explicit null colour reads the same as a missing one, which is why the body below has no
    // color for the option done.
    EXPECT_FALSE(cols[1].select_options.at(1)->color.has_value());
    EXPECT_EQ(cols[2].config.id, " c1 ");  // as written: checking it is the command's business
    EXPECT_EQ(decl->table.schema.unique_constraints[0].columns, std::vector<std::string>{"ref"});
    expect_round_trip(*decl);

    // The body of the plan and apply tools: members in key order, no nulls,
    // empty configs and option lists left out, mutability always there.
    auto value = json::to_json_value(decl->table);
    ASSERT_TRUE(value.ok());
    // Just the inner table was converted, so neither the table wrapper nor the version shows up
    // here. Inside a column, config and mutability come before name because the JSON value sorts
    // its keys; the record's own writer keeps field order instead.
    EXPECT_EQ(json::write_value(*value, json::Layout::Compact),
              R"({"name":"orders","schema":{"columns":[)"
              R"({"mutability":"read_write","name":"ref","title":"Ref","type":"text"},)"
              R"({"mutability":"read_only","name":"state","selectOptions":[{"name":"open","title":"Open"},)"
              R"({"name":"done","title":"Done"}],"title":"State","type":"select"},)"
              R"({"config":{"entity_type":"collection","id":" c1 "},"mutability":"read_only","name":"owner",)"
              R"("title":"Owner","type":"relation"}],"uniqueConstraints":[{"columns":["ref"]}]},"title":"Orders"})");
}

// Pins down which inputs read and the exact message for those that do not. The messages are
// compared as text, so changing the field order, a record's name or the list of variants changes
// the expected strings too.
TEST(KeltTableDeclaration, PresenceAndRefusals) {
    // The closing brace is left off on purpose: a case adds further members and then the brace, or
    // the brace alone.
    const std::string col = R"({"name":"a","title":"A","type":"text")";
    // The same column after reading and writing: the default mutability is now spelled out, while
    // the empty config and option list stay away.
    const std::string col_written = R"({"name":"a","title":"A","type":"text","mutability":"read_only"})";
    // A missing member and a null one differ: mutability may be absent, but null is refused, and
    // so is a null config or constraint list. Unknown keys are passed over in the table, so Title
    // merely leaves title missing, while config refuses them. Records also read from arrays in
    // field order. There ["a","A","text"] is enough for a column because its last three members
    // have defaults, but ["o","O"] is too short for an option, whose colour needs its place even
    // though an object may omit it.
    const RecordCase cases[] = {
        {declaration(col + "}"),
         R"({"table":{"name":"t","title":"T","schema":{"columns":[)" + col_written + R"(],"uniqueConstraints":[]}}})"},
        {R"({"version":1})", "error: missing field `table`"},
        {R"({"table":{"name":"t","Title":"T","schema":{"columns":[]}}})", "error: missing field `title`"},
        {declaration(col + "}", R"(,"uniqueConstraints":null)"), "error: invalid type: null, expected a sequence"},
        {declaration(col + R"(,"mutability":null})"), "error: expected value"},
        {declaration(col + R"(,"config":null})"), "error: invalid type: null, expected struct ColumnConfig"},
        {declaration(col + R"(,"config":{}})"),
         R"({"table":{"name":"t","title":"T","schema":{"columns":[)" + col_written + R"(],"uniqueConstraints":[]}}})"},
        {declaration(col + R"(,"config":{"entity_type":"collection","id":"c","type":"x"}})"),
         "error: unknown field `type`, expected `entity_type` or `id`"},
        {declaration(col + R"(,"config":{"entity_type":"table"}})"),
         "error: unknown variant `table`, expected `collection`"},
        {declaration(R"({"name":"a","title":"A","type":"multi-select"})"),
         "error: unknown variant `multi-select`, expected one of `text`, `number`, `checkbox`, `date`, "
         "`timestamp`, `select`, `multi_select`, `person`, `relation`, `json`, `array_text`, `array_number`, "
         "`array_checkbox`, `array_date`, `array_timestamp`, `array_person`, `array_relation`"},
        {declaration(R"({"name":"a","name":"a","title":"A","type":"text"})"), "error: duplicate field `name`"},
        {declaration(col + "}") + " {}", "error: trailing characters"},
        {declaration(col + "}") + " \n\t", "ok"},
        {R"({"table":["t","T",{"columns":[]}]})", "ok"},
        {R"({"table":["t","T"]})", "error: invalid length 2, expected struct DesiredTable with 3 elements"},
        {declaration(R"(["a","A","text"])"), "ok"},
        {declaration(R"(["a","A","text",{},"read_only",[],1])"), "error: trailing characters"},
        {declaration(R"(["a","A"])"), "error: invalid length 2, expected struct DesiredColumn with 6 elements"},
        {declaration(col + R"(,"selectOptions":[["o","O"]]})"),
         "error: invalid length 2, expected struct CreateSelectOption with 3 elements"},
        {declaration(col + R"(,"config":["collection"]})"),
         "error: invalid length 1, expected struct ColumnConfig with 2 elements"},
        {R"({"table":{"name":"t","title":"T","schema":[]}})",
         "error: invalid length 0, expected struct DesiredSchema with 2 elements"},
        // Form, not meaning: duplicate columns and constraints on unknown columns read.
        {declaration(col + "}," + col + "}", R"(,"uniqueConstraints":[{"columns":[]},{"columns":["zz"]}])"), "ok"},
    };
    for (const auto& c : cases) {
        // Gives the record written back as JSON, or the error text without its place in the input,
        // so the expected strings do not depend on how a case is laid out.
        std::string got = test::without_position(test::reread<TableDeclaration>(c.input));
        // The word ok stands for any successful read, for cases where the written form is of no
        // interest.
        if (c.expected == "ok") {
            // Searching backwards from position 0 can match only at the very start, so npos means
            // that the text does not begin with error.
            EXPECT_EQ(got.rfind("error", 0), std::string::npos) << c.input << "\n" << got;
        } else EXPECT_EQ(got, c.expected) << "input: " << c.input;
    }
}

// The config on its own: both members are optional, but no others are allowed.
TEST(KeltColumnConfig, EmptyOnlyIdAndStrictKeys) {
    // A null entity_type equals a missing one, and neither is written. An enum value may also come
    // as an object with the variant as its key and null as its content. In array form the null has
    // to hold the first place so that c lands in id. A bare null is not an empty config.
    const RecordCase cases[] = {
        {"{}", "{}"},
        {R"({"entity_type":null})", "{}"},
        {R"({"id":"c"})", R"({"id":"c"})"},
        {R"({"entity_type":{"collection":null},"id":"c"})", R"({"entity_type":"collection","id":"c"})"},
        {R"([null,"c"])", R"({"id":"c"})"},
        {R"({"id":"c","id":"d"})", "error: duplicate field `id`"},
        {R"({"ID":"c"})", "error: unknown field `ID`, expected `entity_type` or `id`"},
        {"null", "error: invalid type: null, expected struct ColumnConfig"},
    };
    expect_messages<ColumnConfig>(cases);

    // With an id but no entity_type the config does not count as empty, so it has to survive
    // writing; dropping it would lose the id without notice.
    DesiredColumn only_id{"a", "A", ColumnType::ArrayRelation, {std::nullopt, "c"}, ColumnMutability::ReadOnly, {}};
    // Written straight from the record, the members follow field order.
    EXPECT_EQ(test::body(only_id),
              R"({"name":"a","title":"A","type":"array_relation","config":{"id":"c"},"mutability":"read_only"})");
    auto value = json::to_json_value(only_id);
    ASSERT_TRUE(value.ok());
    // The same column through a JSON value: equal content, but sorted keys, with config first and
    // type last.
    EXPECT_EQ(json::write_value(*value, json::Layout::Compact),
              R"({"config":{"id":"c"},"mutability":"read_only","name":"a","title":"A","type":"array_relation"})");
}

// A column in its exact written form, so it can serve as both input and expected output. Unlike a
// desired column, it carries selectOptions even when the list is empty.
const std::string kColumn = R"({"id":"c1","name":"a","title":"A","physicalName":"p_a","type":"text",)"
                            R"("mutability":"read_write","status":"active","selectOptions":[]})";

// A schema answer is stricter than a declaration: uniqueConstraints, mutability and selectOptions
// have no defaults here, and leaving one out is an error.
TEST(KeltTableSchema, ColumnsConstraintsAndWriting) {
    const std::string table = R"({"id":"t1","name":"t","title":"T","physicalName":"p_t","status":"active"})";
    // Columns go inside the brackets, but constraints replace the whole value, brackets included,
    // which lets a case pass null there.
    auto schema = [&](const std::string& columns, const std::string& constraints = "[]") {
        return R"({"table":)" + table + R"(,"columns":[)" + columns + R"(],"uniqueConstraints":)" + constraints + "}";
    };
    // Where input and output differ, the output shows what reading drops: an empty config and the
    // unknown rowCountEstimate and description. The length in an array error is the place of the
    // first required member that is absent, not the number of elements. The five-element column
    // reports 6: place 5 is config, which may be missing, and place 6 is mutability, which may
    // not.
    const RecordCase cases[] = {
        {schema(""), schema("")},
        {schema(kColumn), schema(kColumn)},
        {schema(
             R"({"id":"c1","name":"a","title":"A","physicalName":"p_a","type":"relation","config":{},)"
             R"("mutability":"read_only","status":"error","selectOptions":[{"id":"o","name":"n","title":"","color":"red"}],"rowCountEstimate":3})",
             R"([{"id":"u","columnIds":["c1"],"status":"provisioning","description":"x"}])"),
         schema(R"({"id":"c1","name":"a","title":"A","physicalName":"p_a","type":"relation","mutability":"read_only",)"
                R"("status":"error","selectOptions":[{"id":"o","name":"n","title":"","color":"red"}]})",
                R"([{"id":"u","columnIds":["c1"],"status":"provisioning"}])")},
        {schema(R"(["c1","a","A","p_a","text",{"entity_type":"collection"},"read_only","archived",[]])"),
         schema(
             R"({"id":"c1","name":"a","title":"A","physicalName":"p_a","type":"text",)"
             R"("config":{"entity_type":"collection"},"mutability":"read_only","status":"archived","selectOptions":[]})")},
        {R"({"table":)" + table + R"(,"columns":[]})", "error: missing field `uniqueConstraints`"},
        {schema("", "null"), "error: invalid type: null, expected a sequence"},
        {schema(
             R"({"id":"c","name":"a","title":"A","physicalName":"p","type":"text","mutability":"read_only","status":"active"})"),
         "error: missing field `selectOptions`"},
        {schema(
             R"({"id":"c","name":"a","title":"A","physicalName":"p","type":"text","config":null,"mutability":"read_only","status":"active","selectOptions":[]})"),
         "error: invalid type: null, expected struct ColumnConfig"},
        {schema(R"(["c","a","A","p","text"])"),
         "error: invalid length 6, expected struct SchemaColumn with 9 elements"},
        {schema("", R"([{"id":"u","columnIds":[5],"status":"active"}])"),
         "error: invalid type: integer `5`, expected a string"},
        {schema("", R"([{"id":"u","columnIds":[]}])"), "error: missing field `status`"},
        {R"({"table":{"ID":"t","name":"t","title":"T","physicalName":"p","status":"active"},"columns":[],"uniqueConstraints":[]})",
         "error: missing field `id`"},
        {R"({"table":{"id":"t","name":"t","title":"T","physicalName":"p","status":null},"columns":[],"uniqueConstraints":[]})",
         "error: expected value"},
        {R"({"table":["t","n","T","p","active",1],"columns":[],"uniqueConstraints":[]})", "error: trailing characters"},
        {R"({"table":null,"columns":[],"uniqueConstraints":[]})",
         "error: invalid type: null, expected struct SchemaTable"},
        {schema("") + "\n", schema("")},
        {schema("") + "[]", "error: trailing characters"},
    };
    expect_messages<TableSchemaResponse>(cases);
}

// This record has the members and rules of a schema column; what differs is the name given in its
// error messages.
TEST(KeltMutationColumn, SchemaColumnUnderItsOwnName) {
    // Four elements report length 4, since type is the next one needed, while five report 6
    // because the optional config at place 5 is skipped. When several members are missing, the
    // first in field order is named: type comes before mutability and status. A bad value is
    // reported before missing members, as array-relation shows.
    const RecordCase cases[] = {
        {kColumn, kColumn},
        {R"(["c1","a","A","p_a","text",{"id":"c"},"read_write","active",[]])",
         R"({"id":"c1","name":"a","title":"A","physicalName":"p_a","type":"text","config":{"id":"c"},)"
         R"("mutability":"read_write","status":"active","selectOptions":[]})"},
        {R"(["c1","a","A","p_a"])", "error: invalid length 4, expected struct MutationColumn with 9 elements"},
        {R"(["c1","a","A","p_a","text"])", "error: invalid length 6, expected struct MutationColumn with 9 elements"},
        {R"({"id":"c","name":"a","title":"A","physicalName":"p","selectOptions":[]})", "error: missing field `type`"},
        {R"({"id":"c","name":"a","title":"A","physicalName":"p","type":"text","status":"active","selectOptions":[]})",
         "error: missing field `mutability`"},
        {R"({"id":"c","name":"a","title":"A","physicalName":"p","type":"array-relation"})",
         "error: unknown variant `array-relation`, expected one of `text`, `number`, `checkbox`, `date`, "
         "`timestamp`, `select`, `multi_select`, `person`, `relation`, `json`, `array_text`, `array_number`, "
         "`array_checkbox`, `array_date`, `array_timestamp`, `array_person`, `array_relation`"},
        {"true", "error: invalid type: boolean `true`, expected struct MutationColumn"},
    };
    expect_messages<MutationColumn>(cases);
}

// The written form of a summary with nothing optional filled in. description and rowCountEstimate
// stay as nulls here, whereas an option's colour or an empty config is left out.
const std::string kSummary = R"({"id":"t1","name":"t","title":"T","physicalName":"p","description":null,)"
                             R"("status":"active","rowCountEstimate":null,"updatedAt":"u"})";

// Covers the page, the single summary and the bare list of summaries, which share the summary's
// reader and writer.
TEST(KeltTableList, PagesSummariesAndTheCompactCache) {
    // nextCursor may be left out of an object but is written as null. In an array it keeps its
    // place: [[],false] puts the boolean where the cursor belongs and fails on its type, not on
    // its length. The second summary input gives its status as an object and has an unknown
    // createdAt, which is dropped.
    const RecordCase pages[] = {
        {R"({"tables":[],"hasMore":false})", R"({"tables":[],"nextCursor":null,"hasMore":false})"},
        {R"([[],null,false])", R"({"tables":[],"nextCursor":null,"hasMore":false})"},
        {R"({"tables":[{"id":"t1","name":"t","title":"T","physicalName":"p","status":{"active":null},"updatedAt":"u","createdAt":"x"}],"nextCursor":"c","hasMore":true})",
         R"({"tables":[)" + kSummary + R"(],"nextCursor":"c","hasMore":true})"},
        {R"({"tables":[]})", "error: missing field `hasMore`"},
        {R"({"nextCursor":"c"})", "error: missing field `tables`"},
        {R"({"tables":[],"hasMore":null})", "error: invalid type: null, expected a boolean"},
        {R"({"tables":null,"hasMore":false})", "error: invalid type: null, expected a sequence"},
        {R"([[],null])", "error: invalid length 2, expected struct TableListResponse with 3 elements"},
        {R"([[],false])", "error: invalid type: boolean `false`, expected a string"},
        {R"([[],null,false,1])", "error: trailing characters"},
    };
    expect_messages<TableListResponse>(pages);

    // The estimate is an unsigned 64-bit count: 18446744073709551615, the largest such value,
    // comes back digit for digit, while -1 and 2.5 are refused rather than clamped or rounded. A
    // duplicate key is reported as soon as it is met, before the other members are found missing.
    const RecordCase summaries[] = {
        {R"({"id":"t1","name":"t","title":"T","physicalName":"p","status":"active","rowCountEstimate":18446744073709551615,"updatedAt":"u"})",
         R"({"id":"t1","name":"t","title":"T","physicalName":"p","description":null,"status":"active",)"
         R"("rowCountEstimate":18446744073709551615,"updatedAt":"u"})"},
        {R"({"id":"t","name":"t","title":"T","physicalName":"p","status":"active","rowCountEstimate":-1,"updatedAt":"u"})",
         "error: invalid value: integer `-1`, expected u64"},
        {R"({"id":"t","name":"t","title":"T","physicalName":"p","status":"active","rowCountEstimate":2.5,"updatedAt":"u"})",
         "error: invalid type: floating point `2.5`, expected u64"},
        {R"({"id":"t","name":"t","title":"T","physicalName":"p","status":"deleted","updatedAt":"u"})",
         "error: unknown variant `deleted`, expected one of `provisioning`, `active`, `error`, `archived`"},
        {R"({"name":"t","title":"T","physicalName":"p","status":"active"})", "error: missing field `id`"},
        {R"({"id":"a","id":"a"})", "error: duplicate field `id`"},
        {R"(["t","n","T","p",null,"active",null])",
         "error: invalid length 7, expected struct TableSummary with 8 elements"},
    };
    expect_messages<TableSummary>(summaries);

    // The completion cache: the list, compact, read back with the same reader.
    std::vector<TableSummary> list{{"t1", "n", "T", "p", std::nullopt, SchemaStatus::Active, 0, "u"},
                                   {"t2", "m", "Ü", "q", "d", SchemaStatus::Archived, std::nullopt, "v"}};
    auto text = json::serialize(list, json::Layout::Compact);
    ASSERT_TRUE(text.ok());
    // An estimate of 0 stays 0 and an unknown one becomes null, so the two remain distinct after
    // reading back. The letter Ü is written as it is, not as an escape.
    EXPECT_EQ(*text, R"([{"id":"t1","name":"n","title":"T","physicalName":"p","description":null,"status":"active",)"
                     R"("rowCountEstimate":0,"updatedAt":"u"},{"id":"t2","name":"m","title":"Ü","physicalName":"q",)"
                     R"("description":"d","status":"archived","rowCountEstimate":null,"updatedAt":"v"}])");
    auto back = json::deserialize<std::vector<TableSummary>>(*text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, list);
    // An empty list still gives valid JSON that can be read back, not empty text.
    EXPECT_EQ(*json::serialize(std::vector<TableSummary>{}), "[]");
}

// Checks both sides of a row import: the counts that come back and the operations that are sent.
TEST(KeltRowImport, CountsAndOperations) {
    // The three counts are required and unsigned. Even 1.0 is refused although it is a whole
    // number, because it is written as a floating point value.
    const RecordCase cases[] = {
        {R"({"accepted":2,"upserted":2,"deleted":0})", R"({"accepted":2,"upserted":2,"deleted":0})"},
        {R"([0,18446744073709551615,0])", R"({"accepted":0,"upserted":18446744073709551615,"deleted":0})"},
        {R"({"accepted":2,"upserted":2})", "error: missing field `deleted`"},
        {"{}", "error: missing field `accepted`"},
        {R"({"accepted":-1,"upserted":2,"deleted":0})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"accepted":1.0,"upserted":2,"deleted":0})", "error: invalid type: floating point `1.0`, expected u64"},
        {"[1,2]", "error: invalid length 2, expected struct ApplyRowsResponse with 3 elements"},
    };
    expect_messages<ApplyRowsResponse>(cases);

    ApplyRowsOperation op;
    op.key = {{"ref", "A-1"}};
    // The null is a real cell value and must reach the request; it is not treated as an absent
    // member the way an option's colour is.
    op.values = {{"b", 1}, {"a", nullptr}};
    auto value = json::to_json_value(std::vector<ApplyRowsOperation>{op});
    ASSERT_TRUE(value.ok());
    // The type member comes from the conversion, as the test sets nothing but key and values. The
    // values are added as b, a and written as a, b.
    EXPECT_EQ(json::write_value(*value, json::Layout::Compact),
              R"([{"key":{"ref":"A-1"},"type":"upsert","values":{"a":null,"b":1}}])");
}

// For records that are read directly from text. It returns nothing because the fatal gtest
// assertions need a void function; a failed one leaves just this call, so the samples after it are
// still tried.
template <class T>
void from_text(const std::string& sample) {
    auto value = json::deserialize<T>(sample);
    // Must come before the dereference below, since a failed read holds an error and no record.
    // The sample is printed because many calls share this line.
    ASSERT_TRUE(value.ok()) << value.error().message() << "\n" << sample;
    test::expect_round_trip(*value);
}

// For records that are built from an already parsed JSON value. The sample is parsed, converted,
// written, parsed and converted again, and the two records are compared.
template <class T>
void from_value(const std::string& sample) {
    // The sample has to be valid JSON, because the parsed value is used directly; the check below
    // covers the conversion to the record.
    auto value = json::from_json_value<T>(*json::parse_value(sample));
    ASSERT_TRUE(value.ok()) << value.error().message() << "\n" << sample;
    // Both layouts have to carry the same content; they may differ in white space alone.
    for (json::Layout layout : {json::Layout::Compact, json::Layout::Pretty}) {
        auto text = json::serialize(*value, layout);
        ASSERT_TRUE(text.ok());
        auto back = json::from_json_value<T>(*json::parse_value(*text));
        ASSERT_TRUE(back.ok()) << *text;
        // Compares records, not texts, so key order and left-out empty members in a sample do not
        // matter. The written text is shown on failure.
        EXPECT_TRUE(*back == *value) << *text;
    }
}

// One option with a colour and one without, so that both states go through a round trip in a
// single column.
const std::string kDesiredColumn =
    R"({"name":"a","title":"A","type":"multi_select","config":{"entity_type":"collection","id":"c"},)"
    R"("mutability":"read_write","selectOptions":[{"name":"o","title":"O","color":"blue"},{"name":"p","title":"P"}]})";

// The config has an id but no entity_type, the half-filled case that must not be mistaken for an
// empty config.
const std::string kSchemaColumn =
    R"({"id":"c","name":"a","title":"A","physicalName":"p","type":"relation","config":{"id":"x"},)"
    R"("mutability":"read_only","status":"provisioning","selectOptions":[{"id":"o","name":"n","title":"T","color":"c"}]})";

// The samples fill optional members wherever they can, because a member that the writer forgets
// shows up only if it held something before. A new optional member should be added to its sample
// here for the same reason.
TEST(KeltRoundTrip, RecordsReadFromText) {
    from_text<TableDeclaration>(R"({"table":{"name":"t","title":"T","schema":{"columns":[)" + kDesiredColumn +
                                R"(],"uniqueConstraints":[{"columns":["a"]}]}}})");
    from_text<TableSchemaResponse>(R"({"table":{"id":"t","name":"n","title":"T","physicalName":"p","status":"error"},)"
                                   R"("columns":[)" +
                                   kSchemaColumn +
                                   R"(],"uniqueConstraints":[{"id":"u","columnIds":["c"],"status":"archived"}]})");
    // Changes are given with one side missing: the column change has no desired side, as for a
    // removal, and the option change no current side, as for an addition. Both sides are filled in
    // the title change.
    from_text<TablePlanResponse>(
        R"({"currentFingerprint":"c","planFingerprint":"p","action":"a","tableTitleChange":{"action":"r","current":"A","desired":"B"},)"
        R"("changes":[{"action":"x","current":)" +
        kDesiredColumn +
        R"(,"desired":null}],)"
        R"("selectOptionChanges":[{"action":"y","columnName":"a","current":null,"desired":{"name":"o","title":"O"}}],)"
        R"("uniqueConstraintChanges":[{"action":"z","columns":["a","b"]}],"destructive":true})");
    from_text<TableApplyResponse>(R"({"tableId":"t"})");
    // Uses the largest unsigned 64-bit estimate, which would not survive a detour through a signed
    // or floating point number.
    from_text<TableListResponse>(
        R"({"tables":[{"id":"t","name":"n","title":"T","physicalName":"p","description":"d","status":"active",)"
        R"("rowCountEstimate":18446744073709551615,"updatedAt":"u"}],"nextCursor":"c","hasMore":true})");
    from_text<MutationColumn>(kSchemaColumn);
    from_text<ApplyRowsResponse>(R"({"accepted":1,"upserted":2,"deleted":3})");
    // The query filter is free-form JSON. Its mix of a number and an object with a null has to
    // come back unchanged, including the null.
    from_text<ViewGetResponse>(
        R"({"view":{"id":"v","tableId":"t","name":"n","title":"T","role":"default","generation":1,)"
        R"("externalOwnerId":"o","queryAddressable":true,"sqlAddressable":true,"updatedAt":"u"},)"
        R"("query":{"filter":[1,{"a":null}],"sorts":[{"columnId":"c","direction":"asc"}]},)"
        R"("columns":[{"id":"c","name":"a","physicalName":"p","type":"json","config":{"entity_type":"collection"},)"
        R"("source":"view_column","mutability":"read_only"}]})");
    from_text<EnsureModelViewResponse>(R"({"tableId":"t","viewId":"v"})");
    // Here the index generation is unsigned and takes the 64-bit maximum. The usage counts are
    // maps keyed by operator or direction, and a count of 0 has to stay in its map.
    from_text<TableOptimizationContextResponse>(
        R"({"table":{"id":"t","name":"n","title":"T"},)"
        R"("columns":[{"id":"c","name":"a","title":"A","physicalName":"p","type":"text","compatibleIndexTypes":["trigram","btree"]}],)"
        R"("indexes":[{"id":"i","tableId":"t","columns":[{"id":"c","name":"a","title":"A","type":"text","target":"value",)"
        R"("sortDirection":"asc","nullsPosition":"first"}],"name":"n","indexType":"option_sort_key","accessMethod":"m","status":"s",)"
        R"("summaryStatus":"ss","generation":18446744073709551615,"physicalState":"invalid","errorCode":"e","createdAt":"c","updatedAt":"u"}],)"
        R"("views":[{"id":"v","name":"n","title":"T","columnMetadataAvailability":"unavailable","columns":[{"id":"c","name":"a",)"
        R"("title":"A","type":"date","source":"base","indexable":false}],"filterOperator":"and","filters":[{"columnId":"c","operator":"eq"}],)"
        R"("sorts":[{"columnId":"c","direction":"desc"}],"unresolvedFilterCount":1,"unresolvedSortCount":2}],)"
        R"("columnUsage":[{"columnId":"c","filters":{"eq":1,"a":0},"sorts":{"desc":3},"viewIds":["v"]}]})");
    // The second index has no id, which is allowed and must not turn into an empty string on the
    // way.
    from_text<ColumnOptimization>(
        R"({"tableId":"t","columnId":"c","ready":true,"indexes":[{"id":"i","name":"n","accessMethod":"gin",)"
        R"("target":"option_sort_key","status":"ready"},{"name":"m","accessMethod":"b","target":"v","status":"s"}]})");
    // The same type also reads the failure in the next call. This sample is the success form, with
    // cells held by column id and one cell containing a mixed array.
    from_text<QueryResult>(
        R"({"columns":[{"id":"c","name":"a","title":"A","physicalName":"p","type":"array_person"}],)"
        R"("rows":[{"id":"r","cells":{"c":[1,"x",{"k":true}]}}],"nextCursor":"n","nextOffset":4,"hasMore":true,"limit":5})");
    // The failure form. The path steps try a key alone, an index alone, both together and neither,
    // so each combination must read and compare equal.
    from_text<QueryResult>(
        R"({"status":"error","code":"query_invalid","message":"m","diagnostics":[{"code":"c","message":"m",)"
        R"("path":[{"key":"k"},{"index":2},{"key":"both","index":0},{}]}],"requestId":"r"})");
    from_text<std::vector<CachedCatalogItem>>(R"([{"id":"i","name":"n","title":"","kind":"view"}])");
}

// The same check for records that go through a parsed value first. Its samples also put negative
// numbers into the signed members.
TEST(KeltRoundTrip, RecordsReadFromParsedAnswers) {
    // A row mixes the JSON kinds, from null to a nested object, and its values are kept as they
    // come. The row count is the lowest signed 64-bit number, so the member cannot be narrower or
    // unsigned.
    from_value<SqlQueryResponse>(
        R"({"columns":[{"name":"a","pgType":"text"}],"rows":[[null,1,-2,1.5,"s",[],{"b":1,"a":2}]],)"
        R"("rowCount":-9223372036854775808,"durationMs":12})");
    // generation is signed in this record, unlike in the optimization context above, so -4 is
    // accepted.
    from_value<SqlViewDetail>(
        R"({"id":"v","name":"n","title":"T","description":"d","physicalName":"p","status":"s","generation":-4,)"
        R"("archivedAt":"a","updatedAt":"u","physicalSql":"select 1","columns":[{"name":"c","pgType":"int","keltType":"k"}],"hasVlxId":false})");
    from_value<SqlViewSummary>(
        R"({"id":"v","name":"n","title":"T","physicalName":"p","status":"s","generation":1,"updatedAt":"u"})");
    // The diff fills added, removed and retyped with their differing entry shapes and leaves
    // unchanged as an empty list, which must stay a list.
    from_value<SqlViewPlan>(
        R"({"action":"a","name":"n","title":"T","existingId":"e","physicalName":"p","columns":[],"hasVlxId":true,)"
        R"("breaking":true,"warnings":["w"],"diff":{"added":[{"name":"c","pgType":"int","keltType":"k"}],)"
        R"("removed":[{"name":"r","previousType":"int"}],"retyped":[{"name":"t","previousType":"int","nextType":"text"}],"unchanged":[]}})");
    // One job with its optional members filled, including the nested progress record. The duration
    // is signed, so -5 reads.
    from_value<JobListResponse>(
        R"({"jobs":[{"id":"j","kind":"k","status":"s","label":"l","targetKind":"tk","targetId":"ti","columnId":"c",)"
        R"("columnTitle":"C","attempts":1,"maxAttempts":3,"durationMs":-5,"leaseExpiresAt":"x","progress":{"rowsWritten":1,)"
        R"("rowsDeleted":2,"stage":"s"},"error":"e","pgSqlstate":"23505","actorKind":"a","createdAt":"c","updatedAt":"u",)"
        R"("startedAt":"s","completedAt":"d"}]})");
    from_value<ClusterStatus>(
        R"({"spaceId":"s","status":"failed","provider":"p","size":"m","availableSizes":["m"],"jobId":"j","readRoleReady":true})");
    from_value<ClusterSizesResponse>(
        R"({"sizes":[{"name":"m","default":true,"vcpu":1,"memoryGb":2,"minStorageGb":3,"maxStorageGb":4}]})");
    from_value<CatalogListResponse>(
        R"({"items":[{"id":"i","kind":"matview","name":"n","title":"T","description":"d","physicalName":"p",)"
        R"("status":"s","generation":1,"rowCountEstimate":2,"sourceId":"x","viewPhysicalName":"v","archivedAt":"a",)"
        R"("updatedAt":"u"}],"nextCursor":"c","hasMore":true})");
    // Keys are in snake case here, unlike the camel case of the catalog and job records. The
    // filter again holds free-form JSON with a null inside.
    from_value<DataSourceSubsets>(
        R"({"data_source_id":"d","table_id":"t","model_view_id":"m","last_full_sync_started_at":1,)"
        R"("views":[{"view_id":"v","name":"n","limit":1,"filter":{"b":[1],"a":null},"state":"fits","included_rows":1,)"
        R"("has_more_rows":false,"matching_rows_estimate":2,"spilling_since":-1,"subset_edited_at":3,"problems":["p"]}]})");
    // The state value neverRun is in camel case although the keys around it are not, so the two
    // spellings cannot be derived from one rule.
    from_value<SyncDataSourceStatus>(
        R"({"data_source_id":"d","sync_id":"s","state":"neverRun","force_run_pending":true,"requested":true,)"
        R"("scheduled":true,"limit":9,"last_succeeded_at":"a","last_failed_at":"b","last_error_message":"m",)"
        R"("consecutive_failure_count":2,"unsupported_views":[{"view_id":"v","name":"n","problems":[]}]})");
    from_value<DetachDataSourceResponse>(
        R"({"status":"detached","data_source_id":"d","sync_id":"s","view_id":"v","cleanup_queued":true})");
    from_value<CreatedDatabase>(
        R"({"created":true,"database_id":"db","data_source_id":"d","view_id":"v","model_view_id":"m","table_id":"t"})");
}

}  // namespace
}  // namespace vlx::records::kelt
