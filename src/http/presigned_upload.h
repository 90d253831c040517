// Upload of a deployment archive to a presigned upload target returned by the service.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "error.h"
#include "http/http_client.h"

namespace vlx {

// Where the archive comes from: a file, streamed from disk, or bytes that the caller holds
// until the call returns. Neither is copied whole.
using ArchiveSource = std::variant<std::filesystem::path, std::string_view>;

// Posts the archive as an HTML form: one text part per field in the order given (the order in
// which the service sent them), then the part "file" with file name "archive.tar.gz" and type
// "application/gzip". The request carries a content-length and no Authorization: the URL and
// the fields are the credentials. Any 2xx answer is success once its head is in; its body is not
// waited for.
Status upload_source_archive(http::HttpClient& client, std::string_view url,
                             const std::vector<std::pair<std::string, std::string>>& fields,
                             const ArchiveSource& archive);

}  // namespace vlx
