// A file upload in parts through the public API, as `files create` and the skill files send it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.h"
#include "public_api/client.h"
#include "public_api/response.h"

namespace vlx::shared::uploads {

// The bytes of an upload: `size` bytes of the open file `fd` from `offset` on; `shown_name` names
// the source in messages.
struct UploadSource {
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string shown_name;
};

struct MultipartUpload {
    std::string id;               // the file upload's ID, as the service gave it
    PublicApiResponse completed;  // the 2xx answer of the completion, body unread
};

// Sends the source as one multi-part file upload: creates it (POST /v1/file_uploads, mode
// "multi_part"), sends its parts in order (POST .../send, part size from the upload plan), then
// completes it (POST .../complete). With `show_progress` a byte progress bar is drawn on a
// terminal. Fails before anything is sent when the content type cannot be carried by the parts.
// The first part that fails ends the upload: a read failure of the source as it is ("Failed to
// read <shown_name>"), a failed transfer (the service's early answer included) as "Failed to send
// part <n> of <count>" with the transfer's error as cause, a refusal of the service unchanged.
Result<MultipartUpload> upload_in_parts(const PublicApiClient& client, const UploadSource& source,
                                        const std::string& filename, const std::string& content_type,
                                        bool show_progress);

}  // namespace vlx::shared::uploads
