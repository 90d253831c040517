// The multipart/form-data body of a public API upload: the file part "file", streamed from
// disk, then one text part per field of the request's JSON object body.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "error.h"
#include "http/request_body.h"

namespace vlx {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The text fields of an optional JSON body, sorted by name byte by byte (stably). Nested values
// are named `a[b]` and `a[0]`. A body that is not an object is an error.
Result<FormFields> multipart_text_fields(const std::optional<nlohmann::json>& body);

// Appends the pairs of one value under `name`; an empty array or object gives none.
void flatten_form_value(const std::string& name, const nlohmann::json& value, FormFields& out);

// The content type of a file by its extension, "application/octet-stream" when unknown.
std::string guess_multipart_content_type(const std::filesystem::path& path);

// The file name sent for a path: its final component, or "upload.bin" when it has none that is
// valid UTF-8.
std::string multipart_file_name(const std::filesystem::path& path);

// Builds the upload form. The body is checked before the file is opened; the file is read only
// while the form is sent.
Result<http::MultipartForm> build_upload_form(const std::optional<nlohmann::json>& body,
                                              const std::filesystem::path& upload_file,
                                              const std::optional<std::string>& content_type,
                                              const std::optional<std::string>& file_name);

// The same with the file part taken from a stream; `shown_name` names its source in messages.
Result<http::MultipartForm> build_stream_upload_form(const std::optional<nlohmann::json>& body,
                                                     http::BodyStream content, std::string_view shown_name,
                                                     std::string content_type, std::string file_name);

}  // namespace vlx
