// The Kelt view records.
#include <gtest/gtest.h>

#include "json/json.h"
#include "records/kelt/views.h"
#include "support/record_cases.h"

namespace vlx::records::kelt {
namespace {

using test::expect_messages;
using test::expect_round_trip;
using test::RecordCase;

// Checks how the view records are read from JSON and written back: which members may be absent or
// null, what is kept as given, and the exact message for each malformed input. A valid summary,
// which leaves out the optional title, is spliced into most inputs, so a fault can be placed in
// the query or the columns alone. Tables then pair inputs with an error text or with the rewritten
// JSON.
const std::string kSummary = R"({"id":"v","tableId":"t","name":"n","role":"custom","generation":3,)"
                             R"("queryAddressable":true,"sqlAddressable":false,"updatedAt":"u"})";

TEST(KeltView, QueryFilterColumnsAndModelView) {
    // The caller supplies everything after the view member, so rest must hold at least one member
    // or the text ends in a stray comma.
    auto get = [](const std::string& rest) { return R"({"view":)" + kSummary + "," + rest + "}"; };
    auto read = [](const std::string& text) { return json::deserialize<ViewGetResponse>(text); };

    auto plain = read(get(R"("columns":[])"));
    ASSERT_TRUE(plain.ok()) << plain.error().message();
    EXPECT_FALSE(plain->query.has_value());
    EXPECT_EQ(plain->view.role, ViewRole::Custom);
    EXPECT_FALSE(plain->view.title.has_value());
    // A null query is accepted just like an absent one.
    EXPECT_TRUE(read(get(R"("query":null,"columns":[])")).ok());

    // The direction is free text, so "sideways" is accepted, whereas an unknown role is refused in
    // the cases below.
    auto filtered = read(get(
        R"("query":{"filter":{"and":[{"b":1,"a":2}]},"sorts":[{"columnId":"c","direction":"sideways"}]},)"
        R"("columns":[{"id":"c","name":"a","type":"relation","source":"collection_join","mutability":"read_write"}])"));
    ASSERT_TRUE(filtered.ok()) << filtered.error().message();
    // The filter is kept as arbitrary JSON, but its members come out in key order: b before a in
    // the input, a before b here.
    EXPECT_EQ(filtered->query->filter->compact(), R"({"and":[{"a":2,"b":1}]})");
    EXPECT_EQ(filtered->query->sorts.at(0)->direction, "sideways");
    // An absent config reads as an empty one; an explicit null is an error, as a case below shows.
    EXPECT_TRUE(filtered->columns.at(0)->config.empty());
    EXPECT_FALSE(filtered->columns.at(0)->physical_name.has_value());
    expect_round_trip(*filtered);

    // Reading stops at the first fault, so inputs may be incomplete after it. The role
    // {"custom":null} is a valid spelling, which is why that case gets as far as the generation of
    // -1. For columns given as arrays, the length reported is not simply the element count: four
    // elements give 5, three give 3.
    const RecordCase cases[] = {
        {R"({"columns":[]})", "error: missing field `view`"},
        {"{}", "error: missing field `view`"},
        {get(R"("query":{"filter":null,"filter":1,"sorts":[]},"columns":[])"), "error: duplicate field `filter`"},
        {get(R"("query":{"sorts":null},"columns":[])"), "error: invalid type: null, expected a sequence"},
        {get(R"("query":{"filter":"x"},"columns":[])"), "error: missing field `sorts`"},
        {R"({"view":{"id":"v","tableId":"t","name":"n","role":null}})", "error: expected value"},
        {R"({"view":{"id":"v","tableId":"t","name":"n","role":"owner"}})",
         "error: unknown variant `owner`, expected `default` or `custom`"},
        {R"({"view":{"id":"v","tableId":"t","name":"n","role":{"custom":null},"generation":-1}})",
         "error: invalid value: integer `-1`, expected u64"},
        {R"({"view":{"id":"v","tableId":"t","name":"n","role":"custom","generation":0,"sqlAddressable":true,"updatedAt":"u"},"columns":[]})",
         "error: missing field `queryAddressable`"},
        {get(R"("columns":[{"id":"c","name":"a","type":"text","config":null}])"),
         "error: invalid type: null, expected struct ColumnConfig"},
        {get(R"("columns":[["c","a",null,"text"]])"),
         "error: invalid length 5, expected struct ViewSchemaColumn with 7 elements"},
        {get(R"("columns":[["c","a",null]])"),
         "error: invalid length 3, expected struct ViewSchemaColumn with 7 elements"},
        {get(R"("columns":[])") + "{}", "error: trailing characters"},
        {"null", "error: invalid type: null, expected struct ViewGetResponse"},
    };
    for (const auto& c : cases) {
        auto r = read(c.input);
        // An input that is wrongly accepted becomes "ok" and so fails the comparison. The position
        // is stripped to leave only the wording under test.
        EXPECT_EQ(r.ok() ? "ok" : test::without_position("error: " + r.error().message()), c.expected) << c.input;
    }

    // The array form is positional, table id first: ["t","v"] gives tableId t and viewId v. The
    // unknown member x is ignored, and output is an object with tableId first whatever the input
    // order.
    const RecordCase model[] = {
        {R"({"viewId":"v","tableId":"t","x":[]})", R"({"tableId":"t","viewId":"v"})"},
        {R"(["t","v"])", R"({"tableId":"t","viewId":"v"})"},
        {R"(["t"])", "error: invalid length 1, expected struct EnsureModelViewResponse with 2 elements"},
        {R"(["t","v","w"])", "error: trailing characters"},
        {R"({"viewId":"v"})", "error: missing field `tableId`"},
    };
    expect_messages<EnsureModelViewResponse>(model);
    // Array input again, now written in the pretty layout: one member per line, indented by two
    // spaces, with no final newline.
    EXPECT_EQ(test::reread<EnsureModelViewResponse>(R"(["t","v"])", json::Layout::Pretty),
              "{\n  \"tableId\": \"t\",\n  \"viewId\": \"v\"\n}");
}

}  // namespace
}  // namespace vlx::records::kelt
