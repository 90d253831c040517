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

// Holds the catalogue functions to exact expected strings: path matching, the endpoint index,
// method choice, documentation links, reduced fragments and shell completion. The template helpers
// take either a parsed tree or an `OpenApiDescription`, so path matching and method choice run the
// same expectations over both forms. The later tests set the description's own reading against
// `json::parse_value`, for accepted values as well as refused texts. Descriptions are inline JSON
// unwrapped without a check, so text handed to `parse` must be valid.
nlohmann::json parse(std::string_view text) { return json::parse_value(text).value(); }

// Objects are written with their keys in byte order, which is why the expected fragments below
// start with `components` or `info` although the source text starts with `openapi`.
std::string compact(const nlohmann::json& value) { return json::write_value(value, json::Layout::Compact); }

// The template matched, or the error message; from a tree or from the description read the
// fast way, which must agree.
template <class Spec>
std::string resolved(const Spec& spec, std::string_view path) {
    auto ops = resolve_operations_for_path(spec, path);
    if (!ops) return "error: " + ops.error().message();
    // Takes the path from the first operation and only the methods from the rest, so it counts on
    // a successful result being non-empty and about a single template. A path without operations
    // has to come back as an error, as the `/v1/params` case checks.
    std::string out = ops->front().path + " ->";
    for (const auto& op : *ops) out += " " + op.method;
    return out;
}

TEST(ApiCatalog, PathResolution) {
    // The `{item_id}` entry mixes what counts as an operation with what does not: `head` and
    // `options` are left out, the upper-case `GET` key adds no second GET, and `patch` counts
    // although its value is a string. The result is `GET PATCH`.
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
    // Slashes are normalised first: `v1/items/` and `/v1//items` both reach `/v1/items`. A literal
    // path wins over a template, so `/v1/items/search` gives POST and not the `{item_id}` methods.
    // Two templates that fit equally are an error naming both in byte order, unless the template
    // itself is typed. `{}` is a placeholder, while `{id}x` matches only its own text. Matching
    // heeds case, and `/v1/oauthx` shows that the OAuth refusal goes by the bare prefix, before
    // any lookup result is reported.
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
    const auto description = OpenApiDescription::from_tree(spec);
    for (const auto& [path, want] : cases) {
        EXPECT_EQ(resolved(spec, path), want) << path;
        EXPECT_EQ(resolved(description, path), want) << "description: " << path;
    }
    // An array under `paths`, no `paths` at all and a top level that is no object share one
    // message, and the description built straight from text must word it the same way.
    for (std::string text : {R"({"paths":[]})", "{}", "[]"}) {
        EXPECT_EQ(resolved(parse(text), "/v1/x"), "error: OpenAPI spec is missing a top-level `paths` object.");
        EXPECT_EQ(resolved(OpenApiDescription::from_text(text), "/v1/x"),
                  "error: OpenAPI spec is missing a top-level `paths` object.");
    }
}

// Declared ahead because the test that calls it comes before its body; the two signatures must
// stay alike.
template <class Spec>
void check_index_and_method_choice(const Spec& spec);

TEST(ApiCatalog, IndexAndMethodChoice) {
    // Holds values of the wrong type on purpose: a number among the tags, a string in place of the
    // `get` operation and a number as a summary.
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
    // The OAuth path gets no row, and rows go by path and then by method, not in document order.
    // The numeric summary reads as empty and the numeric tag is dropped. The two spaces ending the
    // first two rows surround an empty tag list and an empty operation id.
    EXPECT_EQ(got, (std::vector<std::string>{"POST /v1/a []  ", "DELETE /v1/b []  ", "PUT /v1/b [Put b] x,y, putB"}));

    // The "get" member that is no object is an operation for method choice, not an index row.
    auto several = select_operation(spec, "/v1/b", std::nullopt);
    ASSERT_FALSE(several);
    // Without a requested method, several candidates are an error that lists them; a summary
    // follows its method only where there is one.
    EXPECT_EQ(several.error().message(), "Multiple methods are available for `/v1/b`: DELETE ; GET ; PUT Put b");
    EXPECT_EQ(select_operation(spec, "/v1/b", std::string("put"))->method, "PUT");
    // The requested method is upper-cased but not trimmed: `put` finds PUT, while ` get` becomes `
    // GET` and matches nothing.
    auto blank = select_operation(spec, "/v1/b", std::string(" get"));
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message(), "`/v1/b` does not support ` GET`.");
    EXPECT_EQ(blank.error().hint(), "Available methods: DELETE, GET, PUT");
    // A lone operation is chosen without naming a method, and the path may lack its leading slash
    // here too.
    EXPECT_EQ(select_operation(spec, "v1/a", std::nullopt)->method, "POST");
}

TEST(ApiCatalog, DocumentationLinks) {
    // The reference is trimmed, joined to the base with a single slash whether or not the base
    // ends in one, and given the `.md` suffix.
    EXPECT_EQ(endpoint_docs_links("https://d.test/", parse(R"({"x-vellix-docs-ref":"  reference/page  "})")).reference,
              "https://d.test/reference/page.md");
    EXPECT_EQ(docs_url_for_ref("https://d.test", "/a.md"), "https://d.test/a.md");
    // The check for an existing suffix heeds case, so `.MD` gets a second one.
    EXPECT_EQ(docs_url_for_ref("https://d.test", "/a.MD"), "https://d.test/a.MD.md");
    // From an absolute URL only the path is kept and put on the documentation base; host, query
    // and fragment go. The relative reference in the next check is not taken apart, so its query
    // stays and `.md` lands after it.
    EXPECT_EQ(docs_url_for_ref("https://d.test", "https://x.test/ref/get?q=1#f"), "https://d.test/ref/get.md");
    EXPECT_EQ(docs_url_for_ref("https://d.test", "ref/get?q=1"), "https://d.test/ref/get?q=1.md");

    auto links = endpoint_docs_links("https://d.test", parse(R"({"x-vellix-docs-ref":"   ",
        "x-vellix-docs-guides":[1," ","/g/one"]})"));
    // A blank reference counts as none, and guides that are blank or no strings are skipped
    // without an error.
    EXPECT_FALSE(links.reference);
    EXPECT_EQ(links.guides, (std::vector<std::string>{"https://d.test/g/one.md"}));
    // Here the missing reference is an error, not an empty link, and a number counts as missing.
    OpenApiOperation op{"GET", "/v1/x", parse(R"({"x-vellix-docs-ref":5})"), parse("{}")};
    EXPECT_EQ(endpoint_docs_url("https://d.test", op).error().message(),
              "OpenAPI operation `GET /v1/x` is missing `x-vellix-docs-ref`.");

    const std::string preamble = docs_preamble();
    EXPECT_EQ(strip_docs_preamble(preamble), "");
    // Line breaks after the preamble go with it, but the indent of the first text line stays.
    EXPECT_EQ(strip_docs_preamble(preamble + "\n\n  # Title\n"), "  # Title\n");
    std::string crlf = preamble;
    // One carriage return inside the preamble is enough to stop the match, and the text then comes
    // back whole. The insertion needs a line break in the preamble: without one `find` returns
    // `npos` and `insert` throws.
    crlf.insert(crlf.find('\n'), "\r");
    EXPECT_EQ(strip_docs_preamble(crlf + "x"), crlf + "x");
    EXPECT_EQ(strip_docs_preamble(""), "");
}

TEST(ApiCatalog, ReducedFragments) {
    // Schemas A and B refer to each other, so collecting references must remember what it has
    // already taken or it would not end.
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
    // Turns a failure of either step, choosing the operation or reducing the description, into a
    // string, so that one comparison covers both outcomes.
    auto fragment_of = [&](std::string path, std::string method) -> std::string {
        auto op = select_operation(spec, path, method);
        if (!op) return "error: " + op.error().message();
        auto f = reduced_openapi_fragment(spec, *op);
        if (!f) return "error: " + f.error().message();
        return compact(*f);
    };
    // The operation's own empty `security` overrides the top-level one, so no security scheme is
    // pulled in. The sibling `post` and the top-level `tags` are left out.
    EXPECT_EQ(fragment_of("/v1/plain", "GET"),
              R"({"info":{"title":"t"},"openapi":"3.1.0","paths":{"/v1/plain":{"get":{"security":[]}}},"security":[]})");
    // With no `security` of its own, the operation takes the top-level list, and the scheme named
    // there, `key`, must come along under `components`.
    EXPECT_EQ(fragment_of("/v1/plain", "POST"),
              R"({"components":{"securitySchemes":{"key":{"type":"apiKey"}}},"info":{"title":"t"},"openapi":"3.1.0",)"
              R"("paths":{"/v1/plain":{"post":{}}},"security":[{"key":[]}]})");
    // The broken reference sits in the path item's shared `parameters`, not in the operation, so
    // those are followed as well.
    EXPECT_EQ(fragment_of("/v1/refs", "GET"), "error: OpenAPI component `#/components/parameters/missing` is missing.");
    EXPECT_EQ(fragment_of("/v1/empty-name", "GET"), "error: OpenAPI component `#/components/schemas/` is missing.");
    // The name after `schemas/` is taken as written: `a~1b` is not unescaped and `x/y` may hold a
    // slash. The reference to the whole `schemas` object and the one into another document cause
    // no error.
    auto cycle = parse(fragment_of("/v1/cycle", "GET"));
    EXPECT_EQ(compact(cycle["components"]["schemas"]),
              R"({"A":{"$ref":"#/components/schemas/B"},"B":{"items":{"$ref":"#/components/schemas/A"}},)"
              R"("a~1b":{"type":"string"},"x/y":{"type":"integer"}})");
}

TEST(ApiCatalog, CompletionCandidates) {
    auto spec = OpenApiDescription::from_text(R"({"paths":{
        "/v1/pages":{"post":{"summary":"Create a page"}},
        "/v1/pages/{id}":{"get":{"summary":"Get one page"},"patch":{},"put":{"summary":"Replace"}},
        "/v1/users/me":{"get":{}}}})");
    auto values = [](const std::vector<cli::Candidate>& cs) {
        std::vector<std::string> out;
        for (const auto& c : cs) out.push_back(c.value + "|" + c.help.value_or("") + "|" + c.id.value_or(""));
        return out;
    };
    // Candidates keep the form of the typed word, here without the leading slash, while the id
    // holds the path as the description has it. The help joins the operations with `; `, and PATCH
    // stands bare for want of a summary.
    EXPECT_EQ(values(api_path_candidates(spec, "v1/pag")),
              (std::vector<std::string>{"v1/pages|POST Create a page|public-api-path:/v1/pages",
                                        "v1/pages/{id}|GET Get one page; PATCH; PUT Replace|public-api-path:/v1/pages/{id}"}));
    EXPECT_EQ(api_path_candidates(spec, "/v1/pag").front().value, "/v1/pages");
    EXPECT_EQ(api_path_candidates(spec, "").size(), 3u);
    EXPECT_EQ(api_path_candidates(spec, "/").back().value, "/v1/users/me");
    // The concrete path is first resolved to its template, which the ids then carry. The prefix
    // `p` matches whatever its case and leaves out GET.
    EXPECT_EQ(values(api_method_candidates(spec, "/v1/pages/abc", "p")),
              (std::vector<std::string>{"PATCH||public-api-method:/v1/pages/{id}:PATCH",
                                        "PUT|Replace|public-api-method:/v1/pages/{id}:PUT"}));
    EXPECT_TRUE(api_method_candidates(spec, "/v1/nothing", "").empty());
    // A word that is not valid UTF-8 gives no candidates and no error.
    EXPECT_TRUE(complete_api_path("\xff", [] { return http::build_http_client(); }).empty());
}

// The description read the fast way answers as a tree of the same text would: keys in byte
// order whatever the document order, the last of a repeated key, every number kind. Only the
// walks to the version list and to `paths` take the first of a repeated key on their way.
TEST(OpenApiDescriptionRead, AgreesWithATreeOfTheSameText) {
    // Repeats keys at several depths (`put`, `operationId`, `/v1/y`, `components`) and includes
    // the largest unsigned and smallest signed 64-bit integers and the smallest positive double.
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
    // Equality of trees compares numbers by value, so 2.0 would equal 2; comparing the written
    // text also catches a change of number kind.
    EXPECT_EQ(compact(description.tree().value()), compact(tree));
    // This is the first entry of the first `components`, not the greatest date, which would be
    // `2027-01-01`; a tree would hold only the last `components`, with `2025-01-01`.
    EXPECT_EQ(description.latest_version().value(), "2026-02-02");

    auto rows = list_endpoints(description).value();
    auto tree_rows = list_endpoints(tree).value();
    // Must stop the test on a mismatch, since the loop indexes both lists by the size of one.
    ASSERT_EQ(rows.size(), tree_rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].method + rows[i].path + rows[i].summary + rows[i].operation_id,
                  tree_rows[i].method + tree_rows[i].path + tree_rows[i].summary + tree_rows[i].operation_id);
        EXPECT_EQ(rows[i].tags, tree_rows[i].tags);
    }
    // The rows are POST `/v1/a`, then GET and PUT of `/v1/z`. The last `/v1/y` replaces the first
    // and its `get` is no object, so it gives none, and neither does the OAuth path.
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.front().path + " " + rows.front().operation_id, "/v1/a b");
    EXPECT_EQ(rows.back().summary, "last");

    auto put = select_operation(description, "/v1/z", std::string("PUT")).value();
    EXPECT_EQ(put.operation, parse(R"({"summary":"last","tags":["t",null]})"));
    EXPECT_EQ(put.path_item, tree["paths"]["/v1/z"]);

    // A repeated top-level key (a fuzzing case): the walks take its first member, a tree the last.
    auto twice = OpenApiDescription::from_text(R"({"paths":{"/a":{"get":{}}},"paths":{"/b":{"get":{}}}})");
    EXPECT_EQ(twice.endpoints().value().front().path, "/a");
    EXPECT_EQ(twice.tree().value()["paths"].begin().key(), "/b");
}

TEST(OpenApiDescriptionRead, RefusesWhatTheReaderRefuses) {
    // Pins the nesting limit from both sides: 127 arrays are read, and the same text in one more
    // pair of brackets is among the refused ones below.
    const std::string deepest = std::string(127, '[') + std::string(127, ']');
    ASSERT_TRUE(json::parse_value(deepest));
    ASSERT_TRUE(OpenApiDescription::from_text(deepest).tree());
    for (std::string bad : {std::string(""), std::string("{"), std::string("[1,]"), std::string("{\"a\":1}x"),
                            std::string("\"\xff\""), std::string("nul"), "[" + deepest + "]",
                            std::string(R"({"paths":{"/a":{"get":{"summary":"x}}})")}) {
        // Building a description reports nothing; bad text shows up only once something is read
        // from it, here the whole tree.
        auto description = OpenApiDescription::from_text(bad);
        auto tree = description.tree();
        ASSERT_FALSE(tree) << bad;
        EXPECT_EQ(tree.error().kind(), CliError::Kind::Json);
        EXPECT_EQ(tree.error().message(), "Failed to parse OpenAPI spec");
        EXPECT_FALSE(json::parse_value(bad)) << bad;
    }
    // The walk to the version list checks what it passes through, and the catalogue what it reads.
    for (std::string bad : {std::string(""), std::string("{"), std::string("[1,]"), std::string("nul"),
                            std::string(R"({"components":{"parameters":[}}})"), std::string(R"({"components" 1})"),
                            std::string(R"({"a":"unclosed})"), std::string(R"({"components":{"parameters":{"vellixVersion":{"schema":{"enum":[nul]}}}}})")}) {
        auto description = OpenApiDescription::from_text(bad);
        EXPECT_FALSE(description.check()) << bad;
        auto version = description.latest_version();
        // Broken text must give the parse error and not the message about a missing version, which
        // is kept for well-formed JSON.
        ASSERT_FALSE(version) << bad;
        EXPECT_EQ(version.error().message(), "Failed to parse OpenAPI spec") << bad;
    }
    auto broken_paths = OpenApiDescription::from_text(R"({"paths":{"/a":{"get":{"summary":"x}}})").endpoints();
    ASSERT_FALSE(broken_paths);
    EXPECT_EQ(broken_paths.error().message(), "Failed to parse OpenAPI spec");

    // Each of these is valid JSON with no usable version, be it a missing level, an empty list, a
    // number as the entry or an array in place of the schema. `check` therefore passes and only
    // the version lookup fails.
    for (std::string no_version : {std::string("{}"), std::string("[]"), std::string("5"),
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

TEST(ApiCatalog, PathHelpTexts) {
    OperationsByPath operations = {
        {"/a", {{"GET", "List things"}, {"POST", ""}}},
        {"/b", {{"DELETE", ""}, {"GET", ""}}},
        {"/c", {{"PUT", "  "}}},
        {"/d", {{"GET", "one; two\tthree\nfour"}}},
    };
    // Only an empty summary is dropped. The blank one is kept untrimmed, so PUT is followed by the
    // separating space and its own two. A `; `, tab or line break inside a summary passes through
    // unchanged, so the joined text cannot be split back reliably.
    EXPECT_EQ(api_path_help_texts(operations),
              (std::vector<std::pair<std::string, std::string>>{{"/a", "GET List things; POST"},
                                                                {"/b", "DELETE; GET"},
                                                                {"/c", "PUT   "},
                                                                {"/d", "GET one; two\tthree\nfour"}}));
    EXPECT_TRUE(api_path_help_texts({}).empty());
}

}  // namespace
}  // namespace vlx
