#include "commands/shared/printing/rich_text.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "commands/shared/printing/compact_walk.h"
#include "json/json.h"
#include "records/pages.h"

namespace vlx::shared::printing {

std::string rich_text_plain_text(const nlohmann::json& elements) {
    if (!elements.is_array()) return {};
    // Every element reads (its member is kept only when it is text), so the list always does.
    auto read = json::from_json_value<std::vector<RichTextElement>>(elements, json::Reading::Answer);
    return read ? plain_text_of(*read) : std::string();
}

std::string rich_text_plain_text(const json::RawValue& elements) {
    std::string text;
    each_compact_element(elements.compact(), [&text](std::string_view element) {
        // Every element reads: one that is no object has no text.
        auto read = json::deserialize<RichTextElement>(element, json::Reading::Answer);
        if (read && read->plain_text) text += *read->plain_text;
    });
    return text;
}

}  // namespace vlx::shared::printing
