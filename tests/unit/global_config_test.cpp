/*
 * Checks how the configuration and the update cache are read from and written to JSON files in the
 * directory VELLIX_HOME names. The fixture points that variable at a fresh directory; the tests
 * put raw text there, load it, save it again and compare exact bytes or exact error text. Loading
 * must leave the disk as it was, whether it succeeds or fails, and an edit of the default
 * workspaces must not write when its load failed. The last test kills a child process in the
 * middle of its saves and checks that the parent still loads one complete version.
 */
#include "config/global_config.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;

// VELLIX_HOME pointing at a fresh directory.
class ConfigFiles : public ::testing::Test {
protected:
    // The body runs after both members are constructed, so the directory already exists when the
    // variable is set to it.
    ConfigFiles() { env_.set("VELLIX_HOME", dir_.path().string()); }

    fs::path file(const char* name) const { return dir_.path() / name; }
    void put(const char* name, std::string_view content) const { test::write_file(file(name), content); }
    std::string get(const char* name) const { return test::read_file(file(name)); }
    std::vector<std::string> files() const { return test::list_files(dir_.path()); }

    // Declared before env_, so it is destroyed after it: the directory outlives the object that
    // holds the variable naming it.
    test::TempDir dir_;
    test::ScopedEnv env_;
};

// Tells whether a file was written between two looks: replacing it by a rename changes the inode,
// writing it in place changes the modification time.
struct FileId {
    ino_t inode;
    std::int64_t mtime_ns;
    bool operator==(const FileId&) const = default;
};
FileId file_id(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Seconds and nanoseconds become one number, so 2 s and 5 ns give 2000000005 and two writes
    // within the same second still differ.
    return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// "message | cause" of a failed load.
template <class T>
std::string failure(const Result<T>& result) {
    // A load that succeeds against expectation shows up as "loaded" in the comparison, and error()
    // is not asked of a result that has none.
    if (result) return "loaded";
    const auto& cause = result.error().cause();
    return result.error().message() + " | " + (cause ? cause->text : "");
}

TEST_F(ConfigFiles, MissingFilesReadAsDefaultsAndAreNotCreated) {
    auto config = GlobalConfig::load();
    ASSERT_TRUE(config) << failure(config);
    // Equality with a default object would still hold if the default version changed, so the
    // version is also compared with the literal "1".
    EXPECT_EQ(*config, GlobalConfig{});
    EXPECT_EQ(config->version, "1");
    auto cache = Cache::load();
    ASSERT_TRUE(cache) << failure(cache);
    EXPECT_EQ(cache->version, "1");
    EXPECT_FALSE(cache->last_update_check);
    EXPECT_TRUE(files().empty());
}

TEST_F(ConfigFiles, WrittenBytesAndRoundTrip) {
    ASSERT_TRUE(GlobalConfig{}.save());
    // An empty workspace map is still written, while empty experiments and an unset keyring are
    // left out. The text ends at the brace, without a newline.
    EXPECT_EQ(get("config.json"), "{\n  \"version\": \"1\",\n  \"defaultWorkspaceIds\": {}\n}");

    GlobalConfig full;
    full.version = "7";
    full.default_workspace_ids = {{"dev", "ws-dev"}, {"prod", "ws-\"prod\""}};
    // Deliberately not in alphabetical order: the saved list and the reloaded one must keep the
    // order given here.
    full.experiments = {"kelt", "apps"};
    full.keyring = false;
    ASSERT_TRUE(full.save());
    EXPECT_EQ(get("config.json"), "{\n"
                                  "  \"version\": \"7\",\n"
                                  "  \"defaultWorkspaceIds\": {\n"
                                  "    \"dev\": \"ws-dev\",\n"
                                  "    \"prod\": \"ws-\\\"prod\\\"\"\n"
                                  "  },\n"
                                  "  \"experiments\": [\n"
                                  "    \"kelt\",\n"
                                  "    \"apps\"\n"
                                  "  ],\n"
                                  "  \"keyring\": false\n"
                                  "}");
    auto back = GlobalConfig::load();
    ASSERT_TRUE(back) << failure(back);
    EXPECT_EQ(*back, full);

    ASSERT_TRUE(Cache{}.save());
    // The two optional parts of the cache differ when absent: lastUpdateCheck is written as null,
    // but notifiedVersion inside it is left out, as the lenient reads below show.
    EXPECT_EQ(get("cache.json"), "{\n  \"version\": \"1\",\n  \"lastUpdateCheck\": null\n}");
    Cache cache{"1", LastUpdateCheck{"1700000000", "0.24.0"}};
    ASSERT_TRUE(cache.save());
    EXPECT_EQ(get("cache.json"),
              "{\n  \"version\": \"1\",\n  \"lastUpdateCheck\": {\n    \"checkedAt\": \"1700000000\",\n"
              "    \"notifiedVersion\": \"0.24.0\"\n  }\n}");
    auto cache_back = Cache::load();
    ASSERT_TRUE(cache_back) << failure(cache_back);
    EXPECT_EQ(*cache_back, cache);
}

// What the reading rules make of files that older versions or people wrote.
TEST_F(ConfigFiles, LenientReadsAndWhatTheNextSaveWrites) {
    struct Case {
        const char* what;
        const char* stored;
        const char* saved;
    };
    // Each row gives the text on disk and the bytes that a load followed by a save must leave. The
    // old key defaultSpaceIds, for example, is read into the same map and comes back under
    // defaultWorkspaceIds, while version "7" passes through unchanged.
    const Case cases[] = {
        {"old key name, version kept", R"({"version": "7", "defaultSpaceIds": {"dev": "ws1"}})",
         "{\n  \"version\": \"7\",\n  \"defaultWorkspaceIds\": {\n    \"dev\": \"ws1\"\n  }\n}"},
        {"unknown key dropped", R"({"version":"1","extra":[1,2,{"a":[]}],"defaultWorkspaceIds":{}})",
         "{\n  \"version\": \"1\",\n  \"defaultWorkspaceIds\": {}\n}"},
        {"keyring null is absent", R"({"version":"1","keyring":null})",
         "{\n  \"version\": \"1\",\n  \"defaultWorkspaceIds\": {}\n}"},
        {"empty experiments left out", R"({"version":"1","experiments":[],"keyring":true})",
         "{\n  \"version\": \"1\",\n  \"defaultWorkspaceIds\": {},\n  \"keyring\": true\n}"},
        {"array form with defaults", R"(  ["1"]  )", "{\n  \"version\": \"1\",\n  \"defaultWorkspaceIds\": {}\n}"},
        {"repeated map key keeps the later value", R"({"version":"1","defaultWorkspaceIds":{"dev":"a","dev":"b"}})",
         "{\n  \"version\": \"1\",\n  \"defaultWorkspaceIds\": {\n    \"dev\": \"b\"\n  }\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("config.json", c.stored);
        auto config = GlobalConfig::load();
        ASSERT_TRUE(config) << failure(config);
        // Has to come before the save, which replaces the stored text with the normal form.
        EXPECT_EQ(get("config.json"), c.stored) << "loading never rewrites";
        ASSERT_TRUE(config->save());
        EXPECT_EQ(get("config.json"), c.saved);
    }

    put("cache.json", R"({"version":"1","lastUpdateCheck":{"checkedAt":"17"}})");
    auto cache = Cache::load();
    ASSERT_TRUE(cache) << failure(cache);
    ASSERT_TRUE(cache->last_update_check);
    EXPECT_FALSE(cache->last_update_check->notified_version);
    ASSERT_TRUE(cache->save());
    EXPECT_EQ(get("cache.json"),
              "{\n  \"version\": \"1\",\n  \"lastUpdateCheck\": {\n    \"checkedAt\": \"17\"\n  }\n}");
}

TEST_F(ConfigFiles, BadFilesAreReportedAndLeftAlone) {
    // `content` is a std::string because one row holds a byte that is not valid UTF-8, and it is
    // compared with the file again after the load.
    struct Case {
        const char* file;
        std::string content;
        std::string expected;
    };
    // Columns count from 1 and point at the last character read. In the row with both spellings of
    // the workspace key, the second key's closing quote is character 57; the two names count as
    // one field, hence "duplicate". A configuration array may hold up to four elements, so the
    // fifth, the 0 at column 18, is trailing. A cache array needs both of its elements, though a
    // configuration array may stop after the version.
    const Case cases[] = {
        {"config.json", "{}", "Failed to parse config.json | missing field `version` at line 1 column 2"},
        {"config.json", "", "Failed to parse config.json | EOF while parsing a value at line 1 column 0"},
        {"config.json", R"({"version":"1","defaultSpaceIds":{},"defaultWorkspaceIds":{}})",
         "Failed to parse config.json | duplicate field `defaultWorkspaceIds` at line 1 column 57"},
        {"config.json", R"({"version":"1","experiments":null})",
         "Failed to parse config.json | invalid type: null, expected a sequence at line 1 column 33"},
        {"config.json", R"({"version":1})",
         "Failed to parse config.json | invalid type: integer `1`, expected a string at line 1 column 12"},
        {"config.json", "{\"version\":\"1\"}\nx",
         "Failed to parse config.json | trailing characters at line 2 column 1"},
        {"config.json", R"("1")",
         "Failed to parse config.json | invalid type: string \"1\", expected struct GlobalConfig at line 1 column 3"},
        {"config.json", R"(["1",{},[],false,0])",
         "Failed to parse config.json | trailing characters at line 1 column 18"},
        {"config.json", "{\"version\":\"\xff\"}", "Failed to read config.json | stream did not contain valid UTF-8"},
        {"cache.json", R"(["1"])",
         "Failed to parse cache.json | invalid length 1, expected struct Cache with 2 elements at line 1 column 5"},
        {"cache.json", R"({"version":"1","lastUpdateCheck":{}})",
         "Failed to parse cache.json | missing field `checkedAt` at line 1 column 35"},
        {"cache.json", R"({"version":"1","lastUpdateCheck":["5"]})",
         "Failed to parse cache.json | invalid length 1, expected struct LastUpdateCheck with 2 elements at line 1 "
         "column 38"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        put(c.file, c.content);
        std::string got = std::string(c.file) == "config.json" ? failure(GlobalConfig::load()) : failure(Cache::load());
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(get(c.file), c.content);
        // Also frees the name config.json, which is created as a directory after the loop.
        fs::remove(file(c.file));
    }

    // A directory under the file's name makes the read fail with an I/O error instead of a parse
    // error, and does so for any user, unlike removed permissions, which root ignores.
    fs::create_directories(file("config.json"));
    auto unreadable = GlobalConfig::load();
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind(), CliError::Kind::Io);
    EXPECT_EQ(failure(unreadable), "Failed to read config.json | Is a directory (os error 21)");
    EXPECT_EQ(unreadable.error().exit_code(), 1);
    // A failed load stops an edit before it writes anything.
    EXPECT_FALSE(set_default_workspace(Environment::Dev, "ws"));
    EXPECT_FALSE(clear_default_workspace(Environment::Dev));
    // The refused edits must not have replaced the directory with a file.
    EXPECT_TRUE(fs::is_directory(file("config.json")));

    put("cache.json", "{}");
    auto saved = GlobalConfig{}.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "Failed to write config.json");
    // The reason is on the first line, without -v.
    EXPECT_EQ(saved.error().headline(), "Failed to write config.json: Is a directory (os error 21)");
    EXPECT_EQ(saved.error().kind(), CliError::Kind::Io);
}

TEST_F(ConfigFiles, DefaultWorkspaceEdits) {
    ASSERT_TRUE(set_default_workspace(Environment::Dev, "ws-1"));
    ASSERT_TRUE(set_default_workspace(Environment::Prod, "ws-2"));
    auto config = GlobalConfig::load();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->default_workspace_ids, (std::map<std::string, std::string>{{"dev", "ws-1"}, {"prod", "ws-2"}}));

    // The same value again: the file is not touched.
    FileId before = file_id(file("config.json"));
    // Lets the clock move on, so that an unwanted rewrite would show in the modification time even
    // if the inode stayed the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(set_default_workspace(Environment::Dev, "ws-1"));
    EXPECT_EQ(file_id(file("config.json")), before);

    ASSERT_TRUE(set_default_workspace(Environment::Dev, "ws-3"));
    EXPECT_EQ(GlobalConfig::load()->default_workspace_ids.at("dev"), "ws-3");

    // Clearing an environment without an entry still saves.
    before = file_id(file("config.json"));
    ASSERT_TRUE(clear_default_workspace(Environment::Stg));
    // Unlike setting a value that is already there, clearing saves without looking for a
    // difference.
    EXPECT_NE(file_id(file("config.json")), before);
    ASSERT_TRUE(clear_default_workspace(Environment::Dev));
    EXPECT_EQ(GlobalConfig::load()->default_workspace_ids, (std::map<std::string, std::string>{{"prod", "ws-2"}}));

    fs::remove(file("config.json"));
    // A missing file loads as defaults, so clearing creates one that holds just those defaults.
    ASSERT_TRUE(clear_default_workspace(Environment::Local));
    EXPECT_EQ(get("config.json"), "{\n  \"version\": \"1\",\n  \"defaultWorkspaceIds\": {}\n}");
}

// A process killed at any moment while it rewrites config.json never leaves
// a file that fails to load: the reader sees one complete version or another.
TEST_F(ConfigFiles, RewritingSurvivesBeingKilled) {
    // The versions hold 300, 600 and 900 entries, and each entry's value carries its version
    // number. A file cut short or mixed from two versions therefore either fails to parse or
    // equals none of them.
    std::vector<GlobalConfig> versions;
    for (int i = 0; i < 3; ++i) {
        GlobalConfig config;
        config.version = std::to_string(i);
        for (int k = 0; k < 300 * (i + 1); ++k) {
            config.default_workspace_ids["env-" + std::to_string(k)] = "workspace-" + std::to_string(i);
        }
        config.experiments = {"apps", "kelt"};
        versions.push_back(std::move(config));
    }
    // Puts a complete file in place before the first kill. Without it a child killed before its
    // first save would leave no file, which loads as defaults and matches no version.
    ASSERT_TRUE(versions[0].save());

    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> delay_us(0, 20000);
    // The test ends after 300 rounds or three seconds, whichever comes first, so a slow machine
    // runs fewer rounds instead of taking longer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    while (rounds < 300 && std::chrono::steady_clock::now() < deadline) {
        ++rounds;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child cycles through versions 0, 1, 2, 0 and so on and never leaves this loop.
            // It therefore cannot return into the test framework and run the remaining tests a
            // second time; the parent's SIGKILL ends it.
            for (std::size_t i = 0;; ++i) (void)versions[i % versions.size()].save();
        }
        // A random pause of 0 to 20 ms moves the kill to a different point of the child's work in
        // each round.
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ::kill(child, SIGKILL);
        // Waiting for the child reaps it and makes sure it has stopped writing before the parent
        // reads.
        int status = 0;
        ::waitpid(child, &status, 0);
        auto loaded = GlobalConfig::load();
        ASSERT_TRUE(loaded) << "round " << rounds << ": " << failure(loaded);
        // Parsing is not enough: the result must equal one of the versions in full. Which one is
        // open, since the kill may fall before or after any save.
        EXPECT_NE(std::find(versions.begin(), versions.end(), *loaded), versions.end()) << "round " << rounds;
    }
}

}  // namespace
}  // namespace vlx
