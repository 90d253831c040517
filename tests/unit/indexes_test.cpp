// The Kelt table index records.
#include <gtest/gtest.h>

#include "json/json.h"
#include "records/kelt/indexes.h"
#include "support/record_cases.h"

namespace vlx::records::kelt {
namespace {

using test::expect_messages;
using test::RecordCase;

// Builds the text of a complete index record around the part under test. `extra` is pasted in
// front of "createdAt", so a nonempty value must end with its own comma. `columns` is raw JSON,
// which lets a row pass null or entries of the wrong shape.
std::string index(const std::string& extra, const std::string& columns = "[]") {
    return R"({"id":"i","tableId":"t","columns":)" + columns +
           R"(,"name":"n","indexType":"btree",)"
           R"("accessMethod":"btree","status":"s","summaryStatus":"ok","generation":1,"physicalState":"ready",)" +
           extra + R"("createdAt":"c","updatedAt":"u"})";
}

// The form in which the base record is written back. It has no "errorCode", because a null or
// missing one is left out, and no "definition", because unknown fields are dropped on reading.
const std::string kIndexWritten =
    R"({"id":"i","tableId":"t","columns":[],"name":"n","indexType":"btree","accessMethod":"btree","status":"s",)"
    R"("summaryStatus":"ok","generation":1,"physicalState":"ready","createdAt":"c","updatedAt":"u"})";

// Pins how an index record is read and written back, including which error comes first when an
// input has more than one problem.
TEST(KeltTableIndex, OptionalFieldsNumbersAndEntries) {
    // Bad values are reported as they are met, before missing fields: an object with just a bad
    // "indexType" names the variant, while one with a valid "generation" goes on to miss `id`. A
    // repeated key is refused before its value is looked at, and an earlier null still counts as
    // the first use. Records may also come as arrays in field order, where null fills the place of
    // the error code: 12 elements are too few for 13, and a 14th is trailing text.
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
        {R"({"indexType":"BTREE"})",
         "error: unknown variant `BTREE`, expected one of `btree`, `gin`, `trigram`, `option_sort_key`"},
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
        {index(
             "",
             R"([{"id":"c2","name":"b","title":"B","type":"text","target":{"value":null}},)"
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
    // A row pairs the input with either the rewritten record or a text starting with "error: ".
    expect_messages<TableIndex>(cases);
}

}  // namespace
}  // namespace vlx::records::kelt
