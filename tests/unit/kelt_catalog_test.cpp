// The Kelt catalogue records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/kelt/catalog.h"
#include "support/record_cases.h"

namespace vlx::records::kelt {
namespace {

using test::expect_value_cases;
using test::RecordCase;

// Feeds tables of JSON text to the page, item and cache records and compares each outcome with a
// string: the rewritten JSON on success, or text starting with "error: " on failure. Pages and
// items go through expect_value_cases, the cache through expect_messages, and the two report a
// surplus array element in different words, so a row cannot be moved between them unchanged. The
// tables are independent apart from the item text, which the first two share.
TEST(KeltCatalog, PagesItemsAndTheCompletionCache) {
    // Holds just the required members, in the order they are written, so the same text serves as
    // input and as expected output.
    const std::string item =
        R"({"id":"i","kind":"index","name":"n","title":"T","physicalName":"p","status":"s","generation":2,"updatedAt":"u"})";
    // A record may also come as an array of its fields in order, and a short array is fine while
    // the absent tail can default: [[]] gives empty items, no cursor and hasMore false. The
    // default covers absence only, so an explicit null for hasMore fails. In the last row the
    // second item lacks its kind, and that fails the whole page.
    const RecordCase pages[] = {
        {R"({"items":[]})", R"({"items":[],"hasMore":false})"},
        {R"({"items":[],"nextCursor":null,"hasMore":true})", R"({"items":[],"hasMore":true})"},
        {R"([[]])", R"({"items":[],"hasMore":false})"},
        {R"([[],"c"])", R"({"items":[],"nextCursor":"c","hasMore":false})"},
        {R"({"items":[],"hasMore":null})", "error: invalid type: null, expected a boolean"},
        {"{}", "error: missing field `items`"},
        {R"({"items":null})", "error: invalid type: null, expected a sequence"},
        {"[]", "error: invalid length 0, expected struct CatalogListResponse with 3 elements"},
        {R"([[],null,false,1])", "error: invalid length 4, expected fewer elements in array"},
        {R"({"items":[)" + item + R"(,{"id":"x"}]})", "error: missing field `kind`"},
    };
    expect_value_cases<CatalogListResponse>(pages);

    // The length in an array error is the position of the first required field not found, not the
    // input's size. Four elements report 5 because description, at index 4, may be absent and
    // physicalName, at index 5, may not; eight report 12 because four optional fields sit before
    // updatedAt. A badly typed value is reported before missing fields are looked for, so the row
    // with only rowCountEstimate fails on 2.0.
    const RecordCase items[] = {
        {item, item},
        {R"({"id":"i","kind":"view","name":"n","title":"T","physicalName":"p","status":"s","generation":2,"updatedAt":"u",)"
         R"("description":"d","rowCountEstimate":-3,"sourceId":null,"viewPhysicalName":"vp","archivedAt":"a"})",
         R"({"id":"i","kind":"view","name":"n","title":"T","description":"d","physicalName":"p","status":"s","generation":2,)"
         R"("rowCountEstimate":-3,"viewPhysicalName":"vp","archivedAt":"a","updatedAt":"u"})"},
        {R"({"id":"i","name":"n"})", "error: missing field `kind`"},
        {R"({"id":"i","kind":"k","name":"n","title":"T","physicalName":"p","status":"s","updatedAt":"u"})",
         "error: missing field `generation`"},
        {R"({"rowCountEstimate":2.0})", "error: invalid type: floating point `2.0`, expected i64"},
        {R"({"generation":9223372036854775808})", "error: invalid value: integer `9223372036854775808`, expected i64"},
        {R"(["i","k","n","T"])", "error: invalid length 5, expected struct CatalogItemSummary with 13 elements"},
        {R"(["i","k","n","T",null,"p","s",1])",
         "error: invalid length 12, expected struct CatalogItemSummary with 13 elements"},
    };
    expect_value_cases<CatalogItemSummary>(items);

    // The cache: read from text, written compact, read back in the same order.
    using Cache = std::vector<CachedCatalogItem>;
    // Repeated entries stay as they are, unknown keys such as physicalName are dropped, and an
    // empty title is kept because only its absence is an error. A newline after the array is
    // accepted, but a second value is not. The repeated name is reported even though title and
    // kind are missing too.
    const RecordCase cache[] = {
        {"[]", "[]"},
        {"[]\n", "[]"},
        {R"([{"kind":"view","title":"","name":"n","id":"i","physicalName":"p"},["j","m","M","table"],["j","m","M","table"]])",
         R"([{"id":"i","name":"n","title":"","kind":"view"},{"id":"j","name":"m","title":"M","kind":"table"},)"
         R"({"id":"j","name":"m","title":"M","kind":"table"}])"},
        {"", "error: EOF while parsing a value"},
        {"[] []", "error: trailing characters"},
        {R"({"items":[]})", "error: invalid type: map, expected a sequence"},
        {R"([{"id":"i","name":"n","kind":"view"}])", "error: missing field `title`"},
        {R"([{"id":"i","name":"n","title":"","kind":null}])", "error: invalid type: null, expected a string"},
        {R"([["i","n","T"]])", "error: invalid length 3, expected struct CachedCatalogItem with 4 elements"},
        {R"([["i","n","T","k","x"]])", "error: trailing characters"},
        {R"([{"id":"i","name":"n","name":"m"}])", "error: duplicate field `name`"},
        {R"([5])", "error: invalid type: integer `5`, expected struct CachedCatalogItem"},
    };
    test::expect_messages<Cache>(cache);
}

}  // namespace
}  // namespace vlx::records::kelt
