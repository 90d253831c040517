// The Kelt optimization records.
#include <gtest/gtest.h>

#include "json/json.h"
#include "records/kelt/optimization.h"
#include "support/record_cases.h"

namespace vlx::records::kelt {
namespace {

using test::expect_messages;
using test::RecordCase;

// Feeds JSON texts to the decoders of the optimization records and compares what they write back,
// or the message of the error they give. Each table row pairs an input with its expected text, and
// `expect_messages` runs a table for the record type named in its template argument. Records can
// be read from an object or from an array of their fields in order, but are written as objects.
// Decoding reports the first problem it meets, so many failing inputs are incomplete beyond that
// point.
const std::string kView = R"({"id":"v","name":"n","title":null,"columnMetadataAvailability":"available",)"
                          R"("columns":[],"filterOperator":null,"filters":[],"sorts":[],)"
                          R"("unresolvedFilterCount":0,"unresolvedSortCount":0})";

// Decodes the whole context first and then single views, because a view's array form and field
// errors are easier to reach when it is the outermost value.
TEST(KeltOptimizationContext, ViewsUsageAndWriting) {
    const std::string table = R"({"id":"t","name":"n","title":"T"})";
    // Splices raw JSON into the three lists that vary and keeps `indexes` empty. Its key order is
    // the order in which the record is written, so the same helper gives both inputs and expected
    // texts.
    auto ctx = [&](const std::string& columns, const std::string& views, const std::string& usage) {
        return R"({"table":)" + table + R"(,"columns":)" + columns + R"(,"indexes":[],"views":)" + views +
               R"(,"columnUsage":)" + usage + "}";
    };
    // Lists `gin` twice: the index types must come back in the same order with the repetition
    // kept.
    const std::string column = R"({"id":"c","name":"a","title":"A","physicalName":"p","type":"select",)"
                               R"("compatibleIndexTypes":["gin","btree","gin"]})";
    // The long accepted row mixes several forms: `{"partial":null}` is read as `"partial"`, a
    // column and a filter come as arrays, the unknown key `x` is dropped, and the absent `title`
    // and `filterOperator` are written as null. A repeated key in the `filters` counts takes its
    // last value, so b:1, a:2, b:5 gives a:2, b:5, whereas a repeated record field is an error.
    // Counts must be non-negative integers: `-1` and `1.5` fail with different messages.
    const RecordCase cases[] = {
        {ctx("[]", "[]", "[]"), ctx("[]", "[]", "[]")},
        {ctx("[" + column + "]", "[]", "[]"), ctx("[" + column + "]", "[]", "[]")},
        {ctx("[]",
             R"([{"id":"v","name":"n","columnMetadataAvailability":{"partial":null},"columns":[["c","a","A","text","join",true]],)"
             R"("filters":[["c","eq"]],"sorts":[{"columnId":"c","direction":"up"}],"unresolvedFilterCount":1,"unresolvedSortCount":0,"x":{}}])",
             R"([{"columnId":"c","filters":{"b":1,"a":2,"b":5},"sorts":{},"viewIds":[]}])"),
         ctx("[]",
             R"([{"id":"v","name":"n","title":null,"columnMetadataAvailability":"partial",)"
             R"("columns":[{"id":"c","name":"a","title":"A","type":"text","source":"join","indexable":true}],)"
             R"("filterOperator":null,"filters":[{"columnId":"c","operator":"eq"}],"sorts":[{"columnId":"c","direction":"up"}],)"
             R"("unresolvedFilterCount":1,"unresolvedSortCount":0}])",
             R"([{"columnId":"c","filters":{"a":2,"b":5},"sorts":{},"viewIds":[]}])")},
        {R"(["v","n",null,"available",[],null,[],[],0,0])",
         "error: invalid type: string \"v\", expected struct OptimizationTable"},
        {R"({"table":{"id":"t","name":"n","title":"T"},"columns":[],"views":[],"columnUsage":[]})",
         "error: missing field `indexes`"},
        {R"({"table":{"id":"t","name":"n","title":"T"},"indexes":[],"columnUsage":[]})",
         "error: missing field `columns`"},
        {ctx("[]", "null", "[]"), "error: invalid type: null, expected a sequence"},
        {ctx(R"([{"id":"c","name":"a","title":"A","physicalName":null}])", "[]", "[]"),
         "error: invalid type: null, expected a string"},
        {ctx(R"([{"id":"c","name":"a","Title":"A"}])", "[]", "[]"), "error: missing field `title`"},
        {ctx(R"([{"id":"c","id":"d"}])", "[]", "[]"), "error: duplicate field `id`"},
        {ctx(R"([{"id":"c","name":"a","title":"A","physicalName":"p","type":"text","compatibleIndexTypes":["hash"]}])",
             "[]", "[]"),
         "error: unknown variant `hash`, expected one of `btree`, `gin`, `trigram`, `option_sort_key`"},
        {ctx("[]", "[]", R"([{"columnId":"c","filters":{"a":-1}}])"),
         "error: invalid value: integer `-1`, expected u64"},
        {ctx("[]", "[]", R"([{"columnId":"c","filters":{"a":1.5}}])"),
         "error: invalid type: floating point `1.5`, expected u64"},
        {ctx("[]", "[]", R"([{"columnId":"c","filters":[]}])"), "error: invalid type: sequence, expected a map"},
        {R"({"table":["t","n"]})", "error: invalid length 2, expected struct OptimizationTable with 3 elements"},
        {R"({"table":["t","n","T",1]})", "error: trailing characters"},
        {"null", "error: invalid type: null, expected struct TableOptimizationContextResponse"},
        {ctx("[]", "[]", "[]") + "1", "error: trailing characters"},
    };
    expect_messages<TableOptimizationContextResponse>(cases);

    // The object without its optional fields and the ten-element array must both be written as
    // `kView`. Nine elements are an invalid length, while an eleventh counts as trailing
    // characters. A count of `2.0` is refused although its value is whole, and `title` given twice
    // is a duplicate even when the first one is null.
    const RecordCase views[] = {
        {R"({"id":"v","name":"n","columnMetadataAvailability":"available","columns":[],"filters":[],"sorts":[],)"
         R"("unresolvedFilterCount":0,"unresolvedSortCount":0})",
         kView},
        {R"(["v","n",null,"available",[],null,[],[],0,0])", kView},
        {R"(["v","n",null,"available",[],null,[],[],0])",
         "error: invalid length 9, expected struct OptimizationView with 10 elements"},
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
    // The array accepted here is refused as a context above, where its first element `"v"` is
    // taken for the table.
    expect_messages<OptimizationView>(views);
}

// Covers an index with no id, words accepted as free text and input that ends too early or too
// late.
TEST(KeltColumnOptimization, IndexesWithoutIdsAndFreeText) {
    // A null `id` is left out when written, unlike a view's null `title`, yet it still counts as
    // given: `{"id":null,"id":"i"}` is a duplicate. The status `frobbing` passes through
    // unchanged, so it is not held to a fixed set of words. `ready` must be a real boolean;
    // neither `"true"` nor `1` is converted. Empty and blank input give the same end-of-input
    // message.
    const RecordCase cases[] = {
        {R"({"tableId":"t","columnId":"c","ready":true,"indexes":[]})",
         R"({"tableId":"t","columnId":"c","ready":true,"indexes":[]})"},
        {R"(["t","c",false,[[null,"n","gin","option_sort_key","frobbing"],{"id":"i","name":"m","accessMethod":"btree","target":"value","status":"ready","x":1}]])",
         R"({"tableId":"t","columnId":"c","ready":false,"indexes":[{"name":"n","accessMethod":"gin","target":"option_sort_key","status":"frobbing"},)"
         R"({"id":"i","name":"m","accessMethod":"btree","target":"value","status":"ready"}]})"},
        {R"({"tableId":"t","columnId":"c","indexes":[]})", "error: missing field `ready`"},
        {R"({"tableId":"t","columnId":"c","ready":"true","indexes":[]})",
         "error: invalid type: string \"true\", expected a boolean"},
        {R"({"tableId":"t","columnId":"c","ready":1,"indexes":[]})",
         "error: invalid type: integer `1`, expected a boolean"},
        {R"({"tableId":"t","columnId":"c","ready":true,"indexes":[{"id":"i","name":"n","accessMethod":"gin","target":"v"}]})",
         "error: missing field `status`"},
        {R"({"tableId":"t","columnId":"c","ready":true,"indexes":[{"id":"i"}]})", "error: missing field `name`"},
        {R"({"tableId":"t","columnId":"c","ready":true,"indexes":[{"id":null,"id":"i"}]})",
         "error: duplicate field `id`"},
        {R"(["t","c",true,[[null,"n","gin","v"]]])",
         "error: invalid length 4, expected struct ColumnOptimizationIndex with 5 elements"},
        {R"(["t","c",false,[],1])", "error: trailing characters"},
        {R"(["t","c",false,[]] [])", "error: trailing characters"},
        {" \n", "error: EOF while parsing a value"},
        {"", "error: EOF while parsing a value"},
    };
    expect_messages<ColumnOptimization>(cases);
}

}  // namespace
}  // namespace vlx::records::kelt
