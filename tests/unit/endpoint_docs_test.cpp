// Documentation links of an endpoint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_text.h"
#include "public_api/catalog.h"
#include "public_api/endpoint_docs.h"

namespace vlx {
namespace {

using test::parse;

TEST(ApiCatalog, DocumentationLinks) {
    // The reference is trimmed, joined to the base with a single slash although the base ends in
    // one, and given the suffix .md.
    EXPECT_EQ(endpoint_docs_links("https://d.test/", parse(R"({"x-vellix-docs-ref":"  reference/page  "})")).reference,
              "https://d.test/reference/page.md");
    EXPECT_EQ(docs_url_for_ref("https://d.test", "/a.md"), "https://d.test/a.md");
    // The suffix test is case-sensitive, so .MD does not count and .md is added.
    EXPECT_EQ(docs_url_for_ref("https://d.test", "/a.MD"), "https://d.test/a.MD.md");
    // Of a full URL only the path is used: its host, query and fragment are dropped. The relative
    // reference below keeps its query, and the suffix goes after it.
    EXPECT_EQ(docs_url_for_ref("https://d.test", "https://x.test/ref/get?q=1#f"), "https://d.test/ref/get.md");
    EXPECT_EQ(docs_url_for_ref("https://d.test", "ref/get?q=1"), "https://d.test/ref/get?q=1.md");

    auto links = endpoint_docs_links("https://d.test", parse(R"({"x-vellix-docs-ref":"   ",
        "x-vellix-docs-guides":[1," ","/g/one"]})"));
    // A blank reference counts as none, and guides that are blank or not strings are skipped.
    EXPECT_FALSE(links.reference);
    EXPECT_EQ(links.guides, (std::vector<std::string>{"https://d.test/g/one.md"}));
    OpenApiOperation op{"GET", "/v1/x", parse(R"({"x-vellix-docs-ref":5})"), parse("{}")};
    EXPECT_EQ(endpoint_docs_url("https://d.test", op).error().message(),
              "OpenAPI operation `GET /v1/x` is missing `x-vellix-docs-ref`.");

    const std::string preamble = docs_preamble();
    EXPECT_EQ(strip_docs_preamble(preamble), "");
    // The line feeds after the preamble go with it, but the indentation of the first text line
    // stays.
    EXPECT_EQ(strip_docs_preamble(preamble + "\n\n  # Title\n"), "  # Title\n");
    std::string crlf = preamble;
    // With a carriage return in its first line the preamble no longer matches, and the text must
    // come back whole.
    crlf.insert(crlf.find('\n'), "\r");
    EXPECT_EQ(strip_docs_preamble(crlf + "x"), crlf + "x");
    EXPECT_EQ(strip_docs_preamble(""), "");
}

}  // namespace
}  // namespace vlx
