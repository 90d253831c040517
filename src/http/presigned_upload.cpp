/*
 * Sends an archive to a presigned target as one multipart POST and turns the outcome into a
 * Status. The form collects the text fields and then the archive stream, the request takes the
 * form over, and the sink notes the status once the answer's head arrives. That noted status,
 * rather than the result of the transfer, decides between success and failure.
 */
#include "http/presigned_upload.h"

#include "http/http_status.h"
#include "util/utf8.h"

namespace vlx {

Status upload_source_archive(http::HttpClient& client, std::string_view url,
                             const std::vector<std::pair<std::string, std::string>>& fields,
                             const ArchiveSource& archive) {
    http::MultipartForm form;
    for (const auto& [name, value] : fields) form.add_text(name, value);
    http::BodyStream content;
    if (const auto* path = std::get_if<std::filesystem::path>(&archive)) {
        VLX_TRY_ASSIGN(content, http::file_body_stream(*path));
    } else {
        content = http::borrowed_body_stream(std::get<std::string_view>(archive));
    }
    if (Status added = form.add_stream("file", std::move(content), "archive.tar.gz", "application/gzip"); !added) {
        return CliError::request_with_hint("Failed to build upload form", std::nullopt,
                                           http::client_error_cause(added.error()));
    }
    http::Request request = http::Request::post(std::string(url));
    request.set_multipart(std::move(form));

    std::optional<std::uint16_t> status;  // once the answer's head has arrived
    http::ResponseSink sink{[&](const http::Response& head) -> Result<http::BodyAction> {
                                status = head.status;
                                // A success needs no body; an error body is buffered because its
                                // text goes into the message.
                                return head.is_success() ? http::BodyAction::HeadOnly : http::BodyAction::Buffer;
                            },
                            nullptr};
    auto response = client.send(std::move(request), std::move(sink));
    if (!status && response) status = response->status;
    // With no status from either source, `response` must hold an error, so error() may be called
    // here.
    if (!status) {
        return CliError::request_with_hint("Failed to upload source archive", std::nullopt,
                                           http::client_error_cause(response.error()));
    }
    // A 204 passes even when `response` holds an error, because the head has already settled the
    // outcome.
    if (*status >= 200 && *status <= 299) return {};
    // An error answer whose body cannot be read counts as one with an empty body.
    std::string text = response ? utf8_lossy(response->body) : std::string();
    return CliError::api("Failed to upload source archive: " + http::status_display(*status) + " " + text);
}

}  // namespace vlx
