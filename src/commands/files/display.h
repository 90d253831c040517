// Showing file upload records: the record stays the JSON value the service returned and every
// field is read as display text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "error.h"
#include "http/http_client.h"
#include "output.h"
#include "public_api/client.h"

namespace vlx::files {

// One field of an object as text: missing (or not an object) and null give "", booleans
// "true"/"false", numbers their JSON text, strings themselves, arrays and objects compact JSON.
std::string json_field_text(const nlohmann::json& value, std::string_view key);

// The line of one record in the Plain mode (Json is printed as the value itself).
std::string file_upload_plain_text(const nlohmann::json& record);
// The labelled record in the Human mode; `link` turns a URL into what is shown for it.
HumanText file_upload_human_text(const nlohmann::json& record, HumanText (*link)(std::string_view url) = nullptr);

// Prints one record in the mode of `--json` / `--plain`.
Status print_file_upload(const nlohmann::json& record, OutputMode mode);

}  // namespace vlx::files
