// The Kelt table plan records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/kelt/plans.h"
#include "support/record_cases.h"

namespace vlx::records::kelt {
namespace {

using test::expect_messages;
using test::RecordCase;

// Each case pairs an input text with either the JSON expected back or "error: " and a message.
// Output always names every top-level key, even where the input left it out or used the array
// form, so input and expected text often differ.
TEST(KeltTablePlan, ReadsDefaultsAndWritesEveryKey) {
    // The three leading keys without braces, ending in a comma. A case puts "{" in front and adds
    // the rest, so what it leaves out or gets wrong stands in its own text.
    const std::string head = R"("currentFingerprint":"c","planFingerprint":"p","action":"update",)";
    // The expected output of three inputs: one without the two optional keys, one with an unknown
    // "warnings" key, which is dropped, and one in array form.
    const std::string empty = R"({"currentFingerprint":"c","planFingerprint":"p","action":"update",)"
                              R"("tableTitleChange":null,"changes":[],"selectOptionChanges":[],)"
                              R"("uniqueConstraintChanges":[],"destructive":false})";
    // Nested records follow the same rules. The dropped column is given as an array and comes back
    // with named keys; its empty object and the null colour of its option are not written. The
    // added column has no mutability and gets "read_only". In a column or option change, an absent
    // "current" or "desired" becomes null, but a title change needs both as strings. Absent and
    // null also differ for uniqueConstraintChanges: absent gives an empty list, null is an error.
    // With several keys missing, the first in field order is reported, so "{}" names
    // currentFingerprint.
    const RecordCase cases[] = {
        {"{" + head + R"("changes":[],"selectOptionChanges":[],"destructive":false})", empty},
        {"{" + head +
             R"("tableTitleChange":null,"changes":[],"selectOptionChanges":[],"destructive":false,"warnings":[1]})",
         empty},
        {R"(["c","p","update",null,[],[],[],false])", empty},
        {"{" + head +
             R"("tableTitleChange":{"action":"rename","current":"A","desired":"B"},)"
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
        {"{" + head + R"("selectOptionChanges":[],"uniqueConstraintChanges":[],"destructive":false})",
         "error: missing field `changes`"},
        {"{" + head + R"("changes":[],"selectOptionChanges":[]})", "error: missing field `destructive`"},
        {"{" + head + R"("changes":[],"selectOptionChanges":[],"destructive":1})",
         "error: invalid type: integer `1`, expected a boolean"},
        {R"({"currentFingerprint":"c","action":"a","changes":[],"selectOptionChanges":[]})",
         "error: missing field `planFingerprint`"},
        {"{}", "error: missing field `currentFingerprint`"},
        {"{" + head +
             R"("tableTitleChange":{"action":"a","current":"A"},"changes":[],"selectOptionChanges":[],"destructive":false})",
         "error: missing field `desired`"},
        {"{" + head +
             R"("tableTitleChange":{"action":"a","action":"b"},"changes":[],"selectOptionChanges":[],"destructive":false})",
         "error: duplicate field `action`"},
        {"{" + head +
             R"("tableTitleChange":{"action":"a","current":"A","desired":null},"changes":[],"selectOptionChanges":[],"destructive":false})",
         "error: invalid type: null, expected a string"},
        {"{" + head + R"("changes":[],"selectOptionChanges":[{"action":"a"}],"destructive":false})",
         "error: missing field `columnName`"},
        {"{" + head +
             R"("changes":[],"selectOptionChanges":[],"uniqueConstraintChanges":[{"action":"a","columns":["x",1]}],"destructive":false})",
         "error: invalid type: integer `1`, expected a string"},
        {R"(["c","p","update",null,[],[]])",
         "error: invalid length 7, expected struct TablePlanResponse with 8 elements"},
        {R"(["c","p"])", "error: invalid length 2, expected struct TablePlanResponse with 8 elements"},
        {R"(["c","p","update",null,[],[],false])", "error: invalid type: boolean `false`, expected a sequence"},
        {R"(["c","p","update",null,[],[],[],false,1])", "error: trailing characters"},
        {"null", "error: invalid type: null, expected struct TablePlanResponse"},
    };
    // The array cases count places, not only elements. Given six elements, the seventh place takes
    // its default empty list and the eighth, "destructive", has none, so the message says length
    // 7. Given seven with false at the end, that false lands in the list's place and is rejected
    // as no sequence. A ninth element counts as trailing characters.
    expect_messages<TablePlanResponse>(cases);

    // The same rules on a record with one field, where the message says "1 element" in the
    // singular. Text after a complete object is an error as well.
    const RecordCase apply[] = {
        {R"({"tableId":"t"})", R"({"tableId":"t"})"},
        {R"(["t"])", R"({"tableId":"t"})"},
        {"{}", "error: missing field `tableId`"},
        {"[]", "error: invalid length 0, expected struct TableApplyResponse with 1 element"},
        {R"({"tableId":"t"} x)", "error: trailing characters"},
    };
    expect_messages<TableApplyResponse>(apply);
}

}  // namespace
}  // namespace vlx::records::kelt
