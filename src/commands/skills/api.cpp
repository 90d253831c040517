/*
 * Reads pages and data sources and moves file bytes to and from the service for the skills
 * commands. Both reads follow one pattern: fetch, decode into a record, and add a hint when the
 * answer is a 404. An upload opens the file, infers its content type from the name and first
 * bytes, and lends the open descriptor to the shared multi-part upload. A download checks the
 * address, creates a new file, streams the body into it, and removes that file again if a later
 * step fails.
 */
#include "commands/skills/api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "commands/shared/data_sources/data_source_ids.h"
#include "commands/shared/pages/page_answers.h"
#include "commands/shared/uploads/multipart_upload.h"
#include "http/http_client.h"
#include "util/unique_fd.h"
#include "util/upload_plan.h"
#include "util/url.h"
#include "util/utf8.h"

namespace vlx::skills {

namespace fs = std::filesystem;

namespace {

// Both tests count: an error of another kind gets no "could not find" hint, whatever its status.
bool is_not_found(const CliError& error) { return error.kind() == CliError::Kind::Api && error.status() == 404; }

}  // namespace

Result<PageWithProperties> get_page(const PublicApiClient& client, std::string_view page_id) {
    auto page = fetch_public_answer<PageWithProperties>(client, "GET", shared::pages::page_path(page_id), std::nullopt,
                                                        "Failed to parse the page response");
    if (!page && is_not_found(page.error())) {
        return std::move(page).error().with_hint("Could not find page `" + std::string(page_id) +
                                                 "`. Check the page ID or URL, and confirm the page is shared with "
                                                 "this integration.");
    }
    return page;
}

Result<DataSourceSchema> get_data_source(const PublicApiClient& client, std::string_view data_source_id) {
    VLX_TRY(shared::data_sources::check_returned_data_source_id(data_source_id));
    auto source =
        fetch_public_answer<DataSourceSchema>(client, "GET", "/v1/data_sources/" + encode_path_segment(data_source_id),
                                              std::nullopt, "Failed to parse the data source response");
    if (!source && is_not_found(source.error())) {
        return std::move(source).error().with_hint("Could not find data source `" + std::string(data_source_id) +
                                                   "`. Check the database ID or URL, and confirm it is shared with "
                                                   "this integration.");
    }
    return source;
}

Result<std::string> upload_file(const PublicApiClient& client, const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return CliError::io("Failed to open " + display_path(path), last_os_error_cause());
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return CliError::io("Failed to read " + display_path(path), last_os_error_cause());
    // Measured once and passed on as the length of the upload, so the file must not change while
    // it is being sent.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::string name = path.filename().string();
    // The name travels to the service as text, so an empty or badly encoded one becomes "file";
    // messages still show the real path.
    if (name.empty() || !is_valid_utf8(name)) name = "file";

    // Sized to the smaller of file and sample limit: a 10-byte file gives a 10-byte sample,
    // provided the limit is no lower, and an empty file an empty one.
    std::string sample(static_cast<std::size_t>(std::min<std::uint64_t>(size, UPLOAD_SAMPLE_SIZE)), '\0');
    ssize_t got = pread_fd_full(fd.get(), sample.data(), sample.size(), 0);
    if (got < 0) return CliError::io("Failed to read " + display_path(path), last_os_error_cause());
    // A file that shrank since fstat gives fewer bytes; cutting the sample keeps the leftover zero
    // bytes out of the type inference.
    sample.resize(static_cast<std::size_t>(got));
    const std::string content_type = infer_upload_content_type(std::nullopt, name, sample);
    // The source only borrows the descriptor number; `fd` must stay alive until this call returns.
    VLX_TRY_ASSIGN(shared::uploads::MultipartUpload upload,
                   shared::uploads::upload_in_parts(client, {fd.get(), 0, size, display_path(path)}, name, content_type,
                                                    /*show_progress=*/true));
    return std::move(upload.id);
}

bool is_allowed_download_url(std::string_view url, std::string_view api_base_url) {
    auto parsed = Url::parse(url);
    if (!parsed) return false;
    const std::string& scheme = parsed.value().scheme();
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    auto base = Url::parse(api_base_url);
    // An API address that does not parse counts as not http, so the http download is refused.
    return base && base.value().scheme() == "http";
}

Status download_to_file(const PublicApiClient& client, const std::string& url, const fs::path& destination,
                        const fs::path& shown_path) {
    const std::string shown = display_path(shown_path);
    // The attachment loop in download.cpp asks the same question first and skips the entry with a
    // warning; here a refused address is an error.
    if (!is_allowed_download_url(url, client.base_url)) {
        return CliError::api_with_hint("Failed to download " + shown + ": the attachment address is not https.",
                                       "Attachments are downloaded over https only.");
    }
    // A new file only: a name that exists (or a link planted there) is never written through.
    int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Returns without the cleanup below: when O_EXCL refuses an existing name, that file belongs
    // to someone else and must not be unlinked.
    if (fd < 0) return CliError::io("Failed to write " + shown, last_os_error_cause());
    UniqueFd file(fd);
    std::uint64_t written = 0;
    auto response =
        client.http->send(http::Request::get(url),
                          http::save_to(file.get(), http::download_limit(http::SKILL_ATTACHMENT_LIMIT), &written));
    auto failed = [&](CliError error) -> Status {
        ::unlink(destination.c_str());
        return error;
    };
    if (!response) {
        const CliError& error = response.error();
        // An Io error is reported as a failure to write the local file, any other kind as a failed
        // transfer.
        if (error.kind() == CliError::Kind::Io) return failed(CliError::io("Failed to write " + shown, error.cause()));
        return failed(
            CliError::request_with_hint("Failed to download " + shown, std::nullopt, http::client_error_cause(error)));
    }
    // The file was created before the request, so an answer such as 404 has to remove it again.
    if (!response->is_success()) {
        return failed(CliError::api("Failed to download " + shown + " (HTTP " + std::to_string(response->status) + ").")
                          .with_status(response->status));
    }
    // Closed by hand because some file systems report a failed write only at close, and the
    // guard's destructor could not return that error.
    if (int err = file.close(); err != 0) return failed(CliError::io("Failed to write " + shown, os_error_cause(err)));
    return {};
}

}  // namespace vlx::skills
