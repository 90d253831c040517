// Kelt index, view and optimisation records: optional value sets, count maps
// held in name order, defaulted configs in array forms, free-text statuses,
// and the written form of a table's optimisation context.
#include <gtest/gtest.h>

#include "json/json.h"
#include "records/kelt/indexes.h"
#include "records/kelt/optimization.h"
#include "records/kelt/views.h"
#include "support/record_cases.h"

namespace vlx::kelt {
namespace {

using test::expect_messages;
using test::expect_round_trip;
using test::RecordCase;

// Checks the index, view and optimisation records by reading JSON text and comparing the rewritten
// text or the error message. Small builders such as this one splice fragments into an otherwise
// valid document, so a row shows only the part that matters. Here extra goes in after
// physicalState and must end with a comma when not empty, while columns must be a complete JSON
// value. Many tables go to expect_messages; the view response uses its own loop and direct field
// checks. Expected errors carry no position.
std::string index(const std::string& extra, const std::string& columns = "[]") {
    return R"({"id":"i","tableId":"t","columns":)" + columns + R"(,"name":"n","indexType":"btree",)"
           R"("accessMethod":"btree","status":"s","summaryStatus":"ok","generation":1,"physicalState":"ready",)" +
           extra + R"("createdAt":"c","updatedAt":"u"})";
}
// What index("") becomes when written. It has no errorCode member, because that field is left out
// when absent or null.
const std::string kIndexWritten =
    R"({"id":"i","tableId":"t","columns":[],"name":"n","indexType":"btree","accessMethod":"btree","status":"s",)"
    R"("summaryStatus":"ok","generation":1,"physicalState":"ready","createdAt":"c","updatedAt":"u"})";

TEST(KeltTableIndex, OptionalFieldsNumbersAndEntries) {
    // A repeated member is an error even if the first was null, and it is noticed before the
    // second value is read: the repeated indexType reports a duplicate, while BTREE alone reports
    // an unknown variant. The largest unsigned 64-bit generation is accepted, so that row fails
    // only on the missing id. A target may be a name or a single-key map with null. In array form
    // the optional sort fields need explicit nulls, so a five-element column is too short.
    const RecordCase cases[] = {
        {index(""), kIndexWritten},
        {index(R"("errorCode":null,"definition":{"a":[1]},)"), kIndexWritten},
        {index(R"("errorCode":"E1",)"),
         R"({"id":"i","tableId":"t","columns":[],"name":"n","indexType":"btree","accessMethod":"btree","status":"s",)"
         R"("summaryStatus":"ok","generation":1,"physicalState":"ready","errorCode":"E1","createdAt":"c","updatedAt":"u"})"},
        {index(R"("errorCode":null,"errorCode":"x",)"), "error: duplicate field `errorCode`"},
        {R"({"status":"s","tableId":"t"})", "error: missing field `id`"},
        {R"({"id":"i","TableId":"t"})", "error: missing field `tableId`"},
        {index("", "null"), "error: invalid type: null, expected a sequence"},
        {index(R"("indexType":"BTREE",)"), "error: duplicate field `indexType`"},
        {R"({"indexType":"BTREE"})", "error: unknown variant `BTREE`, expected one of `btree`, `gin`, `trigram`, `option_sort_key`"},
        {R"({"indexType":null})", "error: expected value"},
        {R"({"physicalState":3})", "error: expected value"},
        {R"({"generation":18446744073709551615})", "error: missing field `id`"},
        {R"({"generation":-1})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"generation":1.5})", "error: invalid type: floating point `1.5`, expected u64"},
        {R"({"generation":"7"})", "error: invalid type: string \"7\", expected u64"},
        {R"(["i","t",[],"n","gin","gin","s","ok",0,"missing",null,"c"])",
         "error: invalid length 12, expected struct TableIndex with 13 elements"},
        {R"(["i","t",[],"n","gin","gin","s","ok",0,"missing",null,"c","u","x"])", "error: trailing characters"},
        // Entries keep their order; gin entries have no sort direction or nulls position.
        {index("", R"([{"id":"c2","name":"b","title":"B","type":"text","target":{"value":null}},)"
                   R"(["c1","a","A","timestamp","value","desc","last"],["c3","c","C","select","option_sort_key",null,null]])"),
         R"({"id":"i","tableId":"t","columns":[{"id":"c2","name":"b","title":"B","type":"text","target":"value"},)"
         R"({"id":"c1","name":"a","title":"A","type":"timestamp","target":"value","sortDirection":"desc","nullsPosition":"last"},)"
         R"({"id":"c3","name":"c","title":"C","type":"select","target":"option_sort_key"}],"name":"n","indexType":"btree",)"
         R"("accessMethod":"btree","status":"s","summaryStatus":"ok","generation":1,"physicalState":"ready","createdAt":"c","updatedAt":"u"})"},
        {index("", R"([{"id":"c","name":"a","title":"A","type":"text","target":"value","sortDirection":"DESC"}])"),
         "error: unknown variant `DESC`, expected `asc` or `desc`"},
        {index("", R"([["c","a","A","text","value"]])"),
         "error: invalid length 5, expected struct TableIndexColumn with 7 elements"},
    };
    expect_messages<TableIndex>(cases);
}

// A view summary with no title, used as the view member of the documents below. Its role must be a
// known name, unlike the free-text statuses elsewhere.
const std::string kSummary = R"({"id":"v","tableId":"t","name":"n","role":"custom","generation":3,)"
                             R"("queryAddressable":true,"sqlAddressable":false,"updatedAt":"u"})";

TEST(KeltView, QueryFilterColumnsAndModelView) {
    // Puts a comma between the view and rest, so rest must hold at least one member and must not
    // end with a comma, the opposite of index() above.
    auto get = [](const std::string& rest) { return R"({"view":)" + kSummary + "," + rest + "}"; };
    // Returns the result unasserted, so the same helper serves the successful reads and the error
    // table.
    auto read = [](const std::string& text) { return json::deserialize<ViewGetResponse>(text); };

    auto plain = read(get(R"("columns":[])"));
    ASSERT_TRUE(plain.ok()) << plain.error().message();
    EXPECT_FALSE(plain->query.has_value());
    EXPECT_EQ(plain->view.role, ViewRole::Custom);
    EXPECT_FALSE(plain->view.title.has_value());
    // An explicit null query is accepted just like an absent one.
    EXPECT_TRUE(read(get(R"("query":null,"columns":[])")).ok());

    // Combines what the reader leaves open: the filter is arbitrary nested JSON and the sort
    // direction is any string. The column omits physicalName and config to show what their absence
    // gives.
    auto filtered = read(get(R"("query":{"filter":{"and":[{"b":1,"a":2}]},"sorts":[{"columnId":"c","direction":"sideways"}]},)"
                             R"("columns":[{"id":"c","name":"a","type":"relation","source":"collection_join","mutability":"read_write"}])"));
    ASSERT_TRUE(filtered.ok()) << filtered.error().message();
    // The filter is held as a parsed value with its keys in name order, so b before a in the input
    // comes out as a before b. Comparing with the input text would fail.
    EXPECT_EQ(filtered->query->filter->dump(), R"({"and":[{"a":2,"b":1}]})");
    EXPECT_EQ(filtered->query->sorts[0].direction, "sideways");
    // An absent config becomes an empty one rather than an unset optional. The table below shows
    // that null is still refused.
    EXPECT_TRUE(filtered->columns[0].config.empty());
    EXPECT_FALSE(filtered->columns[0].physical_name.has_value());
    expect_round_trip(*filtered);

    // Missing members are reported in field order, so {} names view, not columns. The row with
    // role {"custom":null} gets as far as the negative generation, which shows that the map form
    // of a role was accepted. A column array of four elements reports length 5: config, at index
    // 4, defaults when absent, and the field after it does not. With three elements the type
    // itself is missing, so the length is 3.
    const RecordCase cases[] = {
        {R"({"columns":[]})", "error: missing field `view`"},
        {"{}", "error: missing field `view`"},
        {get(R"("query":{"filter":null,"filter":1,"sorts":[]},"columns":[])"), "error: duplicate field `filter`"},
        {get(R"("query":{"sorts":null},"columns":[])"), "error: invalid type: null, expected a sequence"},
        {get(R"("query":{"filter":"x"},"columns":[])"), "error: missing field `sorts`"},
        {R"({"view":{"id":"v","tableId":"t","name":"n","role":null}})", "error: expected value"},
        {R"({"view":{"id":"v","tableId":"t","name":"n","role":"owner"}})", "error: unknown variant `owner`, expected `default` or `custom`"},
        {R"({"view":{"id":"v","tableId":"t","name":"n","role":{"custom":null},"generation":-1}})",
         "error: invalid value: integer `-1`, expected u64"},
        {R"({"view":{"id":"v","tableId":"t","name":"n","role":"custom","generation":0,"sqlAddressable":true,"updatedAt":"u"},"columns":[]})",
         "error: missing field `queryAddressable`"},
        {get(R"("columns":[{"id":"c","name":"a","type":"text","config":null}])"),
         "error: invalid type: null, expected struct ColumnConfig"},
        {get(R"("columns":[["c","a",null,"text"]])"), "error: invalid length 5, expected struct ViewSchemaColumn with 7 elements"},
        {get(R"("columns":[["c","a",null]])"), "error: invalid length 3, expected struct ViewSchemaColumn with 7 elements"},
        {get(R"("columns":[])") + "{}", "error: trailing characters"},
        {"null", "error: invalid type: null, expected struct ViewGetResponse"},
    };
    // Only the outcome of reading is compared here. A success would show up as "ok", which no row
    // expects, so an input that starts to be accepted fails its row.
    for (const auto& c : cases) {
        auto r = read(c.input);
        // The message passes through without_position first, which lets the table hold just the
        // wording and not where in the text the reader stopped.
        EXPECT_EQ(r.ok() ? "ok" : test::without_position("error: " + r.error().message()), c.expected) << c.input;
    }

    // Output order is fixed by the record, not by the input: viewId first in the text is still
    // written second. The array form reads tableId first and is written as an object. An unknown
    // member is skipped whatever it holds.
    const RecordCase model[] = {
        {R"({"viewId":"v","tableId":"t","x":[]})", R"({"tableId":"t","viewId":"v"})"},
        {R"(["t","v"])", R"({"tableId":"t","viewId":"v"})"},
        {R"(["t"])", "error: invalid length 1, expected struct EnsureModelViewResponse with 2 elements"},
        {R"(["t","v","w"])", "error: trailing characters"},
        {R"({"viewId":"v"})", "error: missing field `tableId`"},
    };
    expect_messages<EnsureModelViewResponse>(model);
    // The indented form has the same member order and indents by two spaces, with no newline at
    // the end.
    EXPECT_EQ(test::reread<EnsureModelViewResponse>(R"(["t","v"])", json::Layout::Pretty),
              "{\n  \"tableId\": \"t\",\n  \"viewId\": \"v\"\n}");
}

// An empty view as written. The title and filterOperator stay as explicit nulls, unlike the
// errorCode of an index, which disappears.
const std::string kView = R"({"id":"v","name":"n","title":null,"columnMetadataAvailability":"available",)"
                          R"("columns":[],"filterOperator":null,"filters":[],"sorts":[],)"
                          R"("unresolvedFilterCount":0,"unresolvedSortCount":0})";

TEST(KeltOptimizationContext, ViewsUsageAndWriting) {
    const std::string table = R"({"id":"t","name":"n","title":"T"})";
    // Each argument must be a complete JSON value, usually an array. The table and the empty index
    // list are fixed, so rows about those two members spell out their own document.
    auto ctx = [&](const std::string& columns, const std::string& views, const std::string& usage) {
        return R"({"table":)" + table + R"(,"columns":)" + columns + R"(,"indexes":[],"views":)" + views +
               R"(,"columnUsage":)" + usage + "}";
    };
    // The repeated gin is deliberate input: the compatible types are a list that keeps order and
    // repeats, not a set.
    const std::string column = R"({"id":"c","name":"a","title":"A","physicalName":"p","type":"select",)"
                               R"("compatibleIndexTypes":["gin","btree","gin"]})";
    // Keys of a count map behave differently from record members. A repeated key is no error and
    // the last count wins, so {"b":1,"a":2,"b":5} is written as {"a":2,"b":5}, in name order. A
    // map also has no array form, so [] is refused for filters. The row with a whole view array at
    // the top fails at once, because its first element "v" is read as the table. With both columns
    // and views missing, columns is named, being the earlier field.
    const RecordCase cases[] = {
        {ctx("[]", "[]", "[]"), ctx("[]", "[]", "[]")},
        {ctx("[" + column + "]", "[]", "[]"), ctx("[" + column + "]", "[]", "[]")},
        {ctx("[]", R"([{"id":"v","name":"n","columnMetadataAvailability":{"partial":null},"columns":[["c","a","A","text","join",true]],)"
                   R"("filters":[["c","eq"]],"sorts":[{"columnId":"c","direction":"up"}],"unresolvedFilterCount":1,"unresolvedSortCount":0,"x":{}}])",
             R"([{"columnId":"c","filters":{"b":1,"a":2,"b":5},"sorts":{},"viewIds":[]}])"),
         ctx("[]", R"([{"id":"v","name":"n","title":null,"columnMetadataAvailability":"partial",)"
                   R"("columns":[{"id":"c","name":"a","title":"A","type":"text","source":"join","indexable":true}],)"
                   R"("filterOperator":null,"filters":[{"columnId":"c","operator":"eq"}],"sorts":[{"columnId":"c","direction":"up"}],)"
                   R"("unresolvedFilterCount":1,"unresolvedSortCount":0}])",
             R"([{"columnId":"c","filters":{"a":2,"b":5},"sorts":{},"viewIds":[]}])")},
        {R"(["v","n",null,"available",[],null,[],[],0,0])", "error: invalid type: string \"v\", expected struct OptimizationTable"},
        {R"({"table":{"id":"t","name":"n","title":"T"},"columns":[],"views":[],"columnUsage":[]})", "error: missing field `indexes`"},
        {R"({"table":{"id":"t","name":"n","title":"T"},"indexes":[],"columnUsage":[]})", "error: missing field `columns`"},
        {ctx("[]", "null", "[]"), "error: invalid type: null, expected a sequence"},
        {ctx(R"([{"id":"c","name":"a","title":"A","physicalName":null}])", "[]", "[]"), "error: invalid type: null, expected a string"},
        {ctx(R"([{"id":"c","name":"a","Title":"A"}])", "[]", "[]"), "error: missing field `title`"},
        {ctx(R"([{"id":"c","id":"d"}])", "[]", "[]"), "error: duplicate field `id`"},
        {ctx(R"([{"id":"c","name":"a","title":"A","physicalName":"p","type":"text","compatibleIndexTypes":["hash"]}])", "[]", "[]"),
         "error: unknown variant `hash`, expected one of `btree`, `gin`, `trigram`, `option_sort_key`"},
        {ctx("[]", "[]", R"([{"columnId":"c","filters":{"a":-1}}])"), "error: invalid value: integer `-1`, expected u64"},
        {ctx("[]", "[]", R"([{"columnId":"c","filters":{"a":1.5}}])"), "error: invalid type: floating point `1.5`, expected u64"},
        {ctx("[]", "[]", R"([{"columnId":"c","filters":[]}])"), "error: invalid type: sequence, expected a map"},
        {R"({"table":["t","n"]})", "error: invalid length 2, expected struct OptimizationTable with 3 elements"},
        {R"({"table":["t","n","T",1]})", "error: trailing characters"},
        {"null", "error: invalid type: null, expected struct TableOptimizationContextResponse"},
        {ctx("[]", "[]", "[]") + "1", "error: trailing characters"},
    };
    expect_messages<TableOptimizationContextResponse>(cases);

    // Object and array forms must both end up as kView, which ties the ten array places to the
    // written order. Nine elements lack unresolvedSortCount. The view's own title may be null, but
    // a column's title may not. Names are case sensitive: Id is an unknown member, so id counts as
    // missing. A fault inside columns or filters is reported before the view's own missing
    // members.
    const RecordCase views[] = {
        {R"({"id":"v","name":"n","columnMetadataAvailability":"available","columns":[],"filters":[],"sorts":[],)"
         R"("unresolvedFilterCount":0,"unresolvedSortCount":0})", kView},
        {R"(["v","n",null,"available",[],null,[],[],0,0])", kView},
        {R"(["v","n",null,"available",[],null,[],[],0])", "error: invalid length 9, expected struct OptimizationView with 10 elements"},
        {R"(["v","n",null,"available",[],null,[],[],0,0,0])", "error: trailing characters"},
        {R"({"id":"v","name":"n","columnMetadataAvailability":"available","columns":[],"filters":[],"sorts":[],"unresolvedFilterCount":0})",
         "error: missing field `unresolvedSortCount`"},
        {R"({"id":"v","name":"n","columnMetadataAvailability":"available","columns":[],"filters":[],"sorts":[],"unresolvedFilterCount":2.0})",
         "error: invalid type: floating point `2.0`, expected u64"},
        {R"({"id":"v","title":null,"title":"x"})", "error: duplicate field `title`"},
        {R"({"id":"v"})", "error: missing field `name`"},
        {R"({"Id":"v","name":"n"})", "error: missing field `id`"},
        {R"({"filters":null})", "error: invalid type: null, expected a sequence"},
        {R"({"columns":[{"id":"c","name":"a","title":null}]})", "error: invalid type: null, expected a string"},
        {R"({"columns":[{"id":"c","name":"a","type":"text"}]})", "error: missing field `title`"},
        {R"({"filters":[["c"]]})", "error: invalid length 1, expected struct OptimizationFilter with 2 elements"},
    };
    expect_messages<OptimizationView>(views);
}

TEST(KeltColumnOptimization, IndexesWithoutIdsAndFreeText) {
    // An index may have no id: null in the first array place leaves the member out when written.
    // The status is free text, so "frobbing" survives, and the target "v" is not refused either,
    // since that row fails only for its missing status. The ready flag must be a real boolean, not
    // "true" or 1. Surplus array elements and text after the document give the same message. Blank
    // and empty inputs both count as an early end.
    const RecordCase cases[] = {
        {R"({"tableId":"t","columnId":"c","ready":true,"indexes":[]})", R"({"tableId":"t","columnId":"c","ready":true,"indexes":[]})"},
        {R"(["t","c",false,[[null,"n","gin","option_sort_key","frobbing"],{"id":"i","name":"m","accessMethod":"btree","target":"value","status":"ready","x":1}]])",
         R"({"tableId":"t","columnId":"c","ready":false,"indexes":[{"name":"n","accessMethod":"gin","target":"option_sort_key","status":"frobbing"},)"
         R"({"id":"i","name":"m","accessMethod":"btree","target":"value","status":"ready"}]})"},
        {R"({"tableId":"t","columnId":"c","indexes":[]})", "error: missing field `ready`"},
        {R"({"tableId":"t","columnId":"c","ready":"true","indexes":[]})", "error: invalid type: string \"true\", expected a boolean"},
        {R"({"tableId":"t","columnId":"c","ready":1,"indexes":[]})", "error: invalid type: integer `1`, expected a boolean"},
        {R"({"tableId":"t","columnId":"c","ready":true,"indexes":[{"id":"i","name":"n","accessMethod":"gin","target":"v"}]})",
         "error: missing field `status`"},
        {R"({"tableId":"t","columnId":"c","ready":true,"indexes":[{"id":"i"}]})", "error: missing field `name`"},
        {R"({"tableId":"t","columnId":"c","ready":true,"indexes":[{"id":null,"id":"i"}]})", "error: duplicate field `id`"},
        {R"(["t","c",true,[[null,"n","gin","v"]]])", "error: invalid length 4, expected struct ColumnOptimizationIndex with 5 elements"},
        {R"(["t","c",false,[],1])", "error: trailing characters"},
        {R"(["t","c",false,[]] [])", "error: trailing characters"},
        {" \n", "error: EOF while parsing a value"},
        {"", "error: EOF while parsing a value"},
    };
    expect_messages<ColumnOptimization>(cases);
}

}  // namespace
}  // namespace vlx::kelt
