// Kelt queries: the untagged row-query answer (a page, else a rejection, else
// one message), the row-query input body, `rows get` output and the read-only
// SQL answer read from a parsed value.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/kelt/queries.h"
#include "support/record_cases.h"

namespace vlx::records::kelt {
namespace {

using test::RecordCase;

// Feeds literal JSON to the readers of Kelt answers, writes records back out, and compares the
// exact text, so a change in member order or in a message's wording fails here. Union answers pass
// through read_answer, which folds page, rejection and failure into one prefixed string, letting a
// single table cover the three outcomes. The later tests build output records and request bodies
// by hand, and the last gives its table to a shared helper. The tests share only constants, so
// they can run in any order.
const std::string kUnion = "data did not match any variant of untagged enum QueryResult";

// What reading an answer gives: "page <written page>", "rejected <message>" or "error: <message>".
std::string read_answer(const std::string& text) {
    auto r = json::deserialize<QueryResult>(text);
    // Dropping the position lets the table hold bare messages; the checks after the table look at
    // positions directly.
    if (!r) return test::without_position("error: " + r.error().message());
    if (const auto* page = std::get_if<QueryResponse>(&r->value)) return "page " + test::body(*page);
    // With the page ruled out, std::get throws if the variant holds anything but a rejection, so a
    // new alternative in QueryResult needs its own branch above.
    const auto& rejected = std::get<QueryRejected>(r->value);
    // The request id shows up only when the answer had one: requestId "q" gives "rejected bad #q",
    // while null or absent gives "rejected bad".
    return "rejected " + rejected.message + (rejected.request_id ? " #" + *rejected.request_id : "");
}

// Members stand in the order a page writes them, so the same text serves as input and as expected
// output.
const std::string kColumn = R"({"id":"c1","name":"a","title":"A","physicalName":"p","type":"number"})";
// Has no braces and no diagnostics, so each case adds its own. Wrapped in braces alone it fits
// neither variant, because a rejection needs diagnostics.
const std::string kRejection = R"("status":"error","code":"query_invalid","message":"bad")";

TEST(KeltQueryResult, PageRejectionOrOneMessage) {
    // Cell keys come out sorted at each depth (c1, b, a becomes a, b, c1), and a repeated cell key
    // keeps its last value, yet a repeated "rows" member makes the page unfit. In the array form
    // members go by place: the sixth element is the limit, so five elements are too few. "5
    // trailing" gives the union message because 5 already fits no variant, before the text after
    // it counts.
    const RecordCase cases[] = {
        {R"({"columns":[)" + kColumn +
             R"(],"rows":[{"id":"r","cells":{"c1":1,"b":{"y":1,"x":2},"a":null}}],"hasMore":true,"limit":10})",
         R"(page {"columns":[)" + kColumn +
             R"(],"rows":[{"id":"r","cells":{"a":null,"b":{"x":2,"y":1},"c1":1}}],)"
             R"("nextCursor":null,"nextOffset":null,"hasMore":true,"limit":10})"},
        // A page that also carries every rejection key is a page.
        {R"({"columns":[],"rows":[],"nextCursor":null,"hasMore":false,"limit":1,)" + kRejection +
             R"(,"diagnostics":[]})",
         R"(page {"columns":[],"rows":[],"nextCursor":null,"nextOffset":null,"hasMore":false,"limit":1})"},
        {R"({"columns":[],"rows":[{"id":"r","cells":{"a":1,"a":2}}],"nextOffset":0,"hasMore":false,"limit":1})",
         R"(page {"columns":[],"rows":[{"id":"r","cells":{"a":2}}],"nextCursor":null,"nextOffset":0,"hasMore":false,"limit":1})"},
        {R"([[],[],"c",5,true,50])",
         R"(page {"columns":[],"rows":[],"nextCursor":"c","nextOffset":5,"hasMore":true,"limit":50})"},
        {"{" + kRejection + R"(,"diagnostics":[]})", "rejected bad"},
        {"{" + kRejection +
             R"(,"diagnostics":[{"code":"x","message":"m","path":[{"key":"filter","index":0},{}]}],"requestId":"q"})",
         "rejected bad #q"},
        {R"(["error","query_invalid","bad",[],null])", "rejected bad"},
        {R"({"status":"error","code":{"query_invalid":null},"message":"bad","diagnostics":[]})", "rejected bad"},
        // Everything else is the one message, without position.
        {R"({"status":"error","code":"other","message":"bad","diagnostics":[]})", "error: " + kUnion},
        {R"({"status":"failed","code":"query_invalid","message":"bad","diagnostics":[]})", "error: " + kUnion},
        {"{" + kRejection + "}", "error: " + kUnion},
        {R"({"columns":[{"id":"c","name":"a","title":"A","physicalName":"p","type":"money"}],"rows":[],"hasMore":false,"limit":1})",
         "error: " + kUnion},
        {R"({"columns":[{"id":"c","name":"a","title":"A","physicalName":"p","type":3}],"rows":[],"hasMore":false,"limit":1})",
         "error: " + kUnion},
        {R"({"columns":[],"rows":[],"hasMore":false,"limit":100.0})", "error: " + kUnion},
        {R"({"columns":[],"rows":[],"hasMore":false,"limit":-1})", "error: " + kUnion},
        {R"({"columns":[],"rows":[],"hasMore":false,"limit":null})", "error: " + kUnion},
        {R"({"columns":[],"rows":[],"rows":[],"hasMore":false,"limit":1})", "error: " + kUnion},
        {R"({"columns":[],"rows":[{"id":"r","cells":[]}],"hasMore":false,"limit":1})", "error: " + kUnion},
        {R"([[],[],null,null,false])", "error: " + kUnion},
        {R"({"status":"error","code":{"query_invalid":null,"query_invalid":null},"message":"m","diagnostics":[]})",
         "error: " + kUnion},
        {R"(5 trailing)", "error: " + kUnion},
        // Syntax errors and text after a value that fits keep the reader's own messages.
        {"", "error: EOF while parsing a value"},
        {R"({"columns":[)", "error: EOF while parsing a list"},
        {R"({"columns":[],"rows":[],"hasMore":false,"limit":1} x)", "error: trailing characters"},
        {R"({"columns":[],"rows":[],"hasMore":false,"limit":1})"
         "\n",
         "page " + std::string(R"({"columns":[],"rows":[],)"
                               R"("nextCursor":null,"nextOffset":null,"hasMore":false,"limit":1})")},
    };
    for (const auto& c : cases) EXPECT_EQ(read_answer(c.input), c.expected) << "input: " << c.input;

    // The union message carries no position; a syntax error does.
    auto bad = json::deserialize<QueryResult>("{}");
    ASSERT_FALSE(bad.ok());
    // Compares the raw message, since read_answer would strip a position and hide that one had
    // appeared.
    EXPECT_EQ(bad.error().message(), kUnion);
    auto broken = json::deserialize<QueryResult>("[1,");
    ASSERT_FALSE(broken.ok());
    // Looks for the prefix alone, so the exact column is left open.
    EXPECT_NE(broken.error().message().find(" at line 1 column "), std::string::npos);

    // The same answer parsed first (the tool runner's road) reads alike.
    auto tree = json::parse_value("{" + kRejection + R"(,"diagnostics":[]})");
    ASSERT_TRUE(tree.ok());
    auto from_tree = json::from_json_value<QueryResult>(*tree);
    ASSERT_TRUE(from_tree.ok());
    // Only the chosen alternative is checked here; the rejection's members are covered by the
    // table.
    EXPECT_TRUE(std::holds_alternative<QueryRejected>(from_tree->value));
}

TEST(KeltQueryResult, PagesWritePretty) {
    // nextCursor and nextOffset are left out on purpose: the page must still read, and must write
    // both as null.
    auto r = json::deserialize<QueryResult>(R"({"columns":[)" + kColumn + R"(],"rows":[],"hasMore":false,"limit":2})");
    ASSERT_TRUE(r.ok());
    // Serializes the union itself, so this also shows that no tag or wrapper is written around the
    // page. An empty list stays "[]" on one line even in the pretty layout.
    EXPECT_EQ(*json::serialize(*r, json::Layout::Pretty),
              "{\n  \"columns\": [\n    {\n      \"id\": \"c1\",\n      \"name\": \"a\",\n      \"title\": \"A\",\n"
              "      \"physicalName\": \"p\",\n      \"type\": \"number\"\n    }\n  ],\n  \"rows\": [],\n"
              "  \"nextCursor\": null,\n  \"nextOffset\": null,\n  \"hasMore\": false,\n  \"limit\": 2\n}");
    test::expect_round_trip(*r);

    // Aggregate initialisation follows declaration order, so reordering the members of QueryColumn
    // or GetRowOutput would change what these values mean.
    GetRowOutput out{test::raw_list(std::vector<QueryColumn>{QueryColumn{"c1", "a", "A", "p", ColumnType::Date}}),
                     QueryRow{"r", *json::deserialize<json::RawMap<json::RawValue>>(R"({"c1":"2024-01-01"})")}};
    EXPECT_EQ(test::body(out), R"({"columns":[{"id":"c1","name":"a","title":"A","physicalName":"p","type":"date"}],)"
                               R"("row":{"id":"r","cells":{"c1":"2024-01-01"}}})");
}

TEST(KeltQueryRowsInput, BodyInKeyOrderWithoutAbsentMembers) {
    // Going through a parsed tree is what sorts the keys, as nlohmann::json keeps object members
    // ordered by name. A failed conversion returns "error", which matches no expected body and so
    // fails the comparison.
    auto body = [](const QueryRowsInput& in) {
        auto v = json::to_json_value(in);
        return v.ok() ? json::write_value(*v, json::Layout::Compact) : "error";
    };
    EXPECT_EQ(body({}), "{}");
    // An offset of 0 is set, not absent, so it is written; an empty column list counts as absent
    // and is left out.
    EXPECT_EQ(body({std::nullopt, {}, std::nullopt, std::nullopt, 0}), R"({"offset":0})");
    QueryRowsInput full{nlohmann::json{{"sorts", nlohmann::json::array()}, {"filter", {{"b", 1}, {"a", 2}}}},
                        {"c2", "c1"},
                        25,
                        "cur",
                        3};
    // Only object keys are sorted: the columns stay c2, c1 as given, since their order is data,
    // while "filter" inside the query goes from b, a to a, b.
    EXPECT_EQ(body(full), R"({"columns":["c2","c1"],"cursor":"cur","limit":25,"offset":3,)"
                          R"("query":{"filter":{"a":2,"b":1},"sorts":[]}})");
}

TEST(KeltSqlQuery, ParsedValueRules) {
    // Here a repeated rowCount (-1, then 1) reads as 1, because a parsed object holds one value
    // per key; the text reader above refuses a repeated page member. rowCount takes whole numbers
    // only: 2.0 fails, and so does 9223372036854775808, one above the largest i64. durationMs
    // accepts an integer and writes it as a float, 7 becoming 7.0. Arrays that are too long and
    // too short have different messages, and with several members missing the first declared is
    // named.
    const RecordCase cases[] = {
        {R"({"columns":[],"rows":[],"rowCount":0,"durationMs":0})",
         R"({"columns":[],"rows":[],"rowCount":0,"durationMs":0.0})"},
        {R"({"columns":[["n","int4"],{"name":"m","pgType":"jsonb","x":1}],"rows":[[null,1.5,"s",[1],{"b":1,"a":2}]],)"
         R"("rowCount":-1,"rowCount":1,"durationMs":7})",
         R"({"columns":[{"name":"n","pgType":"int4"},{"name":"m","pgType":"jsonb"}],)"
         R"("rows":[[null,1.5,"s",[1],{"a":2,"b":1}]],"rowCount":1,"durationMs":7.0})"},
        {R"([[],[],-1,12.5])", R"({"columns":[],"rows":[],"rowCount":-1,"durationMs":12.5})"},
        {R"([[],[],1,1,1])", "error: invalid length 5, expected fewer elements in array"},
        {R"([[],[]])", "error: invalid length 2, expected struct SqlQueryResponse with 4 elements"},
        {R"({"columns":[],"rows":[{"a":1}],"rowCount":0,"durationMs":0})",
         "error: invalid type: map, expected a sequence"},
        {R"({"columns":[],"rows":[],"rowCount":2.0,"durationMs":0})",
         "error: invalid type: floating point `2.0`, expected i64"},
        {R"({"columns":[],"rows":[],"rowCount":9223372036854775808,"durationMs":0})",
         "error: invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"columns":[],"rows":[],"rowCount":0,"durationMs":"1"})",
         "error: invalid type: string \"1\", expected f64"},
        {R"({"columns":[],"rows":[],"rowCount":0})", "error: missing field `durationMs`"},
        {R"({"rowCount":0,"durationMs":0})", "error: missing field `columns`"},
        {R"({"columns":[["n"]],"rows":[],"rowCount":0,"durationMs":0})",
         "error: invalid length 1, expected struct SqlQueryColumn with 2 elements"},
        {R"({"columns":[{"pgType":"t"}],"rows":[],"rowCount":0,"durationMs":0})", "error: missing field `name`"},
    };
    // The type is given explicitly because the table holds only text and cannot tell the helper
    // which record to read.
    test::expect_value_cases<SqlQueryResponse>(cases);
}

}  // namespace
}  // namespace vlx::records::kelt
