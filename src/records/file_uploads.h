// Records of the public API's file-upload answers that the program reads itself. A file upload
// is shown with every member it has, as it came; these records read what steers the command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"

namespace vlx {

// The answer of GET /v1/file_uploads: the uploads, each printed as it came.
struct FileUploadList {
    std::optional<std::vector<nlohmann::json>> results;  // reported by the command when missing
    bool has_more = false;
};
VLX_JSON_RECORD(FileUploadList);

// An upload of a list or a lookup, printed as it came: its ID is read first, so one that holds a
// control character fails the answer before anything is printed.
struct ShownFileUpload {
    std::optional<std::string> id;
};
VLX_JSON_RECORD(ShownFileUpload);

// The upload a create answer names; its ID goes into the path of every part sent.
struct CreatedFileUpload {
    std::optional<std::string> id;
};
VLX_JSON_RECORD(CreatedFileUpload);

}  // namespace vlx
