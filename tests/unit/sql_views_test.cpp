// The Kelt SQL view records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/kelt/sql_views.h"
#include "support/record_cases.h"

namespace vlx::records::kelt {
namespace {

using test::expect_value_cases;
using test::RecordCase;

// Each case pairs an input with the JSON written back after reading it, or with "error: " and the
// message. Records are accepted as objects or as arrays in field order, and are written as objects
// in the record's own field order.
TEST(KeltSqlView, DetailPlanSummaryAndDiff) {
    // Left without braces so that each case can append fields before closing the object. The odd
    // status and the negative generation come back unchanged, so neither is held to a fixed set or
    // range.
    const std::string base =
        R"("id":"v","name":"n","title":"T","physicalName":"p","status":"weird","generation":-1,"updatedAt":"u")";
    // Null is accepted for hasVlxId and description, which are then left out, but not for columns;
    // an empty columns list is left out as well. In the array form the last two fields may be
    // absent. A wrong type is reported as soon as it is read, so generation 3.5 fails before the
    // missing name is noticed.
    const RecordCase details[] = {
        {"{" + base + R"(,"physicalSql":"select 1"})",
         R"({"id":"v","name":"n","title":"T","physicalName":"p","status":"weird","generation":-1,"updatedAt":"u","physicalSql":"select 1"})"},
        {"{" + base + R"(,"physicalSql":"s","columns":[],"hasVlxId":null,"description":null})",
         R"({"id":"v","name":"n","title":"T","physicalName":"p","status":"weird","generation":-1,"updatedAt":"u","physicalSql":"s"})"},
        {"{" + base + R"(,"physicalSql":"s","columns":[["c","int4","mystery"]],"hasVlxId":true,"archivedAt":"a"})",
         R"({"id":"v","name":"n","title":"T","physicalName":"p","status":"weird","generation":-1,"archivedAt":"a","updatedAt":"u",)"
         R"("physicalSql":"s","columns":[{"name":"c","pgType":"int4","keltType":"mystery"}],"hasVlxId":true})"},
        {R"(["v","n","T",null,"p","s",1,null,"u","q"])",
         R"({"id":"v","name":"n","title":"T","physicalName":"p","status":"s","generation":1,"updatedAt":"u","physicalSql":"q"})"},
        {"{" + base + R"(,"physicalSql":"s","columns":null})", "error: invalid type: null, expected a sequence"},
        {"{" + base + R"(,"physicalSql":"s","hasVlxId":1})", "error: invalid type: integer `1`, expected a boolean"},
        {R"({"id":"v","generation":3.5})", "error: invalid type: floating point `3.5`, expected i64"},
    };
    expect_value_cases<SqlViewDetail>(details);

    // The length in the message is the position of the first required field that is absent. Three
    // elements give 4, not 3, because the fourth field, the description, may be missing and
    // reading only stops at physicalName.
    const RecordCase summaries[] = {
        {"{" + base + "}", "{" + base + "}"},
        {R"(["v","n","T"])", "error: invalid length 4, expected struct SqlViewSummary with 9 elements"},
        {R"(["v","n","T",null,"p","s",1,null])",
         "error: invalid length 8, expected struct SqlViewSummary with 9 elements"},
    };
    expect_value_cases<SqlViewSummary>(summaries);

    // Leaves out warnings, which is required, so that one case can show the error for its absence.
    const std::string plan =
        R"("action":"create","name":"n","title":"T","columns":[],"hasVlxId":false,"breaking":true)";
    // Three elements give length 5, since description and physicalName may both be absent and
    // columns may not. Unlike in the detail record, an empty columns list is written out and
    // hasVlxId refuses null. With several fields missing the first in field order is named. In the
    // diff, a retyped entry may consist of a name alone, while an added one needs its pgType.
    const RecordCase plans[] = {
        {"{" + plan + R"(,"warnings":[],"diff":null})", "{" + plan + R"(,"warnings":[]})"},
        {R"(["a","n","T",null,"p",[],true,false,["w"]])",
         R"({"action":"a","name":"n","title":"T","physicalName":"p","columns":[],"hasVlxId":true,"breaking":false,"warnings":["w"]})"},
        {R"(["a","n","T"])", "error: invalid length 5, expected struct SqlViewPlan with 10 elements"},
        {R"(["a","n","T",null,null,[],true,false])",
         "error: invalid length 8, expected struct SqlViewPlan with 10 elements"},
        {"{" + plan + "}", "error: missing field `warnings`"},
        {R"({"action":"a","title":"T"})", "error: missing field `name`"},
        {R"({"hasVlxId":null})", "error: invalid type: null, expected a boolean"},
        {"{" + plan +
             R"(,"warnings":[],"diff":{"added":[{"name":"a","pgType":"t","keltType":"k"}],)"
             R"("removed":[{"name":"b","previousType":"int"}],"retyped":[["c"]],"unchanged":[]}})",
         "{" + plan +
             R"(,"warnings":[],"diff":{"added":[{"name":"a","pgType":"t","keltType":"k"}],)"
             R"("removed":[{"name":"b","previousType":"int"}],"retyped":[{"name":"c"}],"unchanged":[]}})"},
        {"{" + plan + R"(,"warnings":[],"diff":{"added":[{"name":"b","previousType":"int"}]}})",
         "error: missing field `pgType`"},
    };
    expect_value_cases<SqlViewPlan>(plans);
}

}  // namespace
}  // namespace vlx::records::kelt
