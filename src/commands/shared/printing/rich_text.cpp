#include "commands/shared/printing/rich_text.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/pages.h"

namespace vlx::shared::printing {

std::string rich_text_plain_text(const nlohmann::json& elements) {
    if (!elements.is_array()) return {};
    // Every element reads (its member is kept only when it is text), so the list always does.
    auto read = json::from_json_value<std::vector<RichTextElement>>(elements, json::Reading::Answer);
    return read ? plain_text_of(*read) : std::string();
}

}  // namespace vlx::shared::printing
