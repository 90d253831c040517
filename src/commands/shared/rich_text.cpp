/*
 * Joins the `plain_text` strings of an array's elements in order; the type checks come before
 * `get_ref`, which throws on a value of another type.
 */
#include "commands/shared/rich_text.h"

#include <nlohmann/json.hpp>

namespace vlx {

std::string rich_text_plain_text(const nlohmann::json& elements) {
    std::string text;
    if (!elements.is_array()) return text;
    for (const auto& element : elements) {
        if (!element.is_object()) continue;
        auto found = element.find("plain_text");
        if (found != element.end() && found->is_string()) text += found->get_ref<const std::string&>();
    }
    return text;
}

}  // namespace vlx
