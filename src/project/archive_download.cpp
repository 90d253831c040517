/*
 * Fetches an archive over HTTP into a temporary file while holding its size to a limit. The
 * response head is judged first, then the body is counted and written chunk by chunk as it
 * arrives, so the archive is not gathered in memory here. Both callbacks share the status, the
 * running total and the error slot with the code after the send, which turns them into one result.
 */
#include "project/archive_intake.h"

#include <charconv>
#include <chrono>

#include "http/http_client.h"
#include "project/code_host.h"
#include "status.h"

namespace vlx {

namespace {

CliError download_limit_error(ArchiveKind kind, std::uint64_t limit) {
    return CliError::other(archive_kind_title(kind) + " archive exceeds the " + std::to_string(limit / (1024 * 1024)) +
                               " MiB download limit.",
                           archive_limit_hint(kind));
}

}  // namespace

Result<TempFile> download_archive(http::HttpClient& client, const std::string& url, std::uint64_t limit,
                                  ArchiveKind kind) {
    Spinner spinner = start_spinner("Downloading " + std::string(to_string(kind)) + "...");
    auto created = TempFile::create("vlx-" + std::string(to_string(kind)) + "-", ".tar.gz");
    if (!created) {
        return CliError::io("Failed to create temporary " + std::string(to_string(kind)) + " archive",
                            make_cause(created.error().message()));
    }
    TempFile file = std::move(*created);
    std::optional<std::uint16_t> status;
    // Holds an error raised by the callbacks themselves, so that after the send it can be told
    // from a failure of the transfer.
    std::optional<CliError> own_error;
    std::uint64_t total = 0;
    http::ResponseSink sink{
        [&](const http::Response& head) -> Result<http::BodyAction> {
            status = head.status;
            if (!head.is_success()) return http::BodyAction::Discard;
            if (auto length = head.header("content-length")) {
                std::uint64_t n = 0;
                auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
                // A length too large for 64 bits counts as over the limit. One that is not a
                // number passes here and is left to the count of received bytes.
                if (ec == std::errc::result_out_of_range || (ec == std::errc() && n > limit)) {
                    own_error = download_limit_error(kind, limit);
                    return *own_error;
                }
            }
            return http::BodyAction::Stream;
        },
        [&](std::string_view chunk) -> Status {
            // The sum stops at UINT64_MAX, since a wrapped total would fall back under the limit.
            // A body of exactly `limit` bytes is accepted.
            total = chunk.size() > UINT64_MAX - total ? UINT64_MAX : total + chunk.size();
            if (total > limit) {
                own_error = download_limit_error(kind, limit);
                return *own_error;
            }
            if (int err = file.write_all(chunk); err != 0) {
                own_error = CliError::io("Failed to write temporary " + std::string(to_string(kind)) + " archive",
                                         os_error_cause(err));
                return *own_error;
            }
            return {};
        }};
    http::Request request = http::Request::get(url);
    auto response = client.send(std::move(request), std::move(sink));
    // Checked before the response, or a full disk or an oversized archive would be reported as a
    // network failure.
    if (own_error) return std::move(*own_error);
    if (!response) {
        // A known status means the head had arrived and the body broke off.
        std::string message = status ? "Failed to read " + std::string(to_string(kind)) + " download"
                                     : "Failed to download " + std::string(to_string(kind));
        return CliError::request_with_hint(std::move(message), std::string(kDownloadNetworkHint),
                                           http::client_error_cause(response.error()));
    }
    if (!response->is_success()) {
        return CliError::api_with_hint(
            "Failed to download " + std::string(to_string(kind)) + " (HTTP " + std::to_string(response->status) + ")",
            std::string(kDownloadNetworkHint));
    }
    spinner.finish_with_message(archive_kind_title(kind) + " downloaded");
    return file;
}

}  // namespace vlx
