// The plain text of rich-text elements.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/shared/printing/rich_text.h"

namespace vlx {
namespace {

using Json = nlohmann::json;

TEST(RichText, JoinsPlainTexts) {
    Json elements = Json::parse(R"([{"plain_text":"Hello"},{"href":null},{"plain_text":5},{"plain_text":" world"}])");
    EXPECT_EQ(shared::printing::rich_text_plain_text(elements), "Hello world");
    EXPECT_EQ(shared::printing::rich_text_plain_text(Json::array()), "");
    EXPECT_EQ(shared::printing::rich_text_plain_text(Json("x")), "");
    // An element that is no object holds no text; the others still count.
    EXPECT_EQ(shared::printing::rich_text_plain_text(Json::parse(R"([null,"x",7,[],{"plain_text":"a"}])")), "a");
}

}  // namespace
}  // namespace vlx
