// Safe unpacking of downloaded archives.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_home.h"
#include "util/archive.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string content;
    unsigned type = AE_IFREG;
    std::string link_target{};  // symbolic and hard links
    unsigned perm = 0644;
};

fs::path write_tar_gz(const fs::path& path, const std::vector<Entry>& entries) {
    struct archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_filename(a, path.c_str());
    for (const auto& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.perm);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link_target.c_str());
        if (e.type == AE_IFREG && !e.link_target.empty()) archive_entry_set_hardlink(entry, e.link_target.c_str());
        archive_entry_set_size(entry, e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
        archive_write_header(a, entry);
        if (e.type == AE_IFREG) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

class Extract : public ::testing::Test {
protected:
    Status extract(const std::vector<Entry>& entries, ExtractLimits limits = {}) {
        fs::create_directories(dest());
        return extract_archive(write_tar_gz(dir_.path() / "a.tar.gz", entries), dest(), limits);
    }
    fs::path dest() const { return dir_.path() / "out"; }
    test::TempDir dir_;
};

TEST_F(Extract, WritesFilesAndDirectoriesWithoutSetIdBits) {
    ASSERT_TRUE(extract({{"pkg/", "", AE_IFDIR, "", 0755},
                         {"./pkg/bin", "binary", AE_IFREG, "", 04755},
                         {"pkg/link", "", AE_IFLNK, "/etc/passwd"}}));
    EXPECT_EQ(test::read_file(dest() / "pkg" / "bin"), "binary");
    auto perms = fs::status(dest() / "pkg" / "bin").permissions();
    EXPECT_EQ(perms & fs::perms::set_uid, fs::perms::none);
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest() / "pkg" / "link")));  // links are skipped
}

TEST_F(Extract, RefusesEntriesThatLeaveTheDestination) {
    for (const std::vector<Entry>& entries : std::vector<std::vector<Entry>>{
             {{"../escape", "x"}},
             {{"a/../../escape", "x"}},
             {{"/tmp/vlx-absolute-escape", "x"}},
         }) {
        auto status = extract(entries);
        ASSERT_FALSE(status) << entries[0].name;
        EXPECT_EQ(status.error().message(), "Failed to extract archive");
        EXPECT_FALSE(fs::exists(dir_.path() / "escape"));
    }
    EXPECT_FALSE(fs::exists("/tmp/vlx-absolute-escape"));

    // A symbolic link already in the destination is never written through.
    fs::create_directories(dir_.path() / "outside");
    fs::create_directories(dest());
    fs::create_directory_symlink(dir_.path() / "outside", dest() / "via");
    EXPECT_FALSE(extract({{"via/file", "x"}}));
    EXPECT_FALSE(fs::exists(dir_.path() / "outside" / "file"));
}

TEST_F(Extract, EnforcesLimits) {
    EXPECT_FALSE(extract({{"a", "1"}, {"b", "2"}, {"c", "3"}}, ExtractLimits{2, 1000}));
    EXPECT_FALSE(extract({{"big", std::string(2000, 'x')}}, ExtractLimits{10, 1000}));
    EXPECT_TRUE(extract({{"a", std::string(500, 'x')}, {"b", std::string(500, 'y')}}, ExtractLimits{10, 1000}));
    EXPECT_FALSE(extract_archive(dir_.path() / "missing.tar.gz", dest()));
}

TEST(ArchiveKind, DisplayNames) {
    EXPECT_EQ(to_string(TemplateSource::Template), "template");
    EXPECT_EQ(to_string(TemplateSource::Source), "source");
}

}  // namespace
}  // namespace vlx
