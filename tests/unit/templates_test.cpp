// The cookbook catalogue of the templates.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/templates.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_messages;
using test::RecordCase;

// Reads catalogue texts and compares what comes back, either the catalogue written out again or
// the error message. Only types and presence are checked, so version 2 and the status draft both
// pass. A catalogue or a recipe may also be an array of its fields in order, and an unknown field
// such as about is dropped.
TEST(CookbookCatalog, ReaderChecksKindsOnly) {
    // A whole number written as 1.0 is still refused as a version, and null is reported as a wrong
    // type, not as a missing field.
    const RecordCase cases[] = {
        {R"({"version":1,"recipes":[]})", R"({"version":1,"recipes":[]})"},
        {R"({"version":2,"recipes":[{"id":"a","path":"p","kind":"custom-block","status":"draft","about":"x"},)"
         R"(["a","q","worker-sync","ready"]]})",
         R"({"version":2,"recipes":[{"id":"a","path":"p","kind":"custom-block","status":"draft"},)"
         R"({"id":"a","path":"q","kind":"worker-sync","status":"ready"}]})"},
        {"[1,[]]", R"({"version":1,"recipes":[]})"},
        {"[1]", "error: invalid length 1, expected struct CookbookCatalog with 2 elements"},
        {R"({"version":-1,"recipes":[]})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"version":1.0,"recipes":[]})", "error: invalid type: floating point `1.0`, expected u64"},
        {"{}", "error: missing field `version`"},
        {R"({"version":1,"recipes":[{"id":"a","kind":"k","status":"ready"}]})", "error: missing field `path`"},
        {R"({"version":1,"recipes":[{"id":"a","path":"p","kind":"k","status":null}]})",
         "error: invalid type: null, expected a string"},
    };
    expect_messages<CookbookCatalog>(cases);
}

}  // namespace
}  // namespace vlx
