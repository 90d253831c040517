/*
 * Checks the multipart form upload of a source archive down to the byte, and the errors it
 * reports. The success case records the raw request and compares its body with text built by the
 * part helpers, using the boundary read back from that same request because it is not known
 * beforehand. The failure case goes through an error answer, a refused connection and a file that
 * does not exist. Both clients are built with an environment lookup that finds nothing, so it
 * brings in no settings from the machine.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "http/presigned_upload.h"
#include "support/fake_service.h"
#include "support/raw_capture.h"
#include "support/temp_home.h"

namespace {

using vlx::test::RawCapture;

std::optional<std::string> no_env(std::string_view) { return std::nullopt; }

// Returns the text from the marker to the end of that header line, or an empty string when the
// header is missing, which the first test checks before using it.
std::string boundary_of(const std::string& request) {
    std::string marker = "content-type: multipart/form-data; boundary=";
    size_t at = request.find(marker);
    if (at == std::string::npos) return {};
    at += marker.size();
    return request.substr(at, request.find("\r\n", at) - at);
}

// Needs a request with the blank line that ends the headers; the 4 steps over its two line ends.
std::string body_of(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

std::string text_part(const std::string& boundary, const std::string& name, const std::string& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

// Closes the whole form with "--" after the boundary, so it must come last. The file name sent is
// fixed and does not follow the local name, here a.tgz.
std::string file_part(const std::string& boundary, const std::string& content) {
    return "--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"archive.tar.gz\"\r\n"
           "Content-Type: application/gzip\r\n\r\n" +
           content + "\r\n--" + boundary + "--\r\n";
}

TEST(UploadSourceArchive, SendsTheFieldsInOrderThenTheFile) {
    vlx::test::TempDir dir;
    auto archive = dir.path() / "a.tgz";
    // The length 6 is needed because the bytes contain a zero, where a plain literal would end.
    // The stream is a temporary and closes with the statement, so the file is complete before the
    // upload reads it.
    std::ofstream(archive, std::ios::binary) << std::string("\x1f\x8b\x08\0gz", 6);
    auto client = vlx::http::build_http_client(std::nullopt, no_env).value();

    // The service's order, not sorted.
    RawCapture raw;
    // Sorted by bytes, "Policy" would come first and "acl" second, so a sorting container on the
    // way would be noticed.
    std::vector<std::pair<std::string, std::string>> fields = {{"key", "src/k"}, {"Policy", "p"}, {"acl", "private"}};
    ASSERT_TRUE(vlx::upload_source_archive(client, raw.url("/bucket?sig=1"), fields, archive));
    std::string request = raw.request();
    std::string b = boundary_of(request);
    ASSERT_FALSE(b.empty()) << request;
    EXPECT_TRUE(request.starts_with("POST /bucket?sig=1 HTTP/1.1\r\n"));
    EXPECT_EQ(body_of(request), text_part(b, "key", "src/k") + text_part(b, "Policy", "p") +
                                    text_part(b, "acl", "private") + file_part(b, std::string("\x1f\x8b\x08\0gz", 6)));
    EXPECT_NE(request.find("\r\ncontent-length: " + std::to_string(body_of(request).size()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(request.find("Transfer-Encoding"), std::string::npos);
    // Without its first letter the word matches both spellings, "Authorization" and
    // "authorization".
    EXPECT_EQ(request.find("uthorization"), std::string::npos);

    // No fields: the file part alone, here from the caller's bytes.
    RawCapture bare("HTTP/1.1 201 Created\r\nContent-Length: 5\r\nConnection: close\r\n\r\nnoise");
    std::string bytes = "in memory";
    // A 201 answer that carries a body counts as success too.
    ASSERT_TRUE(vlx::upload_source_archive(client, bare.url("/b"), {}, std::string_view(bytes)));
    std::string second = bare.request();
    EXPECT_EQ(body_of(second), file_part(boundary_of(second), bytes));
}

TEST(UploadSourceArchive, ReportsErrorAnswersAndTransportFailures) {
    vlx::test::FakeService svc;
    svc.on("POST", "/denied", vlx::test::Reply::text(403, "<Error>AccessDenied</Error>"));
    auto client = vlx::http::build_http_client(std::nullopt, no_env).value();
    std::string bytes = "x";

    auto denied = vlx::upload_source_archive(client, svc.base_url() + "/denied", {{"k", "v"}}, std::string_view(bytes));
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().kind(), vlx::CliError::Kind::Api);
    EXPECT_EQ(denied.error().message(), "Failed to upload source archive: 403 Forbidden <Error>AccessDenied</Error>");
    // The HTTP code appears only in the message; the status field stays empty for this kind of
    // error.
    EXPECT_EQ(denied.error().status(), std::nullopt);
    EXPECT_EQ(denied.error().exit_code(), 5);

    auto refused = vlx::upload_source_archive(client, "http://127.0.0.1:1/x", {}, std::string_view(bytes));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), vlx::CliError::Kind::RequestWithHint);
    EXPECT_EQ(refused.error().message(), "Failed to upload source archive");

    auto missing =
        vlx::upload_source_archive(client, svc.base_url() + "/denied", {}, std::filesystem::path("/nonexistent/a.tgz"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Failed to open /nonexistent/a.tgz");
    // Only the denied upload got here. The missing file was noticed before a request was sent,
    // though its URL was valid.
    EXPECT_EQ(svc.request_count(), 1u);
}

}  // namespace
