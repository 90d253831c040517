// Custom blocks: page and block answer checks, definition binding and block links.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/customblocks/block_answers.h"

namespace vlx {
namespace {

using namespace workers::customblocks;

using nlohmann::json;

// Decoding into a record and checking that record are two steps; the table covers the second, and
// the two checks at the end cover what decoding itself refuses.
TEST(CustomBlockApi, PageAndBlockAnswersAreChecked) {
    struct Case {
        const char* answer;
        bool page;
        std::string expected;  // "custom <def>", "ordinary", or "error: ..."
    };
    // The dash tells a custom page without a definition ID from one that has it, so both can be
    // expected as text.
    auto page_outcome = [](const Result<PageRecord>& r) -> std::string {
        if (!r) return "error: " + r.error().message();
        return r->custom ? "custom " + r->definition_id.value_or("-") : "ordinary";
    };
    auto block_outcome = [](const Result<BlockRecord>& r) -> std::string {
        if (!r) return "error: " + r.error().message();
        return r->custom ? "custom " + r->definition_id.value_or("-") : "ordinary";
    };
    // Absent, null and empty are three different things here. A page without `custom_page` is
    // ordinary, but a null one is an error. For a block the type decides: with type `custom_block`
    // a null configuration is accepted as custom without a definition, and a missing one is an
    // error. A definition ID may be left out, but not be null or empty.
    const std::vector<Case> cases = {
        {R"({"id":"p","url":"https://x/p"})", true, "ordinary"},
        {R"({"id":"p","url":"https://x/p","custom_page":{}})", true, "custom -"},
        {R"({"id":"p","url":"https://x/p","custom_page":{"definition_id":"d"}})", true, "custom d"},
        {R"({"id":"p","url":"https://x/p","custom_page":null})", true,
         "error: Page response included invalid custom page configuration."},
        {R"({"id":"p","url":"https://x/p","custom_page":{"definition_id":""}})", true,
         "error: Response included an invalid custom block definition ID."},
        {R"({"id":"p","url":"https://x/p","custom_page":{"definition_id":null}})", true,
         "error: Response included an invalid custom block definition ID."},
        {R"({"id":"","url":"https://x/p"})", true, "error: Page response did not include an ID."},
        {R"({"id":"p"})", true, "error: Page response did not include a URL."},
        {R"({"id":"b","type":"paragraph"})", false, "ordinary"},
        {R"({"id":"b","type":"custom_block","custom_block":null})", false, "custom -"},
        {R"({"id":"b","type":"custom_block","custom_block":{"definition_id":"d"}})", false, "custom d"},
        {R"({"id":"b","type":"custom_block"})", false,
         "error: Block response did not include custom block configuration."},
        {R"({"id":"b","type":7})", false, "error: Block response did not include a type."},
        {R"({"type":"paragraph"})", false, "error: Block response did not include an ID."},
    };
    for (const Case& c : cases) {
        json answer = json::parse(c.answer);
        // Only the chosen arm runs, so a block answer is not decoded as a page. Each answer in the
        // table has to decode; even `"type":7` gets that far and is refused by the parse function.
        EXPECT_EQ(c.page ? page_outcome(parse_page_response(*vlx::json::from_json_value<PageAnswer>(answer)))
                         : block_outcome(parse_block_response(*vlx::json::from_json_value<BlockAnswer>(answer))),
                  c.expected)
            << c.answer;
    }
    // The IDs go into later paths: the answer's record refuses one that names another path.
    EXPECT_FALSE(vlx::json::from_json_value<PageAnswer>(json::parse(R"({"id":"..","url":"https://x/p"})")));
    EXPECT_FALSE(vlx::json::from_json_value<BlockAnswer>(json::parse(R"({"id":"b\u0007","type":"paragraph"})")));
}

// The value tells whether a binding is still to be made: true for a block with no definition yet,
// false for one already bound to the wanted definition. Another definition is an error, so an
// existing binding is not silently replaced.
TEST(CustomBlockApi, DefinitionBindingAndLinks) {
    const std::string def = "0123abcd-0000-4000-8000-00000000abcd";
    EXPECT_EQ(check_definition_binding("i", std::nullopt, def).value(), true);
    EXPECT_EQ(check_definition_binding("i", def, def).value(), false);
    // The two literals join into 32 hex digits, the same ID in capitals and without hyphens. The
    // comparison must ignore both differences, or a bound block would be refused as bound
    // elsewhere.
    EXPECT_EQ(check_definition_binding("i",
                                       "0123ABCD000040008000"
                                       "00000000abcd",
                                       def)
                  .value(),
              false);
    // `other` does not have the form of such an ID, yet it is compared and quoted in the message
    // as it stands.
    auto refused = check_definition_binding("inst", "other", def);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Custom block `inst` is already bound to definition `other`.");
    EXPECT_EQ(refused.error().exit_code(), 5);

    // The block ID replaces the old fragment and loses its hyphens, `1234-5678-90` becoming
    // `1234567890`; the query before it stays.
    auto url = Url::parse("https://www.vellix.so/ws/Page-abc?pvs=4#old").value();
    EXPECT_EQ(custom_block_link(url, "1234-5678-90"), "https://www.vellix.so/ws/Page-abc?pvs=4#1234567890");
}

}  // namespace
}  // namespace vlx
