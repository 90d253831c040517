// Showing file upload records: the record stays the text of the JSON value the service returned,
// printed from that text as JSON, and the members shown for people and in lines are read as text.
#pragma once

#include <functional>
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

// Hands the line of one record in the Plain mode (Json is printed as the value itself) to `put`,
// a member at a time, so a long member is never copied into a whole line; stops at a failed piece.
Status put_file_upload_plain(const FileUploadFields& record, const std::function<Status(std::string_view)>& put);
// Hands the labelled record in the Human mode to `put` in pieces, likewise; `link` turns a URL
// into what is shown for it.
Status put_file_upload_human(const FileUploadFields& record, HumanText (*link)(std::string_view url),
                             const std::function<Status(const HumanText&)>& put);

// Prints one record in the mode of `--json` / `--plain`; `context` is the message of an answer
// whose members cannot be read. For people and lines the record is let go once its shown members
// are read.
Status print_file_upload(json::RawValue record, OutputMode mode, std::string_view context);

}  // namespace vlx::files
