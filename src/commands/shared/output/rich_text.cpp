#include "commands/shared/output/rich_text.h"

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/pages.h"

namespace vlx::shared::output {

std::string rich_text_plain_text(const nlohmann::json& elements) {
    std::string text;
    if (!elements.is_array()) return text;
    for (const auto& element : elements) {
        // An element always reads: its member is kept only when it is text.
        auto read = json::from_json_value<RichTextElement>(element, json::Reading::Answer);
        if (read && read->plain_text) text += *read->plain_text;
    }
    return text;
}

}  // namespace vlx::shared::output
