// Rich text of the public API: arrays of elements that each carry their `plain_text`.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vlx::shared::printing {

// The `plain_text` of every element whose `plain_text` is a string, joined with nothing in
// between; other elements (and a value that is not an array) add nothing.
std::string rich_text_plain_text(const nlohmann::json& elements);

}  // namespace vlx::shared::printing
