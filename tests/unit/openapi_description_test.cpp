// The OpenAPI description read the fast way, against a tree of the same text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "json_text.h"
#include "public_api/catalog.h"
#include "public_api/openapi_description.h"

namespace vlx {
namespace {

using test::compact;
using test::parse;

// The description read the fast way answers as a tree of the same text would: keys in byte
// order whatever the document order, the last of a repeated key (on the walks to the version
// list and to `paths` too), every number kind.
TEST(OpenApiDescriptionRead, AgreesWithATreeOfTheSameText) {
    // The text packs in the cases where a fast reader could drift from a tree: paths out of order,
    // repeated keys at several depths, a path whose last value is not an object, numbers at the
    // integer and double limits, and escapes including a surrogate pair.
    const std::string text = R"({"paths":{
        "/v1/z":{"put":{"summary":"first"},"get":{"summary":"g"},"put":{"summary":"last","tags":["t",null]}},
        "/v1/a":{"post":{"operationId":"a","operationId":"b"}},
        "/v1/y":{"get":{"summary":"replaced"}},
        "/v1/y":{"get":"no object"},
        "/v1/oauth/x":{"get":{}}},
      "components":{"parameters":{"vellixVersion":{"schema":{"enum":["2026-02-02","2027-01-01"]}}}},
      "components":{"parameters":{"vellixVersion":{"schema":{"enum":["2025-01-01"]}}}},
      "n":[0,-1,18446744073709551615,-9223372036854775808,1.5,1e-7,2.0,-0.0,1e300,5e-324,0.1,true,null,
           "\u00e9\ud83d\ude00","\u0001\"\\/"]})";
    auto description = OpenApiDescription::from_text(text);
    const nlohmann::json tree = parse(text);
    EXPECT_EQ(description.tree().value(), tree);
    // Comparing the text as well is stricter than comparing values: 2.0 equals 2 and -0.0 equals 0
    // as values, but they are written differently.
    EXPECT_EQ(compact(description.tree().value()), compact(tree));
    // The second "components" replaces the first entirely, so 2026-02-02 from the earlier list
    // must not appear.
    EXPECT_EQ(description.latest_version().value(), "2025-01-01");

    auto rows = list_endpoints(description).value();
    auto tree_rows = list_endpoints(tree).value();
    // Must stop the test on a mismatch, because the loop indexes both lists with one counter.
    ASSERT_EQ(rows.size(), tree_rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].method + rows[i].path + rows[i].summary + rows[i].operation_id,
                  tree_rows[i].method + tree_rows[i].path + tree_rows[i].summary + tree_rows[i].operation_id);
        EXPECT_EQ(rows[i].tags, tree_rows[i].tags);
    }
    // The three are post on /v1/a, then get and put on /v1/z. /v1/y adds none because its last
    // value holds a string where an operation should be, and /v1/oauth/x is left out of the
    // listing.
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.front().path + " " + rows.front().operation_id, "/v1/a b");
    EXPECT_EQ(rows.back().summary, "last");

    // The method is given in upper case while the document's key is "put", so the lookup has to
    // bridge the case.
    auto put = select_operation(description, "/v1/z", std::string("PUT")).value();
    // The last "put" wins as a whole; nothing is merged from the first one.
    EXPECT_EQ(put.operation, parse(R"({"summary":"last","tags":["t",null]})"));
    EXPECT_EQ(put.path_item, tree["paths"]["/v1/z"]);

    // A repeated top-level key (a fuzzing case): the walks take its last member, as a tree does.
    auto twice = OpenApiDescription::from_text(R"({"paths":{"/a":{"get":{}}},"paths":{"/b":{"get":{}}}})");
    EXPECT_EQ(twice.endpoints().value().front().path, "/b");
    EXPECT_EQ(twice.tree().value()["paths"].begin().key(), "/b");
}

TEST(OpenApiDescriptionRead, RefusesWhatTheReaderRefuses) {
    // 127 nested arrays is the deepest text accepted; the list below wraps this in one more pair,
    // and 128 is refused.
    const std::string deepest = std::string(127, '[') + std::string(127, ']');
    ASSERT_TRUE(json::parse_value(deepest));
    ASSERT_TRUE(OpenApiDescription::from_text(deepest).tree());
    for (std::string bad :
         {std::string(""), std::string("{"), std::string("[1,]"), std::string("{\"a\":1}x"), std::string("\"\xff\""),
          std::string("nul"), "[" + deepest + "]", std::string(R"({"paths":{"/a":{"get":{"summary":"x}}})")}) {
        auto description = OpenApiDescription::from_text(bad);
        // `from_text` returns no error of its own, so malformed text shows up only when something
        // is read from the description.
        auto tree = description.tree();
        ASSERT_FALSE(tree) << bad;
        EXPECT_EQ(tree.error().kind(), CliError::Kind::Json);
        EXPECT_EQ(tree.error().message(), "Failed to parse OpenAPI spec");
        // The plain parser must refuse the same input, so that both ways of reading agree on what
        // is valid JSON.
        EXPECT_FALSE(json::parse_value(bad)) << bad;
    }
    // The walk to the version list checks what it passes through, and the catalogue what it reads.
    for (std::string bad :
         {std::string(""), std::string("{"), std::string("[1,]"), std::string("nul"),
          std::string(R"({"components":{"parameters":[}}})"), std::string(R"({"components" 1})"),
          std::string(R"({"a":"unclosed})"),
          std::string(R"({"components":{"parameters":{"vellixVersion":{"schema":{"enum":[nul]}}}}})")}) {
        auto description = OpenApiDescription::from_text(bad);
        // These inputs break before or on the way to the version list, so the cheaper check and
        // the version lookup both have to notice them. They must report a parse failure, not a
        // missing enum.
        EXPECT_FALSE(description.check()) << bad;
        auto version = description.latest_version();
        ASSERT_FALSE(version) << bad;
        EXPECT_EQ(version.error().message(), "Failed to parse OpenAPI spec") << bad;
    }
    // The unclosed summary lies inside an operation, so listing the endpoints meets it while
    // reading that field.
    auto broken_paths = OpenApiDescription::from_text(R"({"paths":{"/a":{"get":{"summary":"x}}})").endpoints();
    ASSERT_FALSE(broken_paths);
    EXPECT_EQ(broken_paths.error().message(), "Failed to parse OpenAPI spec");

    // All of these are well-formed JSON, so the check passes. The version is absent because the
    // root is not an object, a level is missing or has the wrong type, or the first entry is not a
    // string; that gives the missing-enum error instead of the parse error.
    for (std::string no_version :
         {std::string("{}"), std::string("[]"), std::string("5"),
          std::string(R"({"components":{"parameters":{"vellixVersion":{"schema":{"enum":[1]}}}}})"),
          std::string(R"({"components":{"parameters":{"vellixVersion":{"schema":{"enum":[]}}}}})"),
          std::string(R"({"components":{"parameters":{"vellixVersion":{"schema":[]}}}})")}) {
        auto description = OpenApiDescription::from_text(no_version);
        EXPECT_TRUE(description.check()) << no_version;
        auto version = description.latest_version();
        ASSERT_FALSE(version) << no_version;
        EXPECT_EQ(version.error().message(), "OpenAPI spec is missing the Vellix-Version header enum.");
    }
}

}  // namespace
}  // namespace vlx
