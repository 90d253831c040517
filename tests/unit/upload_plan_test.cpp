// Naming, typing and part planning of uploads, and the fixed MIME and signature tables.
#include <gtest/gtest.h>

#include <string>

#include "util/mime_types.h"
#include "util/upload_plan.h"

namespace {

using namespace std::string_literals;
using vlx::infer_upload_content_type;

// The s suffix is needed because the bytes contain NULs: without it the string would end at the
// first one. These are only the first bytes of an image, enough for detection.
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;

TEST(PlanMultipartPartSize, SizesAcrossTheLimits) {
    struct Case {
        std::uint64_t total;
        std::uint64_t part_size;
        std::uint64_t parts;
    } cases[] = {
        {0, 5242880, 1},
        {1, 5242880, 1},
        {5242880, 5242880, 1},
        {5242881, 5242880, 2},
        {5242880000, 5242880, 1000},
        {5242880001, 5242881, 1000},
        {20971520000, 20971520, 1000},
    };
    for (const auto& c : cases) {
        // Parts stay at 5,242,880 bytes until 1000 of them no longer hold the total. From there
        // the size is the total divided by 1000, rounded up: 5,242,880,001 gives 5,242,881. An
        // empty upload still counts as one part.
        auto size = vlx::plan_multipart_part_size(c.total);
        ASSERT_TRUE(size) << c.total;
        EXPECT_EQ(*size, c.part_size) << c.total;
        EXPECT_EQ(vlx::multipart_part_count(c.total, *size), c.parts) << c.total;
    }
    // One byte above 1000 parts of 20,971,520, the largest total planned.
    auto refused = vlx::plan_multipart_part_size(20971520001);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "This upload would require more than 1000 multipart requests.");
    EXPECT_EQ(refused.error().hint(),
              "Try a smaller file, or use the raw public API if you need a custom multipart strategy.");
    EXPECT_EQ(refused.error().exit_code(), 5);
}

TEST(InferUploadContentType, FirstRuleThatApplies) {
    const std::string bad_utf8 = "\xff\xfe\x01";
    // A UTF-8 text whose sample ends inside a two-byte character.
    const std::string cut = std::string(8191, 'a').append("\xc3");
    // The sample above is 8191 letters and the first byte of a two-byte character. Such a cut tail
    // makes the text invalid UTF-8, so it is expected as binary.
    struct Case {
        std::optional<std::string> type;
        std::optional<std::string> name;
        std::string sample;
        std::string expected;
    } cases[] = {
        {"image/gif", "a.png", kPng, "image/gif"},
        {" text/x-thing ", std::nullopt, "", " text/x-thing "},  // sent as typed, spaces kept
        {"   ", std::nullopt, kPng, "image/png"},                // blank counts as absent
        {"\u3000", "notes.md", "hello", "text/markdown"},        // Unicode white space too
        {std::nullopt, "photo.JPG", bad_utf8, "image/jpeg"},
        {std::nullopt, "a.png", "plain words", "image/png"},  // the extension before text
        {std::nullopt, "archive", "plain words", "text/plain"},
        {std::nullopt, ".md", "x", "text/plain"},  // a dot file has no extension
        {std::nullopt, std::nullopt, "", "text/plain"},
        {std::nullopt, std::nullopt, bad_utf8, "application/octet-stream"},
        {std::nullopt, std::nullopt, cut, "application/octet-stream"},
        {std::nullopt, "a.unknownext", bad_utf8, "application/octet-stream"},
        {std::nullopt, std::nullopt, "%PDF-1.7\n", "application/pdf"},
    };
    // The PDF sample is also valid text, so its result shows that a signature is tried before the
    // text rule. A name with an unknown extension settles nothing and leaves the choice to the
    // sample.
    for (const auto& c : cases) {
        EXPECT_EQ(infer_upload_content_type(c.type, c.name, c.sample), c.expected)
            << c.type.value_or("-") << " " << c.name.value_or("-");
    }
}

TEST(UploadFileName, RequestedNameOrTheDetectedType) {
    // An empty requested name is still a request and is returned as it is; only an absent one
    // leads to a name made from the sample.
    EXPECT_EQ(vlx::upload_file_name("", kPng), "");
    EXPECT_EQ(vlx::upload_file_name("x.bin", "text"), "x.bin");
    EXPECT_EQ(vlx::upload_file_name(std::nullopt, kPng), "upload.png");
    EXPECT_EQ(vlx::upload_file_name(std::nullopt, "\xff\xd8\xff\xe0"s), "upload.jpg");
    EXPECT_EQ(vlx::upload_file_name(std::nullopt, "hello\n"), "upload.txt");
    EXPECT_EQ(vlx::upload_file_name(std::nullopt, "\x01\xff\xfe"s), "upload.bin");

    // Parameters after the semicolon, outer spaces and letter case do not affect the extension.
    EXPECT_EQ(vlx::default_upload_file_name(" Image/PNG ; q=1"), "upload.png");
    EXPECT_EQ(vlx::default_upload_file_name("application/x-unknown"), "upload.bin");
}

TEST(FileNameFromUrl, LastNonEmptyHttpsSegment) {
    struct Case {
        std::string url;
        std::optional<std::string> name;
    } cases[] = {
        {"https://example.com/a/b/photo.jpg?size=2#top", "photo.jpg"},
        {"HTTPS://example.com/dir/", "dir"},
        {"https://example.com/a%20b.png", "a%20b.png"},
        {"https://example.com/", std::nullopt},
        {"https://example.com", std::nullopt},
        {"http://example.com/photo.jpg", std::nullopt},
        {"ftp://example.com/photo.jpg", std::nullopt},
        {"not a url", std::nullopt},
    };
    // The name comes from the path alone: query and fragment are cut off, an empty last segment is
    // passed over, and percent escapes stay undecoded. The scheme must be https but may be in
    // capitals.
    for (const auto& c : cases) EXPECT_EQ(vlx::file_name_from_url(c.url), c.name) << c.url;
}

TEST(ExternalUploadContentType, ExplicitThenExtension) {
    EXPECT_EQ(vlx::external_upload_content_type("image/png", "a.jpg"), "image/png");
    EXPECT_EQ(vlx::external_upload_content_type(" ", "a.jpg"), "image/jpeg");
    // Here there is no sample to fall back on, so the result is empty instead of a general binary
    // type.
    EXPECT_EQ(vlx::external_upload_content_type(std::nullopt, "a"), std::nullopt);
    EXPECT_EQ(vlx::external_upload_content_type(std::nullopt, std::nullopt), std::nullopt);
}

TEST(MimeTables, SignaturesAndExtensionsAgree) {
    struct Case {
        // A std::string, not a char pointer, because many signatures contain NULs. Container
        // formats are told apart further in: RIFF by the name at byte 8, ftyp by its brand at byte
        // 8, tar by the mark at byte 257.
        std::string bytes;
        std::string type;
    } cases[] = {
        {kPng, "image/png"},
        {"GIF89a...", "image/gif"},
        {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
        {"RIFF\x10\0\0\0WAVEfmt "s, "audio/wav"},
        {"\0\0\0\x18"
         "ftypisom"s,
         "video/mp4"},
        {"\0\0\0\x18"
         "ftypqt  "s,
         "video/quicktime"},
        {"\0\0\0\x18"
         "ftypheic"s,
         "image/heic"},
        {"PK\x03\x04"s, "application/zip"},
        {"\x1f\x8b\x08"s, "application/gzip"},
        {std::string(257, '\0').append("ustar"), "application/x-tar"},
        {"ID3\x04"s, "audio/mpeg"},
        {"\xff\xfb\x90"s, "audio/mpeg"},
        {"\0asm\x01\0\0\0"s, "application/wasm"},
    };
    for (const auto& c : cases) {
        auto sniffed = vlx::sniff_mime_type(c.bytes);
        // Must be an ASSERT, since the next line reads the value.
        ASSERT_TRUE(sniffed) << c.type;
        EXPECT_EQ(*sniffed, c.type);
        // Every detected type has a name extension, and that extension leads back to the type.
        auto extension = vlx::extension_for_mime_type(*sniffed);
        ASSERT_TRUE(extension) << c.type;
        // Going from type to extension and back catches a signature added without its table entry,
        // or an extension listed under another type.
        EXPECT_EQ(vlx::mime_type_for_extension(*extension), c.type);
    }
    EXPECT_FALSE(vlx::sniff_mime_type(""));
    EXPECT_FALSE(vlx::sniff_mime_type("<html>"));
    // RIFF alone is shared by WebP and WAV, so without the name after it no type is given.
    EXPECT_FALSE(vlx::sniff_mime_type("RIFF"));
    EXPECT_EQ(vlx::extension_for_mime_type("text/plain; charset=utf-8"), "txt");
    EXPECT_EQ(vlx::extension_for_mime_type("image/jpeg"), "jpg");
    // Space, tab, carriage return and line feed around the type go; other controls stay.
    EXPECT_EQ(vlx::extension_for_mime_type(" \t\r\nImage/JPEG\r\n ; q=1"), "jpg");
    // The form feed is not trimmed, so it stays part of the type and the lookup finds no match.
    EXPECT_FALSE(vlx::extension_for_mime_type("\fimage/jpeg"));
    EXPECT_FALSE(vlx::extension_for_mime_type("image/jpeg\v"));
}

TEST(SourceFileNameFromLink, NamesAndRefusals) {
    struct Case {
        // The targets look like those Linux gives for the links of open descriptors: a path, a
        // path with " (deleted)" after it, or a label such as pipe:[12345] for something without a
        // file.
        const char* target;
        std::optional<std::string> name;
    } cases[] = {
        {"/home/u/photo.png", "photo.png"},
        {"/tmp/report.pdf (deleted)", "report.pdf"},
        {"/dev/null", "null"},
        {"pipe:[12345]", std::nullopt},
        {"socket:[9]", std::nullopt},
        {"anon_inode:[eventfd]", std::nullopt},
        {"[weird]", std::nullopt},
        {"/proc/self/fd/stdin", std::nullopt},
        {"/data/a:b.txt", std::nullopt},
        {"/data/\xff.bin", std::nullopt},
        {"/", std::nullopt},
    };
    // The " (deleted)" ending is cut before the last segment is taken. A colon, a byte that is not
    // UTF-8 or a path under /proc gives no name, even when the last segment looks usable.
    for (const auto& c : cases) EXPECT_EQ(vlx::source_file_name_from_link(c.target), c.name) << c.target;
}

}  // namespace
