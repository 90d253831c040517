// The --parent parser of the pages commands.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/pages/args.h"

namespace vlx {
using namespace pages;
namespace {

// Flattens a result to "kind=id" or "ERR message", so successes and failures fit in one table.
std::string parent_text(std::string_view input) {
    auto r = pages::parse_page_parent(input);
    if (!r) return "ERR " + r.message();
    const pages::PageParent& p = r.value();
    const char* kind = p.kind == pages::PageParent::Kind::Page       ? "page"
                       : p.kind == pages::PageParent::Kind::Database ? "database"
                                                                     : "data-source";
    return std::string(kind) + "=" + p.id;
}

// The text is split at the first colon, so "page:a:b" has the id "a:b". Both parts are trimmed,
// Unicode spaces included; the kind ignores case and takes an underscore for the hyphen. An empty
// id is reported before an unknown kind: ":" complains about the id, ":1" about the kind.
TEST(PageParentParser, Cases) {
    const std::string forms = "Use one of: `page:<id>`, `database:<id>`, `data-source:<id>`.";
    std::vector<std::pair<std::string, std::string>> cases = {
        {"page:abc", "page=abc"},
        {" Data_Source : 1234 ", "data-source=1234"},
        {"DATABASE:x", "database=x"},
        {"page:a:b", "page=a:b"},
        {"page:\u3000x\u00a0", "page=x"},
        {"1234", "ERR Invalid parent. " + forms},
        {"page:", "ERR Parent id cannot be empty. " + forms},
        {"page:   ", "ERR Parent id cannot be empty. " + forms},
        {":", "ERR Parent id cannot be empty. " + forms},
        {"datasource:1", "ERR Unsupported parent kind. " + forms},
        {"block:1", "ERR Unsupported parent kind. " + forms},
        {":1", "ERR Unsupported parent kind. " + forms},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(parent_text(input), expected) << input;
}

}  // namespace
}  // namespace vlx
