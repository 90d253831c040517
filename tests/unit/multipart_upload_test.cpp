// An upload in parts against the fake service: a source that cannot be read to its end fails with
// its own read error, not as a failed transfer, and nothing is completed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "commands/shared/uploads/multipart_upload.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace {

using vlx::test::FakeService;
using vlx::test::Reply;

std::optional<std::string> no_env(std::string_view) { return std::nullopt; }

constexpr std::uint64_t kMiB5 = 5242880;

TEST(MultipartUpload, ASourceThatEndsEarlyFailsWithItsReadError) {
    FakeService svc;
    svc.on("POST", "/v1/file_uploads", Reply::json(200, R"({"id":"fu-1"})"));
    svc.on("POST", "/v1/file_uploads/fu-1/send", Reply::json(200, "{}"));
    svc.on("POST", "/v1/file_uploads/fu-1/complete", Reply::json(200, R"({"id":"fu-1"})"));
    vlx::http::HttpClient http = vlx::http::build_http_client(std::nullopt, no_env).value();
    vlx::PublicApiClient client{&http, svc.base_url(), "tok", "2026-01-01", false, false};

    vlx::test::TempDir tmp;
    vlx::test::write_file(tmp.path() / "data.bin", std::string(kMiB5 + 10, 'd'));
    int fd = ::open((tmp.path() / "data.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Two parts are planned, but the file holds only the first and a few bytes of the second.
    vlx::shared::uploads::UploadSource source{fd, 0, 2 * kMiB5, "/home/me/data.bin"};
    auto upload = vlx::shared::uploads::upload_in_parts(client, source, "data.bin", "application/octet-stream", false);
    ::close(fd);

    ASSERT_FALSE(upload);
    EXPECT_EQ(upload.error().kind(), vlx::CliError::Kind::Io);
    EXPECT_EQ(upload.error().exit_code(), 1);
    EXPECT_EQ(upload.error().message(), "Failed to read /home/me/data.bin");
    ASSERT_TRUE(upload.error().cause());
    EXPECT_EQ(upload.error().cause()->text, "the file became shorter while it was being sent");
    EXPECT_EQ(svc.requests_to("POST", "/v1/file_uploads/fu-1/send").size(), 1u);
    EXPECT_TRUE(svc.requests_to("POST", "/v1/file_uploads/fu-1/complete").empty());
}

}  // namespace
