// Records of the public API's file-upload answers that the program reads itself. A file upload
// is shown with every member it has, as it came; these records read what steers the command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// The answer of GET /v1/file_uploads: the uploads, each printed as it came (kept as its text).
struct FileUploadList {
    std::optional<json::RawList<json::RawValue>> results;  // reported by the command when missing
    bool has_more = false;
};
VLX_JSON_RECORD(FileUploadList);

// An upload of a list or a lookup, printed as it came: its ID is read first, so one that holds a
// control character fails the answer before anything is printed.
struct ShownFileUpload {
    std::optional<std::string> id;
};
VLX_JSON_RECORD(ShownFileUpload);

// The counts of an upload's parts, as they came.
struct FileUploadParts {
    std::optional<json::RawValue> sent;
    std::optional<json::RawValue> total;
};
VLX_JSON_RECORD(FileUploadParts);

// The members of an upload that are shown for people and in lines, each as it came; the others are
// passed over unread.
struct FileUploadFields {
    std::optional<json::RawValue> id;
    std::optional<json::RawValue> filename;
    std::optional<json::RawValue> status;
    std::optional<json::RawValue> content_type;
    std::optional<json::RawValue> content_length;
    std::optional<json::RawValue> created_time;
    std::optional<json::RawValue> last_edited_time;
    std::optional<json::RawValue> expiry_time;
    std::optional<FileUploadParts> number_of_parts;
    std::optional<json::RawValue> upload_url;
    std::optional<json::RawValue> complete_url;
};
VLX_JSON_RECORD(FileUploadFields);

// The upload a create answer names; its ID goes into the path of every part sent.
struct CreatedFileUpload {
    std::optional<std::string> id;
};
VLX_JSON_RECORD(CreatedFileUpload);

}  // namespace vlx
