// Reduced fragments of an OpenAPI description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "json_text.h"
#include "public_api/catalog.h"
#include "public_api/openapi_fragment.h"

namespace vlx {
namespace {

using test::compact;
using test::parse;

// Checks the reduction of one small spec to the part that a single operation needs. The helper
// lambda selects an operation, builds its fragment and gives compact JSON, or the message of
// whichever step failed after "error: ", so one string comparison covers both outcomes.
TEST(ApiCatalog, ReducedFragments) {
    auto spec = parse(R"({
        "openapi":"3.1.0","info":{"title":"t"},"tags":[{"name":"x"}],"security":[{"key":[]}],
        "components":{"schemas":{"A":{"$ref":"#/components/schemas/B"},"B":{"items":{"$ref":"#/components/schemas/A"}},
                                 "a~1b":{"type":"string"},"x/y":{"type":"integer"}},
                      "securitySchemes":{"key":{"type":"apiKey"}}},
        "paths":{
          "/v1/plain":{"get":{"security":[]},"post":{}},
          "/v1/refs":{"parameters":[{"$ref":"#/components/parameters/missing"}],"get":{}},
          "/v1/cycle":{"get":{"a":{"$ref":"#/components/schemas/A"},"b":{"$ref":"#/components/schemas/a~1b"},
                              "c":{"$ref":"#/components/schemas/x/y"},"d":{"$ref":"#/components/schemas"},
                              "e":{"$ref":"other.json#/x"}}},
          "/v1/empty-name":{"get":{"x":{"$ref":"#/components/schemas/"}}}}})");
    auto fragment_of = [&](std::string path, std::string method) -> std::string {
        auto op = select_operation(spec, path, method);
        if (!op) return "error: " + op.error().message();
        auto f = reduced_openapi_fragment(spec, *op);
        if (!f) return "error: " + f.error().message();
        return compact(*f);
    };
    // The operation's own empty `security` list replaces the document's `key` requirement, so no
    // scheme is pulled in and `components` is left out.
    EXPECT_EQ(
        fragment_of("/v1/plain", "GET"),
        R"({"info":{"title":"t"},"openapi":"3.1.0","paths":{"/v1/plain":{"get":{"security":[]}}},"security":[]})");
    // Without a `security` of its own, the operation inherits the document's requirement, which
    // brings in the `key` scheme but no schemas.
    EXPECT_EQ(fragment_of("/v1/plain", "POST"),
              R"({"components":{"securitySchemes":{"key":{"type":"apiKey"}}},"info":{"title":"t"},"openapi":"3.1.0",)"
              R"("paths":{"/v1/plain":{"post":{}}},"security":[{"key":[]}]})");
    // The reference sits beside `get` in the path item, so parameters shared by a path are
    // resolved too.
    EXPECT_EQ(fragment_of("/v1/refs", "GET"), "error: OpenAPI component `#/components/parameters/missing` is missing.");
    EXPECT_EQ(fragment_of("/v1/empty-name", "GET"), "error: OpenAPI component `#/components/schemas/` is missing.");
    // A and B refer to each other, so collecting has to end at a component already taken. Names
    // are literal: `a~1b` is not unescaped and `x/y` is not split.
    auto cycle = parse(fragment_of("/v1/cycle", "GET"));
    EXPECT_EQ(compact(cycle["components"]["schemas"]),
              R"({"A":{"$ref":"#/components/schemas/B"},"B":{"items":{"$ref":"#/components/schemas/A"}},)"
              R"("a~1b":{"type":"string"},"x/y":{"type":"integer"}})");
}

}  // namespace
}  // namespace vlx
