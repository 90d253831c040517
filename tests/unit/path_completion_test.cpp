// Completion candidates and help texts of API paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "public_api/path_completion.h"

namespace vlx {
namespace {

TEST(ApiCatalog, CompletionCandidates) {
    auto spec = OpenApiDescription::from_text(R"({"paths":{
        "/v1/pages":{"post":{"summary":"Create a page"}},
        "/v1/pages/{id}":{"get":{"summary":"Get one page"},"patch":{},"put":{"summary":"Replace"}},
        "/v1/users/me":{"get":{}}}})");
    // Joins value, help and id with bars. A missing help and an empty one look alike here, as in
    // "PATCH||".
    auto values = [](const std::vector<cli::Candidate>& cs) {
        std::vector<std::string> out;
        for (const auto& c : cs) out.push_back(c.value + "|" + c.help.value_or("") + "|" + c.id.value_or(""));
        return out;
    };
    // Candidates keep the form the user typed: without a leading slash here, with one below. The
    // id has the slash in both cases.
    EXPECT_EQ(values(api_path_candidates(spec, "v1/pag")),
              (std::vector<std::string>{
                  "v1/pages|POST Create a page|public-api-path:/v1/pages",
                  "v1/pages/{id}|GET Get one page; PATCH; PUT Replace|public-api-path:/v1/pages/{id}"}));
    EXPECT_EQ(api_path_candidates(spec, "/v1/pag").front().value, "/v1/pages");
    EXPECT_EQ(api_path_candidates(spec, "").size(), 3u);
    EXPECT_EQ(api_path_candidates(spec, "/").back().value, "/v1/users/me");
    // The concrete path is matched to its template, so abc stands for {id}. The lower-case prefix
    // p selects PATCH and PUT but not GET.
    EXPECT_EQ(values(api_method_candidates(spec, "/v1/pages/abc", "p")),
              (std::vector<std::string>{"PATCH||public-api-method:/v1/pages/{id}:PATCH",
                                        "PUT|Replace|public-api-method:/v1/pages/{id}:PUT"}));
    EXPECT_TRUE(api_method_candidates(spec, "/v1/nothing", "").empty());
    // A word that isn't valid UTF-8 gets no candidates instead of an error.
    EXPECT_TRUE(complete_api_path("\xff", [] { return http::build_http_client(); }).empty());
}

// Method and summary are joined by a space, operations by a semicolon and a space. An empty
// summary leaves the bare method, but a blank one isn't trimmed: PUT with two spaces ends in
// three. Separators inside a summary are kept as they are.
TEST(ApiCatalog, PathHelpTexts) {
    OperationsByPath operations = {
        {"/a", {{"GET", "List things"}, {"POST", ""}}},
        {"/b", {{"DELETE", ""}, {"GET", ""}}},
        {"/c", {{"PUT", "  "}}},
        {"/d", {{"GET", "one; two\tthree\nfour"}}},
    };
    EXPECT_EQ(api_path_help_texts(operations),
              (std::vector<std::pair<std::string, std::string>>{{"/a", "GET List things; POST"},
                                                                {"/b", "DELETE; GET"},
                                                                {"/c", "PUT   "},
                                                                {"/d", "GET one; two\tthree\nfour"}}));
    EXPECT_TRUE(api_path_help_texts({}).empty());
}

}  // namespace
}  // namespace vlx
