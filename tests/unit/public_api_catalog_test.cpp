// The OpenAPI catalogue: path resolution, the endpoint index and the method choice, on small
// descriptions written inline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "json_text.h"
#include "public_api/catalog.h"

namespace vlx {
namespace {

using test::parse;

// The template matched, or the error message; from a tree or from the description read the
// fast way, which must agree.
template <class Spec>
std::string resolved(const Spec& spec, std::string_view path) {
    // Works for either spec type because both expose the same result interface, so one expected
    // string checks them both.
    auto ops = resolve_operations_for_path(spec, path);
    if (!ops) return "error: " + ops.error().message();
    // The path comes from the first operation, so a successful result must hold at least one. A
    // path item without operations, such as `/v1/params` below, is expected as an error rather
    // than an empty list.
    std::string out = ops->front().path + " ->";
    for (const auto& op : *ops) out += " " + op.method;
    return out;
}

TEST(ApiCatalog, PathResolution) {
    // The item template lists `head`, `options` and a second, upper-case `GET`, none of which may
    // add a method, while the non-object `patch` still counts: the expected list is `GET PATCH`.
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
    // A literal path wins over a template, so `/v1/items/search` gives POST and not the GET of
    // `{item_id}`. Two templates that both fit are an error, unless the request spells one of them
    // out, as `/v1/things/{id}` does. The names in that error are sorted, `{id}` before
    // `{thing_id}`, against their order in the description. `/v1/oauthx` gets the OAuth refusal,
    // although the description has no such path.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"v1/items/", "/v1/items -> GET"},
        {"/v1//items", "/v1/items -> GET"},
        {"/v1/items/search", "/v1/items/search -> POST"},
        {"/v1/items/abc", "/v1/items/{item_id} -> GET PATCH"},
        {"/v1/things/abc",
         "error: Multiple OpenAPI paths matched `/v1/things/abc`: /v1/things/{id}, /v1/things/{thing_id}"},
        {"/v1/things/{id}", "/v1/things/{id} -> GET"},
        {"/v1/any/x", "/v1/any/{} -> PUT"},
        {"/v1/lit/abc", "error: No OpenAPI operation matched `/v1/lit/abc`."},
        {"/v1/lit/{id}x", "/v1/lit/{id}x -> PUT"},
        {"/V1/items", "error: No OpenAPI operation matched `/V1/items`."},
        {"/v1/oauthx", "error: OAuth endpoints are not yet supported by `vlx api`."},
        {"/v1/bad", "error: OpenAPI path item for `/v1/bad` is not an object."},
        {"/v1/params", "error: OpenAPI path `/v1/params` has no operations."},
    };
    const auto description = OpenApiDescription::from_tree(spec);
    for (const auto& [path, want] : cases) {
        EXPECT_EQ(resolved(spec, path), want) << path;
        EXPECT_EQ(resolved(description, path), want) << "description: " << path;
    }
    // A `paths` of the wrong type, a missing one and a description that is no object must all end
    // in the same message, in both forms.
    for (std::string text : {R"({"paths":[]})", "{}", "[]"}) {
        EXPECT_EQ(resolved(parse(text), "/v1/x"), "error: OpenAPI spec is missing a top-level `paths` object.");
        EXPECT_EQ(resolved(OpenApiDescription::from_text(text), "/v1/x"),
                  "error: OpenAPI spec is missing a top-level `paths` object.");
    }
}

// Declared ahead because the test below calls the template before its definition.
template <class Spec>
void check_index_and_method_choice(const Spec& spec);

TEST(ApiCatalog, IndexAndMethodChoice) {
    auto spec = parse(R"({"paths":{
        "/v1/oauth/token":{"post":{"summary":"Token"}},
        "/v1/b":{"put":{"summary":"Put b","tags":["x",1,"y"],"operationId":"putB"},"get":"skip","delete":{}},
        "/v1/a":{"post":{"summary":5}}}})");
    auto tree_form = [&] { return spec; };
    auto description_form = [&] { return OpenApiDescription::from_tree(spec); };
    check_index_and_method_choice(tree_form());
    check_index_and_method_choice(description_form());
}

template <class Spec>
void check_index_and_method_choice(const Spec& spec) {
    auto rows = list_endpoints(spec).value();
    std::vector<std::string> got;
    for (const auto& r : rows) {
        std::string tags;
        for (const auto& t : r.tags) tags += t + ",";
        got.push_back(r.method + " " + r.path + " [" + r.summary + "] " + tags + " " + r.operation_id);
    }
    // The OAuth path gives no row, the numeric summary of `/v1/a` reads as empty, and the tag `1`
    // is dropped, leaving `x,y,`. Rows are ordered by path and then by method, so DELETE precedes
    // PUT.
    EXPECT_EQ(got, (std::vector<std::string>{"POST /v1/a []  ", "DELETE /v1/b []  ", "PUT /v1/b [Put b] x,y, putB"}));

    // The "get" member that is no object is an operation for method choice, not an index row.
    auto several = select_operation(spec, "/v1/b", std::nullopt);
    ASSERT_FALSE(several);
    EXPECT_EQ(several.error().message(), "Multiple methods are available for `/v1/b`: DELETE ; GET ; PUT Put b");
    EXPECT_EQ(select_operation(spec, "/v1/b", std::string("put"))->method, "PUT");
    // The method is upper-cased but not trimmed: `put` finds PUT, while the leading blank survives
    // into the message as ` GET`.
    auto blank = select_operation(spec, "/v1/b", std::string(" get"));
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message(), "`/v1/b` does not support ` GET`.");
    EXPECT_EQ(blank.error().hint(), "Available methods: DELETE, GET, PUT");
    // A path with a single operation needs no method, and the missing leading slash is supplied
    // here as in path resolution.
    EXPECT_EQ(select_operation(spec, "v1/a", std::nullopt)->method, "POST");
}

}  // namespace
}  // namespace vlx
