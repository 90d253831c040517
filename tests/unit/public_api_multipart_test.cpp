// Multipart uploads of the public API client: text fields, content types, file names and the
// form as sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "public_api/client.h"
#include "public_api/multipart.h"
#include "support/raw_capture.h"
#include "support/temp_home.h"

namespace {

using nlohmann::json;
using vlx::CliError;
using vlx::FormFields;

// Hides the real environment from the HTTP client, so the upload test behaves the same on each
// machine.
std::optional<std::string> no_env(std::string_view) { return std::nullopt; }

TEST(MultipartFields, FlattenAndSortByteWise) {
    // Object keys and array indexes are both written in brackets after the outer name, so the
    // second element of `b` inside `a` becomes `a[b][1]`.
    auto nested = vlx::multipart_text_fields(json::parse(R"({"a":{"b":[1,true]}})"));
    ASSERT_TRUE(nested);
    EXPECT_EQ(*nested, (FormFields{{"a[b][0]", "1"}, {"a[b][1]", "true"}}));

    // Sorting is by bytes and not by number: `B` precedes `a`, and `a[10]` precedes `a[1]` because
    // `0` is lower than `]`. Strings lose their quotes, null becomes the text `null`, and the
    // empty `e` and `o` yield no field at all.
    auto mixed = vlx::multipart_text_fields(json::parse(
        R"({"a":["x","y","z","w","v","u","t","s","r","q","p"],"B":null,"n":1.5,"s":"it's","e":[],"o":{},"f":false})"));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(*mixed, (FormFields{{"B", "null"},
                                  {"a[0]", "x"},
                                  {"a[10]", "p"},
                                  {"a[1]", "y"},
                                  {"a[2]", "z"},
                                  {"a[3]", "w"},
                                  {"a[4]", "v"},
                                  {"a[5]", "u"},
                                  {"a[6]", "t"},
                                  {"a[7]", "s"},
                                  {"a[8]", "r"},
                                  {"a[9]", "q"},
                                  {"f", "false"},
                                  {"n", "1.5"},
                                  {"s", "it's"}}));

    // Having no body is allowed and gives no fields, unlike a JSON null, which the next test
    // refuses.
    auto none = vlx::multipart_text_fields(std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(MultipartForm, BodyThatIsNotAnObjectFailsBeforeTheFileIsOpened) {
    // The file does not exist, so an Io error here would mean that it was opened before the body
    // was checked.
    for (const json& body : {json::array({1}), json("text"), json(nullptr), json(3)}) {
        auto form = vlx::build_upload_form(body, "/no/such/file", std::nullopt, std::nullopt);
        ASSERT_FALSE(form);
        EXPECT_EQ(form.error().kind(), CliError::Kind::Api);
        EXPECT_EQ(form.error().message(), "Multipart uploads require a top-level JSON object body.");
        EXPECT_EQ(form.error().hint(), "Pass fields such as `{\"part_number\":\"1\"}` on stdin, or use inline inputs "
                                       "like `part_number=1`.");
        EXPECT_EQ(form.error().exit_code(), 5);
    }
}

TEST(MultipartForm, FileErrors) {
    vlx::test::TempDir dir;
    // A directory must be refused just as a missing file is, with the same message.
    for (const auto& path : {dir.path() / "missing.txt", dir.path()}) {
        auto form = vlx::build_upload_form(json::object(), path, std::nullopt, std::nullopt);
        ASSERT_FALSE(form);
        EXPECT_EQ(form.error().kind(), CliError::Kind::Io);
        EXPECT_EQ(form.error().message(), "Failed to open " + path.string());
        EXPECT_EQ(form.error().exit_code(), 1);
    }
    vlx::test::write_file(dir.path() / "a.txt", "x");
    // The file exists this time, so the failure can only come from the content type.
    auto bad_type = vlx::build_upload_form(std::nullopt, dir.path() / "a.txt", "nonsense", std::nullopt);
    ASSERT_FALSE(bad_type);
    EXPECT_EQ(bad_type.error().kind(), CliError::Kind::Api);
    // Only the start is compared, since the detail after the colon is not fixed by this test.
    EXPECT_TRUE(bad_type.error().message().starts_with("Failed to infer a multipart content type for " +
                                                       (dir.path() / "a.txt").string() + ": "))
        << bad_type.error().message();
}

TEST(MultipartForm, ContentTypeAndFileName) {
    // The type follows the last extension in any letter case, so `archive.tar.gz` counts as gzip.
    // The leading dot of `.bashrc` starts no extension, and names without a known one fall back to
    // `application/octet-stream`.
    const std::vector<std::pair<std::string, std::string>> types = {
        {"report.pdf", "application/pdf"},       {"REPORT.PDF", "application/pdf"},
        {"a/b/photo.JpG", "image/jpeg"},         {"notes", "application/octet-stream"},
        {".bashrc", "application/octet-stream"}, {"x.unknownext", "application/octet-stream"},
        {"archive.tar.gz", "application/gzip"},  {"dir/..", "application/octet-stream"},
    };
    for (const auto& [path, type] : types) EXPECT_EQ(vlx::guess_multipart_content_type(path), type) << path;

    EXPECT_EQ(vlx::multipart_file_name("a/b/photo.JpG"), "photo.JpG");
    // A path that ends in no usable name, or in one that is not valid UTF-8, gets the fixed name
    // instead.
    EXPECT_EQ(vlx::multipart_file_name("a/.."), "upload.bin");
    EXPECT_EQ(vlx::multipart_file_name("/"), "upload.bin");
    EXPECT_EQ(vlx::multipart_file_name("a/bad\xff.txt"), "upload.bin");
}

// Takes everything from the first `boundary=` to the end of its line, so the boundary must be the
// last parameter of the header. Returns an empty string when there is none.
std::string boundary_in(const std::string& request) {
    std::string marker = "boundary=";
    size_t at = request.find(marker);
    if (at == std::string::npos) return {};
    at += marker.size();
    return request.substr(at, request.find("\r\n", at) - at);
}

TEST(MultipartForm, UploadSendsTheFileThenSortedFieldsWithOneContentType) {
    vlx::test::TempDir dir;
    // The upper-case extension checks two things at once: the type is still found as `text/csv`,
    // and the file name is sent with its case unchanged.
    vlx::test::write_file(dir.path() / "chunk.CSV", "a,b\n1,2\n");
    auto http = vlx::http::build_http_client(std::nullopt, no_env).value();

    vlx::test::RawCapture raw;
    std::string base = raw.url("");
    vlx::PublicApiRequest request;
    request.method = "POST";
    request.path = "/v1/file_uploads/u1/send";
    request.base_url = base;
    request.token = "t";
    request.vellix_version = "v";
    // The nested object becomes the field `meta[k]`, which sorts before `part_number` although it
    // is written after it.
    request.body = json{{"part_number", "2"}, {"meta", {{"k", 1}}}};
    request.upload_file = dir.path() / "chunk.CSV";
    // The caller's content type stays the only one and gets the form's boundary.
    request.headers = {{"Content-Type", "multipart/form-data; boundary=mine; charset=x"}};
    auto sent = vlx::execute_public_request(http, std::move(request));
    ASSERT_TRUE(sent) << sent.error().message();

    std::string bytes = raw.request();
    std::string b = boundary_in(bytes);
    ASSERT_FALSE(b.empty()) << bytes;
    EXPECT_NE(b, "mine");
    // Splits at the first blank line. The parts of the form contain blank lines too, so a later
    // match would cut in the wrong place.
    std::string head = bytes.substr(0, bytes.find("\r\n\r\n"));
    std::string body = bytes.substr(bytes.find("\r\n\r\n") + 4);
    size_t types = 0;
    // Counts the header in either spelling of `type`, skipping the first letter so that its case
    // does not matter. Only the head is searched, because the file part in the body has a
    // `Content-Type` of its own. The increment steps past each hit; without it the search would
    // find the same one for ever.
    for (size_t at = 0; (at = head.find("ontent-Type:", at)) != std::string::npos; ++at) ++types;
    for (size_t at = 0; (at = head.find("ontent-type:", at)) != std::string::npos; ++at) ++types;
    EXPECT_EQ(types, 1u) << head;
    // The caller's `charset` survives, while `boundary=mine` is removed and the form's own
    // boundary goes to the end.
    EXPECT_NE(head.find("Content-Type: multipart/form-data; charset=x; boundary=" + b), std::string::npos) << head;
    EXPECT_NE(head.find("content-length: " + std::to_string(body.size())), std::string::npos) << head;
    // The whole form is compared byte by byte. The file comes first, and only its part names a
    // content type. The file's own final newline is followed by the CRLF that belongs to the next
    // delimiter, and the closing delimiter has two extra dashes.
    EXPECT_EQ(body, "--" + b +
                        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"chunk.CSV\"\r\n"
                        "Content-Type: text/csv\r\n\r\na,b\n1,2\n\r\n"
                        "--" +
                        b +
                        "\r\nContent-Disposition: form-data; name=\"meta[k]\"\r\n\r\n1\r\n"
                        "--" +
                        b +
                        "\r\nContent-Disposition: form-data; name=\"part_number\"\r\n\r\n2\r\n"
                        "--" +
                        b + "--\r\n");
}

}  // namespace
