// Kelt table records: the table declaration (defaults, the strict relation
// scope, array forms), schemas, the table list and its completion cache,
// column changes, row import counts and the bodies sent to the table tools.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/kelt/value_sets.h"
#include "json/json.h"
#include "records/kelt/plans.h"
#include "records/kelt/tables.h"
#include "support/record_cases.h"

namespace vlx::kelt {
namespace {

using test::expect_messages;
using test::expect_round_trip;
using test::RecordCase;

// Wraps a column list in a complete declaration for table t. The columns text goes verbatim
// between the brackets, so a case can hold several columns, array forms or duplicate keys. The
// extra text lands after the closing bracket but still inside schema, so it must bring its own
// leading comma, as in ,"uniqueConstraints":null. The result ends at the outermost brace, which
// lets callers append trailing text.
std::string declaration(const std::string& columns, const std::string& extra = "") {
    return R"({"table":{"name":"t","title":"T","schema":{"columns":[)" + columns + "]" + extra + "}}}";
}

// Reads one declaration that mixes given, omitted and null members, then checks the fields, a
// round trip, and the sorted JSON built from the inner table alone.
TEST(KeltTableDeclaration, ReadsDefaultsAndWritesTheRequestForm) {
    // The text also carries a version key beside the table and a newline after the last brace;
    // neither may be refused.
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
    // Fatal on purpose: everything below dereferences decl, which holds a table only when reading
    // succeeded.
    ASSERT_TRUE(decl.ok()) << decl.error().message();
    const auto& cols = decl->table.schema.columns;
    // The size must be settled before indexing, since cols[2] on a shorter vector would be
    // undefined behaviour.
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].mutability, ColumnMutability::ReadWrite);
    // Config is a plain member, not an optional: a column without the key holds an empty config,
    // and empty() is what tells the two apart on writing.
    EXPECT_TRUE(cols[0].config.empty());
    EXPECT_TRUE(cols[0].select_options.empty());
    EXPECT_EQ(cols[1].type, ColumnType::Select);
    // The state column has no mutability in the text, so this value comes from the default.
    EXPECT_EQ(cols[1].mutability, ColumnMutability::ReadOnly);
    ASSERT_EQ(cols[1].select_options.size(), 2u);
    // The color was given as null, which reads the same as leaving the key out.
    EXPECT_FALSE(cols[1].select_options[1].color.has_value());
    EXPECT_EQ(cols[2].config.id, " c1 ");  // as written: checking it is the command's business
    EXPECT_EQ(decl->table.schema.unique_constraints[0].columns, std::vector<std::string>{"ref"});
    expect_round_trip(*decl);

    // The body of the plan and apply tools: members in key order, no nulls,
    // empty configs and option lists left out, mutability always there.
    auto value = json::to_json_value(decl->table);
    ASSERT_TRUE(value.ok());
    // Comparing the compact text pins the sorted order at each level: in a column, config comes
    // before mutability and mutability before name. The spaces around c1 survive as well, so
    // neither reading nor writing trims the id.
    EXPECT_EQ(json::write_value(*value, json::Layout::Compact),
              R"({"name":"orders","schema":{"columns":[)"
              R"({"mutability":"read_write","name":"ref","title":"Ref","type":"text"},)"
              R"({"mutability":"read_only","name":"state","selectOptions":[{"name":"open","title":"Open"},)"
              R"({"name":"done","title":"Done"}],"title":"State","type":"select"},)"
              R"({"config":{"entity_type":"collection","id":" c1 "},"mutability":"read_only","name":"owner",)"
              R"("title":"Owner","type":"relation"}],"uniqueConstraints":[{"columns":["ref"]}]},"title":"Orders"})");
}

// Separates an absent key, which may take a default, from a null one, which is refused for
// uniqueConstraints, mutability and config, and checks the array form of each nested record.
TEST(KeltTableDeclaration, PresenceAndRefusals) {
    // Left without its closing brace so that a case can either close it or append more members
    // first.
    const std::string col = R"({"name":"a","title":"A","type":"text")";
    // The same column as it is written back: the default mutability is spelled out, while empty
    // config and option lists disappear. It is the expected column both for no config and for
    // config {}.
    const std::string col_written = R"({"name":"a","title":"A","type":"text","mutability":"read_only"})";
    // In array form, elements fill members by position and only a missing tail can default.
    // ["a","A","text"] is enough for a column because config, mutability and options default;
    // ["a","A"] stops at index 2, the required type, hence length 2. An option written ["o","O"]
    // is refused although its object form may omit color. An element past the last member gives
    // trailing characters. Keys match by case, so Title is passed over and title counts as
    // missing, whereas an unknown key inside config is an error by itself.
    const RecordCase cases[] = {
        {declaration(col + "}"), R"({"table":{"name":"t","title":"T","schema":{"columns":[)" + col_written +
                                     R"(],"uniqueConstraints":[]}}})"},
        {R"({"version":1})", "error: missing field `table`"},
        {R"({"table":{"name":"t","Title":"T","schema":{"columns":[]}}})", "error: missing field `title`"},
        {declaration(col + "}", R"(,"uniqueConstraints":null)"), "error: invalid type: null, expected a sequence"},
        {declaration(col + R"(,"mutability":null})"), "error: expected value"},
        {declaration(col + R"(,"config":null})"), "error: invalid type: null, expected struct ColumnConfig"},
        {declaration(col + R"(,"config":{}})"), R"({"table":{"name":"t","title":"T","schema":{"columns":[)" +
                                                     col_written + R"(],"uniqueConstraints":[]}}})"},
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
        // The expected messages hold no position, so it has to be taken off before the comparison.
        std::string got = test::without_position(test::reread<TableDeclaration>(c.input));
        // An expectation of ok is a marker, not output: it accepts any result that does not begin
        // with error. Starting rfind at 0 permits a match only at the very beginning, so the word
        // error further inside the written text does not count.
        if (c.expected == "ok") {
            EXPECT_EQ(got.rfind("error", 0), std::string::npos) << c.input << "\n" << got;
        }
        else EXPECT_EQ(got, c.expected) << "input: " << c.input;
    }
}

// Both members are optional and null reads as absent, yet null for the whole record is refused,
// and the array form has to supply both places, as in [null,"c"]. The entity type may also come as
// an object whose single key is the variant name with a null value; it is written back as the
// plain string.
TEST(KeltColumnConfig, EmptyOnlyIdAndStrictKeys) {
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

    // A config holding just an id is not empty, so it must stay in the output even though the
    // entity type is missing. The empty option list at the end is still left out.
    DesiredColumn only_id{"a", "A", ColumnType::ArrayRelation, {std::nullopt, "c"}, ColumnMutability::ReadOnly, {}};
    // This path writes members in record order, name first; the JSON value below holds the same
    // content sorted by key. Both orders are fixed here, so moving a member in the record changes
    // this text but not the other.
    EXPECT_EQ(test::body(only_id),
              R"({"name":"a","title":"A","type":"array_relation","config":{"id":"c"},"mutability":"read_only"})");
    auto value = json::to_json_value(only_id);
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(json::write_value(*value, json::Layout::Compact),
              R"({"config":{"id":"c"},"mutability":"read_only","name":"a","title":"A","type":"array_relation"})");
}

// Already in the exact form the writer produces, so the same string can serve as input and as
// expected output. It has no config because an empty one is not written, but it does show
// selectOptions as [], which this kind of column keeps even when empty, unlike a declared column.
const std::string kColumn = R"({"id":"c1","name":"a","title":"A","physicalName":"p_a","type":"text",)"
                            R"("mutability":"read_write","status":"active","selectOptions":[]})";

// Covers the nested table, column and constraint records of a schema response: what is dropped on
// writing, which members are required, and how errors deep inside surface unchanged.
TEST(KeltTableSchema, ColumnsConstraintsAndWriting) {
    const std::string table = R"({"id":"t1","name":"t","title":"T","physicalName":"p_t","status":"active"})";
    // Columns are placed inside brackets supplied here, while constraints must bring their own, so
    // that a case can pass null in place of the list. The lambda captures the table text by
    // reference and is used only within this test.
    auto schema = [&](const std::string& columns, const std::string& constraints = "[]") {
        return R"({"table":)" + table + R"(,"columns":[)" + columns + R"(],"uniqueConstraints":)" + constraints + "}";
    };
    // Unknown keys such as rowCountEstimate on a column or description on a constraint are
    // accepted and do not reappear. A length error reports the position of the first required
    // element that is missing, not the number given: ["c","a","A","p","text"] has five elements,
    // config at index 5 takes its default, and mutability at index 6 fails, so the message says
    // length 6.
    const RecordCase cases[] = {
        {schema(""), schema("")},
        {schema(kColumn), schema(kColumn)},
        {schema(R"({"id":"c1","name":"a","title":"A","physicalName":"p_a","type":"relation","config":{},)"
                R"("mutability":"read_only","status":"error","selectOptions":[{"id":"o","name":"n","title":"","color":"red"}],"rowCountEstimate":3})",
                R"([{"id":"u","columnIds":["c1"],"status":"provisioning","description":"x"}])"),
         schema(R"({"id":"c1","name":"a","title":"A","physicalName":"p_a","type":"relation","mutability":"read_only",)"
                R"("status":"error","selectOptions":[{"id":"o","name":"n","title":"","color":"red"}]})",
                R"([{"id":"u","columnIds":["c1"],"status":"provisioning"}])")},
        {schema(R"(["c1","a","A","p_a","text",{"entity_type":"collection"},"read_only","archived",[]])"),
         schema(R"({"id":"c1","name":"a","title":"A","physicalName":"p_a","type":"text",)"
                R"("config":{"entity_type":"collection"},"mutability":"read_only","status":"archived","selectOptions":[]})")},
        {R"({"table":)" + table + R"(,"columns":[]})", "error: missing field `uniqueConstraints`"},
        {schema("", "null"), "error: invalid type: null, expected a sequence"},
        {schema(R"({"id":"c","name":"a","title":"A","physicalName":"p","type":"text","mutability":"read_only","status":"active"})"),
         "error: missing field `selectOptions`"},
        {schema(R"({"id":"c","name":"a","title":"A","physicalName":"p","type":"text","config":null,"mutability":"read_only","status":"active","selectOptions":[]})"),
         "error: invalid type: null, expected struct ColumnConfig"},
        {schema(R"(["c","a","A","p","text"])"), "error: invalid length 6, expected struct SchemaColumn with 9 elements"},
        {schema("", R"([{"id":"u","columnIds":[5],"status":"active"}])"), "error: invalid type: integer `5`, expected a string"},
        {schema("", R"([{"id":"u","columnIds":[]}])"), "error: missing field `status`"},
        {R"({"table":{"ID":"t","name":"t","title":"T","physicalName":"p","status":"active"},"columns":[],"uniqueConstraints":[]})",
         "error: missing field `id`"},
        {R"({"table":{"id":"t","name":"t","title":"T","physicalName":"p","status":null},"columns":[],"uniqueConstraints":[]})",
         "error: expected value"},
        {R"({"table":["t","n","T","p","active",1],"columns":[],"uniqueConstraints":[]})", "error: trailing characters"},
        {R"({"table":null,"columns":[],"uniqueConstraints":[]})", "error: invalid type: null, expected struct SchemaTable"},
        {schema("") + "\n", schema("")},
        {schema("") + "[]", "error: trailing characters"},
    };
    expect_messages<TableSchemaResponse>(cases);
}

// Expects the members and written form of a schema column, but with MutationColumn in the
// messages, so the two must not share one error name.
TEST(KeltMutationColumn, SchemaColumnUnderItsOwnName) {
    // Four array elements fail at index 4, the type, while five get past it and past the defaulted
    // config, giving 6. When several members are missing, the first in record order is named: type
    // is reported although mutability and status are absent too. A bad value is reported as soon
    // as it is read, so array-relation wins over the missing members after it.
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

// The written form of a summary whose description and row count were absent. Here absent values
// are written as null, unlike color or config elsewhere, so inputs that omit both keys are still
// expected to give this text.
const std::string kSummary = R"({"id":"t1","name":"t","title":"T","physicalName":"p","description":null,)"
                             R"("status":"active","rowCountEstimate":null,"updatedAt":"u"})";

// Checks a page of tables, then a single summary, then a bare list of summaries as the cache
// stores it.
TEST(KeltTableList, PagesSummariesAndTheCompactCache) {
    // A missing nextCursor reads as absent and is written as null. In array form its place cannot
    // be skipped: [[],false] puts the boolean where the cursor belongs and fails on the type,
    // while [[],null] gets as far as hasMore and fails on the length.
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

    // The row count has to carry the full unsigned 64-bit range: 18446744073709551615 must come
    // back digit for digit, which a double or a signed integer could not hold. A negative number
    // is an invalid value, a fraction an invalid type. A repeated id is reported at once, before
    // the other missing members are looked for.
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
        {R"(["t","n","T","p",null,"active",null])", "error: invalid length 7, expected struct TableSummary with 8 elements"},
    };
    expect_messages<TableSummary>(summaries);

    // The completion cache: the list, compact, read back with the same reader.
    std::vector<TableSummary> list{{"t1", "n", "T", "p", std::nullopt, SchemaStatus::Active, 0, "u"},
                                   {"t2", "m", "Ü", "q", "d", SchemaStatus::Archived, std::nullopt, "v"}};
    // The two entries differ in each optional member: a count of 0 must be written as 0 and not be
    // confused with an absent one, which becomes null. The title Ü must stay as it is rather than
    // turn into an escape.
    auto text = json::serialize(list, json::Layout::Compact);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, R"([{"id":"t1","name":"n","title":"T","physicalName":"p","description":null,"status":"active",)"
                     R"("rowCountEstimate":0,"updatedAt":"u"},{"id":"t2","name":"m","title":"Ü","physicalName":"q",)"
                     R"("description":"d","status":"archived","rowCountEstimate":null,"updatedAt":"v"}])");
    auto back = json::deserialize<std::vector<TableSummary>>(*text);
    ASSERT_TRUE(back.ok());
    // Compares whole records, so a member lost in either direction fails here even if the text
    // above were adjusted to match.
    EXPECT_EQ(*back, list);
    // An empty list is still a list: the cache text is [] and not null or empty text.
    EXPECT_EQ(*json::serialize(std::vector<TableSummary>{}), "[]");
}

// Checks the counts that come back from an import and the operations that are sent for one.
TEST(KeltRowImport, CountsAndOperations) {
    // All three counts are required, in both the object and the array form. The number must be
    // written as an integer: 1.0 is refused although its value is whole.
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

    // The operation type is not set here, so the upsert in the expected text comes from the
    // record's default.
    ApplyRowsOperation op;
    op.key = {{"ref", "A-1"}};
    // The null must survive as "a":null, because inside row values it is data and not an absent
    // member. Giving b before a shows that the output is sorted by key and does not follow
    // insertion order.
    op.values = {{"b", 1}, {"a", nullptr}};
    // The operations are wrapped in a vector, so a single one is still sent as an array.
    auto value = json::to_json_value(std::vector<ApplyRowsOperation>{op});
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(json::write_value(*value, json::Layout::Compact),
              R"([{"key":{"ref":"A-1"},"type":"upsert","values":{"a":null,"b":1}}])");
}

// Unlike a declaration, a plan is written with each of its own keys present, null or [] included,
// so different short inputs lead to the same full text.
TEST(KeltTablePlan, ReadsDefaultsAndWritesEveryKey) {
    // A fragment without the opening brace and with a trailing comma: each case adds the brace
    // before it and at least one member after it.
    const std::string head = R"("currentFingerprint":"c","planFingerprint":"p","action":"update",)";
    // The full text expected for a plan with no changes. Three inputs must produce it: one that
    // omits the title change and the constraint changes, one with an unknown warnings key, and the
    // array form.
    const std::string empty = R"({"currentFingerprint":"c","planFingerprint":"p","action":"update",)"
                              R"("tableTitleChange":null,"changes":[],"selectOptionChanges":[],)"
                              R"("uniqueConstraintChanges":[],"destructive":false})";
    // The columns inside changes follow the declared-column rules: the added one gains read_only,
    // and the dropped one, given as an array, loses its empty config and null color. A missing
    // current or desired is written as null there, but a title change needs both as strings. Only
    // the constraint changes list may be left out; null for it is refused. With six array elements
    // it defaults at index 6 and destructive fails at index 7, hence length 7; a false given in
    // seventh place is taken for that list and fails on the type.
    const RecordCase cases[] = {
        {"{" + head + R"("changes":[],"selectOptionChanges":[],"destructive":false})", empty},
        {"{" + head + R"("tableTitleChange":null,"changes":[],"selectOptionChanges":[],"destructive":false,"warnings":[1]})", empty},
        {R"(["c","p","update",null,[],[],[],false])", empty},
        {"{" + head + R"("tableTitleChange":{"action":"rename","current":"A","desired":"B"},)"
                      R"("changes":[{"action":"add","desired":{"name":"a","title":"A","type":"text"}},)"
                      R"({"action":"drop","current":["b","B","json",{},"read_write",[["x","X",null]]],"desired":null}],)"
                      R"("selectOptionChanges":[{"action":"add","columnName":"s"},)"
                      R"({"action":"recolor","columnName":"s","current":{"name":"o","title":"O","color":"red"},"desired":{"name":"o","title":"O"}}],)"
                      R"("uniqueConstraintChanges":[{"action":"ensure","columns":["a"]}],"destructive":true})",
         R"({"currentFingerprint":"c","planFingerprint":"p","action":"update",)"
         R"("tableTitleChange":{"action":"rename","current":"A","desired":"B"},)"
         R"("changes":[{"action":"add","current":null,"desired":{"name":"a","title":"A","type":"text","mutability":"read_only"}},)"
         R"({"action":"drop","current":{"name":"b","title":"B","type":"json","mutability":"read_write",)"
         R"("selectOptions":[{"name":"x","title":"X"}]},"desired":null}],)"
         R"("selectOptionChanges":[{"action":"add","columnName":"s","current":null,"desired":null},)"
         R"({"action":"recolor","columnName":"s","current":{"name":"o","title":"O","color":"red"},"desired":{"name":"o","title":"O"}}],)"
         R"("uniqueConstraintChanges":[{"action":"ensure","columns":["a"]}],"destructive":true})"},
        {"{" + head + R"("changes":[],"selectOptionChanges":[],"uniqueConstraintChanges":null,"destructive":false})",
         "error: invalid type: null, expected a sequence"},
        {"{" + head + R"("selectOptionChanges":[],"uniqueConstraintChanges":[],"destructive":false})", "error: missing field `changes`"},
        {"{" + head + R"("changes":[],"selectOptionChanges":[]})", "error: missing field `destructive`"},
        {"{" + head + R"("changes":[],"selectOptionChanges":[],"destructive":1})", "error: invalid type: integer `1`, expected a boolean"},
        {R"({"currentFingerprint":"c","action":"a","changes":[],"selectOptionChanges":[]})", "error: missing field `planFingerprint`"},
        {"{}", "error: missing field `currentFingerprint`"},
        {"{" + head + R"("tableTitleChange":{"action":"a","current":"A"},"changes":[],"selectOptionChanges":[],"destructive":false})",
         "error: missing field `desired`"},
        {"{" + head + R"("tableTitleChange":{"action":"a","action":"b"},"changes":[],"selectOptionChanges":[],"destructive":false})",
         "error: duplicate field `action`"},
        {"{" + head + R"("tableTitleChange":{"action":"a","current":"A","desired":null},"changes":[],"selectOptionChanges":[],"destructive":false})",
         "error: invalid type: null, expected a string"},
        {"{" + head + R"("changes":[],"selectOptionChanges":[{"action":"a"}],"destructive":false})", "error: missing field `columnName`"},
        {"{" + head + R"("changes":[],"selectOptionChanges":[],"uniqueConstraintChanges":[{"action":"a","columns":["x",1]}],"destructive":false})",
         "error: invalid type: integer `1`, expected a string"},
        {R"(["c","p","update",null,[],[]])", "error: invalid length 7, expected struct TablePlanResponse with 8 elements"},
        {R"(["c","p"])", "error: invalid length 2, expected struct TablePlanResponse with 8 elements"},
        {R"(["c","p","update",null,[],[],false])", "error: invalid type: boolean `false`, expected a sequence"},
        {R"(["c","p","update",null,[],[],[],false,1])", "error: trailing characters"},
        {"null", "error: invalid type: null, expected struct TablePlanResponse"},
    };
    expect_messages<TablePlanResponse>(cases);

    // With a single member the array form is ["t"], and the length message uses the singular, 1
    // element. Anything but whitespace after the closing brace is refused.
    const RecordCase apply[] = {
        {R"({"tableId":"t"})", R"({"tableId":"t"})"},
        {R"(["t"])", R"({"tableId":"t"})"},
        {"{}", "error: missing field `tableId`"},
        {"[]", "error: invalid length 0, expected struct TableApplyResponse with 1 element"},
        {R"({"tableId":"t"} x)", "error: trailing characters"},
    };
    expect_messages<TableApplyResponse>(apply);
}

// The command line's column types and mutabilities are sent under the names
// the records read and write.
TEST(KeltValueSets, CommandWordsSendTheRecordNames) {
    // Each table entry pairs an enum value with the wire text to be sent, and that text must equal
    // the name the record writer uses for the value. These checks do not stop the loop, so one run
    // lists each mismatch by its command word.
    for (const auto& t : COLUMN_TYPES) EXPECT_EQ(json::name_of(t.value), t.wire) << t.word;
    for (const auto& m : COLUMN_MUTABILITIES) EXPECT_EQ(json::name_of(m.value), m.wire) << m.word;
}

}  // namespace
}  // namespace vlx::kelt
