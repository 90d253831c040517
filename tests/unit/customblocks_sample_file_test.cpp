// Custom blocks: loading and writing the sample file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/customblocks/sample_file.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using namespace workers::customblocks;

namespace fs = std::filesystem;
using nlohmann::json;

// googletest builds a new fixture object for each test, so each one starts with its own empty
// directory and file names may repeat.
class CustomBlockSampleFile : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return tmp.path() / name; }
    test::TempDir tmp;
};

// The three contents fail at different depths: text that does not parse, JSON that is not an
// object, and an object whose `rows` is not an array.
TEST_F(CustomBlockSampleFile, UnusableFilesAreRefusedUnlessOverwriting) {
    const json sample = {{"rows", json::array()}, {"schema", json::object()}};
    for (const auto& [content, message] : std::vector<std::pair<std::string, std::string>>{
             {"{oops", "exists but is not valid JSON."},
             {"[1]", "exists but is not a JSON data source object."},
             {R"({"rows":{}})", "exists but is not a JSON data source object."}}) {
        test::write_file(path("d.json"), content);
        auto refused = write_sample_file(path("d.json"), sample, false, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), path("d.json").string() + " " + message);
        EXPECT_EQ(refused.error().hint(), "Fix or delete the file, or pass --overwrite to replace it.");
        // A refusal must leave the user's file byte for byte as it was.
        EXPECT_EQ(test::read_file(path("d.json")), content);
        // With --overwrite the file counts as absent: written whole.
        auto written = load_sample_file(path("d.json"), true);
        ASSERT_TRUE(written);
        // Success with no value means there is no document to merge with, which is how the
        // unusable content drops out.
        EXPECT_FALSE(written->has_value());
    }
}

TEST_F(CustomBlockSampleFile, WritesSortedPrettyJsonAndReplacesThroughALinkKeepingTheMode) {
    test::write_file(path("real.json"), "{}");
    ::chmod(path("real.json").c_str(), 0640);
    // The link target is relative, so it resolves against the link's own directory.
    fs::create_symlink("real.json", path("link.json"));
    // The keys are given out of order on purpose: `schema` before `rows` and `b` before `a`, the
    // reverse of what the file must hold.
    const json sample = json::parse(R"({"schema":{"b":{},"a":{}},"rows":[{"id":"1"}]})");
    ASSERT_TRUE(write_sample_file(path("link.json"), sample, false, false));
    // Renaming a new file over the given path would put a regular file in place of the link, so
    // the write has to go to the link's target.
    EXPECT_TRUE(fs::is_symlink(path("link.json")));
    EXPECT_EQ(
        test::read_file(path("real.json")),
        "{\n  \"rows\": [\n    {\n      \"id\": \"1\"\n    }\n  ],\n  \"schema\": {\n    \"a\": {},\n    \"b\": {}\n"
        "  }\n}\n");
    struct stat st {};
    ASSERT_EQ(::stat(path("real.json").c_str(), &st), 0);
    // The mask drops the file type bits from `st_mode`. A mode of 0640 differs from the usual 0644
    // for new files, so a match shows that the old mode was carried over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();
    }
}

TEST_F(CustomBlockSampleFile, NewFileInNewDirectoriesFollowsTheUmask) {
    // The umask belongs to the whole process, so it is restored right after the write, before an
    // assertion can leave the test.
    mode_t old = ::umask(022);
    auto written = write_sample_file(path("data/sub/x.json"), json{{"rows", json::array()}}, false, false);
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(path("data/sub/x.json").c_str(), &st), 0);
    // 0666 without the umask bits 022 gives 0644. A file made by `mkstemp` and renamed into place
    // would have 0600 instead.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(CustomBlockSampleFile, AFifoIsWrittenInPlaceAndADirectoryFails) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO blocks until the other end is opened too, so reader and writer need separate
    // threads.
    std::thread reader([&] {
        std::ifstream in(path("fifo"));
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    auto written = write_sample_file(path("fifo"), json{{"rows", json::array()}}, false, false);
    // The join comes before the assertions: destroying a thread that is still joinable ends the
    // process, and `received` may be read only once the reader is done.
    reader.join();
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(received, "{\n  \"rows\": []\n}\n");
    struct stat st {};
    // The FIFO must still be one afterwards; a write through a temporary file and a rename would
    // have replaced it with a regular file.
    ASSERT_EQ(::lstat(path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    fs::create_directory(path("dir"));
    auto refused = write_sample_file(path("dir"), json::object(), false, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Failed to write " + path("dir").string());
}

}  // namespace
}  // namespace vlx
