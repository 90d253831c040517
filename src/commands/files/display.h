// Showing file upload records: the record stays the text of the JSON value the service returned,
// printed from that text as JSON, and the members shown for people and in lines are read as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "json/raw_value.h"
#include "output.h"
#include "records/file_uploads.h"

namespace vlx::files {

// One member as text: missing and null give "", booleans "true"/"false", numbers their JSON text,
// strings themselves, arrays and objects compact JSON.
std::string field_text(const std::optional<json::RawValue>& value);

// The line of one record in the Plain mode (Json is printed as the value itself).
std::string file_upload_plain_text(const FileUploadFields& record);
// The labelled record in the Human mode; `link` turns a URL into what is shown for it.
HumanText file_upload_human_text(const FileUploadFields& record, HumanText (*link)(std::string_view url) = nullptr);

// Prints one record in the mode of `--json` / `--plain`; `context` is the message of an answer
// whose members cannot be read.
Status print_file_upload(const json::RawValue& record, OutputMode mode, std::string_view context);

}  // namespace vlx::files
