// The OpenAPI catalogue, documentation links, reduced fragments and the completion candidates
// built from them, on small descriptions written inline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "public_api/catalog.h"
#include "public_api/endpoint_docs.h"
#include "public_api/openapi_fragment.h"
#include "public_api/path_completion.h"

namespace vlx {
namespace {

nlohmann::json parse(std::string_view text) { return json::parse_value(text).value(); }

std::string compact(const nlohmann::json& value) { return json::write_value(value, json::Layout::Compact); }

// The template matched, or the error message.
std::string resolved(const nlohmann::json& spec, std::string_view path) {
    auto ops = resolve_operations_for_path(spec, path);
    if (!ops) return "error: " + ops.error().message();
    std::string out = ops->front().path + " ->";
    for (const auto& op : *ops) out += " " + op.method;
    return out;
}

TEST(ApiCatalog, PathResolution) {
    auto spec = parse(R"({"paths":{
        "/v1/items":{"get":{}},
        "/v1/items/{item_id}":{"get":{},"head":{},"options":{},"GET":{},"patch":"not an object"},
        "/v1/items/search":{"post":{}},
        "/v1/things/{thing_id}":{"get":{}},
        "/v1/things/{id}":{"get":{}},
        "/v1/any/{}":{"put":{}},
        "/v1/lit/{id}x":{"put":{}},
        "/v1/params":{"parameters":[]},
        "/v1/bad":5}})");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"v1/items/", "/v1/items -> GET"},
        {"/v1//items", "/v1/items -> GET"},
        {"/v1/items/search", "/v1/items/search -> POST"},
        {"/v1/items/abc", "/v1/items/{item_id} -> GET PATCH"},
        {"/v1/things/abc", "error: Multiple OpenAPI paths matched `/v1/things/abc`: /v1/things/{id}, /v1/things/{thing_id}"},
        {"/v1/things/{id}", "/v1/things/{id} -> GET"},
        {"/v1/any/x", "/v1/any/{} -> PUT"},
        {"/v1/lit/abc", "error: No OpenAPI operation matched `/v1/lit/abc`."},
        {"/v1/lit/{id}x", "/v1/lit/{id}x -> PUT"},
        {"/V1/items", "error: No OpenAPI operation matched `/V1/items`."},
        {"/v1/oauthx", "error: OAuth endpoints are not yet supported by `vlx api`."},
        {"/v1/bad", "error: OpenAPI path item for `/v1/bad` is not an object."},
        {"/v1/params", "error: OpenAPI path `/v1/params` has no operations."},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(resolved(spec, path), want) << path;
    EXPECT_EQ(resolved(parse(R"({"paths":[]})"), "/v1/x"), "error: OpenAPI spec is missing a top-level `paths` object.");
}

TEST(ApiCatalog, IndexAndMethodChoice) {
    auto spec = parse(R"({"paths":{
        "/v1/oauth/token":{"post":{"summary":"Token"}},
        "/v1/b":{"put":{"summary":"Put b","tags":["x",1,"y"],"operationId":"putB"},"get":"skip","delete":{}},
        "/v1/a":{"post":{"summary":5}}}})");
    auto rows = list_endpoints(spec).value();
    std::vector<std::string> got;
    for (const auto& r : rows) {
        std::string tags;
        for (const auto& t : r.tags) tags += t + ",";
        got.push_back(r.method + " " + r.path + " [" + r.summary + "] " + tags + " " + r.operation_id);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"POST /v1/a []  ", "DELETE /v1/b []  ", "PUT /v1/b [Put b] x,y, putB"}));

    // The "get" member that is no object is an operation for method choice, not an index row.
    auto several = select_operation(spec, "/v1/b", std::nullopt);
    ASSERT_FALSE(several);
    EXPECT_EQ(several.error().message(), "Multiple methods are available for `/v1/b`: DELETE ; GET ; PUT Put b");
    EXPECT_EQ(select_operation(spec, "/v1/b", std::string("put"))->method, "PUT");
    auto blank = select_operation(spec, "/v1/b", std::string(" get"));
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message(), "`/v1/b` does not support ` GET`.");
    EXPECT_EQ(blank.error().hint(), "Available methods: DELETE, GET, PUT");
    EXPECT_EQ(select_operation(spec, "v1/a", std::nullopt)->method, "POST");
}

TEST(ApiCatalog, DocumentationLinks) {
    EXPECT_EQ(endpoint_docs_links("https://d.test/", parse(R"({"x-vellix-docs-ref":"  reference/page  "})")).reference,
              "https://d.test/reference/page.md");
    EXPECT_EQ(docs_url_for_ref("https://d.test", "/a.md"), "https://d.test/a.md");
    EXPECT_EQ(docs_url_for_ref("https://d.test", "/a.MD"), "https://d.test/a.MD.md");
    EXPECT_EQ(docs_url_for_ref("https://d.test", "https://x.test/ref/get?q=1#f"), "https://d.test/ref/get.md");
    EXPECT_EQ(docs_url_for_ref("https://d.test", "ref/get?q=1"), "https://d.test/ref/get?q=1.md");

    auto links = endpoint_docs_links("https://d.test", parse(R"({"x-vellix-docs-ref":"   ",
        "x-vellix-docs-guides":[1," ","/g/one"]})"));
    EXPECT_FALSE(links.reference);
    EXPECT_EQ(links.guides, (std::vector<std::string>{"https://d.test/g/one.md"}));
    OpenApiOperation op{"GET", "/v1/x", parse(R"({"x-vellix-docs-ref":5})"), parse("{}")};
    EXPECT_EQ(endpoint_docs_url("https://d.test", op).error().message(),
              "OpenAPI operation `GET /v1/x` is missing `x-vellix-docs-ref`.");

    const std::string preamble = docs_preamble();
    EXPECT_EQ(strip_docs_preamble(preamble), "");
    EXPECT_EQ(strip_docs_preamble(preamble + "\n\n  # Title\n"), "  # Title\n");
    std::string crlf = preamble;
    crlf.insert(crlf.find('\n'), "\r");
    EXPECT_EQ(strip_docs_preamble(crlf + "x"), crlf + "x");
    EXPECT_EQ(strip_docs_preamble(""), "");
}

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
    EXPECT_EQ(fragment_of("/v1/plain", "GET"),
              R"({"info":{"title":"t"},"openapi":"3.1.0","paths":{"/v1/plain":{"get":{"security":[]}}},"security":[]})");
    EXPECT_EQ(fragment_of("/v1/plain", "POST"),
              R"({"components":{"securitySchemes":{"key":{"type":"apiKey"}}},"info":{"title":"t"},"openapi":"3.1.0",)"
              R"("paths":{"/v1/plain":{"post":{}}},"security":[{"key":[]}]})");
    EXPECT_EQ(fragment_of("/v1/refs", "GET"), "error: OpenAPI component `#/components/parameters/missing` is missing.");
    EXPECT_EQ(fragment_of("/v1/empty-name", "GET"), "error: OpenAPI component `#/components/schemas/` is missing.");
    auto cycle = parse(fragment_of("/v1/cycle", "GET"));
    EXPECT_EQ(compact(cycle["components"]["schemas"]),
              R"({"A":{"$ref":"#/components/schemas/B"},"B":{"items":{"$ref":"#/components/schemas/A"}},)"
              R"("a~1b":{"type":"string"},"x/y":{"type":"integer"}})");
}

TEST(ApiCatalog, CompletionCandidates) {
    auto spec = parse(R"({"paths":{
        "/v1/pages":{"post":{"summary":"Create a page"}},
        "/v1/pages/{id}":{"get":{"summary":"Get one page"},"patch":{},"put":{"summary":"Replace"}},
        "/v1/users/me":{"get":{}}}})");
    auto values = [](const std::vector<cli::Candidate>& cs) {
        std::vector<std::string> out;
        for (const auto& c : cs) out.push_back(c.value + "|" + c.help.value_or("") + "|" + c.id.value_or(""));
        return out;
    };
    EXPECT_EQ(values(api_path_candidates(spec, "v1/pag")),
              (std::vector<std::string>{"v1/pages|POST Create a page|public-api-path:/v1/pages",
                                        "v1/pages/{id}|GET Get one page; PATCH; PUT Replace|public-api-path:/v1/pages/{id}"}));
    EXPECT_EQ(api_path_candidates(spec, "/v1/pag").front().value, "/v1/pages");
    EXPECT_EQ(api_path_candidates(spec, "").size(), 3u);
    EXPECT_EQ(api_path_candidates(spec, "/").back().value, "/v1/users/me");
    EXPECT_EQ(values(api_method_candidates(spec, "/v1/pages/abc", "p")),
              (std::vector<std::string>{"PATCH||public-api-method:/v1/pages/{id}:PATCH",
                                        "PUT|Replace|public-api-method:/v1/pages/{id}:PUT"}));
    EXPECT_TRUE(api_method_candidates(spec, "/v1/nothing", "").empty());
    EXPECT_TRUE(complete_api_path("\xff").empty());
}

}  // namespace
}  // namespace vlx
