// Rich text of the public API: arrays of elements that each carry their `plain_text`.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "json/raw_value.h"

namespace vlx::shared::printing {

// The `plain_text` of every element whose `plain_text` is a string, joined with nothing in
// between; other elements (and a value that is not an array) add nothing.
std::string rich_text_plain_text(const nlohmann::json& elements);
// The same of elements kept as text, read one at a time.
std::string rich_text_plain_text(const json::RawValue& elements);

}  // namespace vlx::shared::printing
