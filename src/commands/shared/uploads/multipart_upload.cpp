/*
 * Uploads one file to the public API in numbered parts: it plans the part size, creates the
 * upload, sends each part in turn as a byte range of the open file, and then asks the service to
 * complete it. The ID from the create answer ties the later requests together. The first error
 * ends the run, so completion is requested only after every part was accepted.
 */
#include "commands/shared/uploads/multipart_upload.h"

#include <algorithm>
#include <memory>

#include "http/http_client.h"
#include "http/request_body.h"
#include "records/file_uploads.h"
#include "status.h"
#include "util/display_text.h"
#include "util/upload_plan.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace vlx::shared::uploads {

namespace {

// The error of a part that failed: the source's own read failure as it is; a failed transfer
// named with its part; the service's refusal unchanged.
CliError part_error(CliError error, std::optional<CliError> read_failure, std::uint64_t part, std::uint64_t parts) {
    // A failed read also makes the transfer fail, so the read failure goes first as the real
    // cause.
    if (read_failure) return std::move(*read_failure);
    // Other kinds are answers of the service and already say what was wrong; only transfer errors
    // gain from the part number.
    if (error.kind() != CliError::Kind::Request && error.kind() != CliError::Kind::RequestWithHint) return error;
    return CliError::request("Failed to send part " + std::to_string(part) + " of " + std::to_string(parts),
                             http::client_error_cause(error));
}

}  // namespace

Result<MultipartUpload> upload_in_parts(const PublicApiClient& client, const UploadSource& source,
                                        const std::string& filename, const std::string& content_type,
                                        bool show_progress) {
    VLX_TRY_ASSIGN(std::uint64_t part_size, plan_multipart_part_size(source.size));
    // The count goes into the create request and also bounds the loop below, so the service is
    // told exactly the number of parts that will be sent.
    const std::uint64_t parts = multipart_part_count(source.size, part_size);
    // The create request carries the type as given; the parts carry it without the white space
    // around it. A type that no part can carry is refused before the upload exists on the service.
    const std::string part_type(trim_unicode_whitespace(content_type));
    if (Status usable = http::check_media_type(part_type); !usable) {
        std::string reason = usable.error().message();
        if (const auto& cause = usable.error().cause()) reason += ": " + cause->text;
        return CliError::api("Failed to infer a multipart content type for " + source.shown_name + ": " + reason);
    }

    nlohmann::json create = {{"mode", "multi_part"},
                             {"filename", filename},
                             {"content_type", content_type},
                             {"number_of_parts", parts}};
    constexpr std::string_view created_context = "Failed to parse the create file upload response";
    VLX_TRY_ASSIGN(CreatedFileUpload named, fetch_public_answer<CreatedFileUpload>(client, "POST", "/v1/file_uploads",
                                                                                   std::move(create), created_context));
    // Without an ID the paths of the later requests could not be built, so a missing and an empty
    // one are both refused.
    if (!named.id || named.id->empty()) {
        return CliError::api("Create file upload response did not include an `id`.");
    }
    MultipartUpload upload;
    upload.id = std::move(*named.id);
    // The encoded form is for URL paths only; `upload.id` keeps the ID as the service gave it.
    const std::string id = encode_path_segment(upload.id);

    std::optional<ProgressBar> progress =
        client.verbose || !show_progress ? std::nullopt : start_byte_progress(source.size, safe_display_text(filename));

    for (std::uint64_t n = 1; n <= parts; ++n) {
        const std::uint64_t start = (n - 1) * part_size;
        // The last part takes what is left: with a size of 25 and a part size of 10, part 3 starts
        // at 20 and has min(10, 5) = 5 bytes.
        const std::uint64_t length = std::min(part_size, source.size - start);
        // Shared with the body stream, so that a read failure can still be looked up here after
        // the request has been moved away. Each part gets a fresh one.
        auto read_failure = std::make_shared<std::optional<CliError>>();
        auto request = client.request("POST", "/v1/file_uploads/" + id + "/send");
        request.body = nlohmann::json{{"part_number", n}};
        // `start` counts from the beginning of the source, which may itself begin at an offset
        // within the file.
        request.upload_stream =
            http::file_range_body_stream(source.fd, source.offset + start, length, source.shown_name, read_failure);
        request.upload_content_type = part_type;
        request.upload_file_name = filename;
        request.body_unused = true;  // only a part's status matters
        auto response = execute_public_request(*client.http, std::move(request));
        if (!response) {
            // The bar is ended before the error goes back to the caller.
            if (progress) progress->abandon();
            return part_error(std::move(response).error(), std::move(*read_failure), n, parts);
        }
        // Progress moves by whole parts, once the part has been accepted.
        if (progress) progress->inc(length);
    }
    if (progress) progress->finish_and_clear();

    VLX_TRY_ASSIGN(upload.completed,
                   send_public_request(client, "POST", "/v1/file_uploads/" + id + "/complete", std::nullopt));
    return upload;
}

}  // namespace vlx::shared::uploads
