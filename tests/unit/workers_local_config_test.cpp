/*
 * Checks how the workers project file is found, read and written, down to the exact bytes on disk
 * and the exact error texts. The tests run in a fresh directory that the fixture makes current, so
 * relative names such as "app.json" land there. Most checks send a config through save and load,
 * or stored text through load and save, and compare the result. The current directory belongs to
 * the whole process, so these tests can't share a process with threads that rely on it.
 */
#include "config/workers_local_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_home.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;

// Runs each test inside a fresh working directory.
class ProjectFile : public ::testing::Test {
protected:
    // The old directory is captured in the initializer list, before the body switches away from
    // it. dir_ is declared first and therefore already exists when its path is needed.
    ProjectFile() : old_cwd_(fs::current_path()) { fs::current_path(dir_.path()); }
    // The body runs before the members are destroyed, so the process has left the temporary
    // directory by the time dir_ goes away.
    ~ProjectFile() override { fs::current_path(old_cwd_); }

    // Asks the system instead of using dir_.path(), because the two spellings can differ when the
    // temporary directory is reached through a symbolic link.
    fs::path cwd() const { return fs::current_path(); }

    test::TempDir dir_;
    fs::path old_cwd_;
};

// Joins message and cause as "message | cause", so one comparison covers both. A missing file also
// gives "loaded", since that is a success with an empty optional inside.
std::string failure(const Result<std::optional<WorkersLocalConfig>>& result) {
    if (result) return "loaded";
    const auto& cause = result.error().cause();
    return result.error().message() + " | " + (cause ? cause->text : "");
}

TEST_F(ProjectFile, PathIsExplicitOrWorkersJsonInTheWorkingDirectory) {
    EXPECT_EQ(*workers_config_path(std::nullopt), cwd() / "workers.json");
    EXPECT_TRUE(workers_config_path(std::nullopt)->is_absolute());
    // An explicit path comes back as given, still relative; only the default is made absolute.
    EXPECT_EQ(*workers_config_path(fs::path("app.json")), fs::path("app.json"));
}

TEST_F(ProjectFile, MissingFileIsNoProject) {
    auto loaded = WorkersLocalConfig::load(std::nullopt);
    ASSERT_TRUE(loaded) << failure(loaded);
    // The outer result says that loading didn't fail, the inner optional that there was no file.
    // Callers have to test both.
    EXPECT_FALSE(*loaded);
    // Looking for a project must not create one.
    EXPECT_TRUE(test::list_files(cwd()).empty());
}

TEST_F(ProjectFile, WrittenBytesAndRoundTrip) {
    struct Case {
        WorkersLocalConfig config;
        std::string bytes;
    };
    // workspaceId is written even when absent, as null, while the other absent fields are left
    // out. An empty string is a value of its own and is kept as "". The text ends without a
    // newline.
    const Case cases[] = {
        {{ConfigVersion::V1, Environment::Dev, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         "{\n  \"version\": \"1\",\n  \"environment\": \"dev\",\n  \"workspaceId\": null\n}"},
        {{ConfigVersion::V1, Environment::Local, "http://localhost:3000", "ws", "wk", "app"},
         "{\n  \"version\": \"1\",\n  \"environment\": \"local\",\n  \"baseURL\": \"http://localhost:3000\",\n"
         "  \"workspaceId\": \"ws\",\n  \"workerId\": \"wk\",\n  \"appId\": \"app\"\n}"},
        {{ConfigVersion::V1, Environment::Prod, std::nullopt, "", std::nullopt, "a"},
         "{\n  \"version\": \"1\",\n  \"environment\": \"prod\",\n  \"workspaceId\": \"\",\n  \"appId\": \"a\"\n}"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.config.save(std::nullopt));
        EXPECT_EQ(test::read_file(cwd() / "workers.json"), c.bytes);
        auto back = WorkersLocalConfig::load(std::nullopt);
        // Both levels are checked first because the double dereference below needs a loaded,
        // present config.
        ASSERT_TRUE(back && *back) << failure(back);
        EXPECT_EQ(**back, c.config);
    }
}

TEST_F(ProjectFile, ReadingRules) {
    // What a stored file loads as, shown by what saving it again writes.
    struct Case {
        const char* stored;
        const char* saved;
    };
    // spaceId is read as workspaceId, the version may also be an object with a null value, unknown
    // fields such as "name" are dropped, and null means absent. The array form goes by position:
    // version, environment, base URL, workspace, worker, app.
    const Case accepted[] = {
        {R"({"version":"1","environment":"dev","spaceId":"abc"})",
         "{\n  \"version\": \"1\",\n  \"environment\": \"dev\",\n  \"workspaceId\": \"abc\"\n}"},
        {R"({"version":{"1":null},"environment":"stg","name":"my-worker","workerId":null})",
         "{\n  \"version\": \"1\",\n  \"environment\": \"stg\",\n  \"workspaceId\": null\n}"},
        {R"(["1","prod",null,"ws",null,null])",
         "{\n  \"version\": \"1\",\n  \"environment\": \"prod\",\n  \"workspaceId\": \"ws\"\n}"},
        // The app ID may be left out of the array form.
        {R"(["1","dev",null,"w","k"])",
         "{\n  \"version\": \"1\",\n  \"environment\": \"dev\",\n  \"workspaceId\": \"w\",\n  \"workerId\": \"k\"\n}"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.stored);
        test::write_file("app.json", c.stored);
        auto loaded = WorkersLocalConfig::load(fs::path("app.json"));
        ASSERT_TRUE(loaded && *loaded) << failure(loaded);
        // Saving over the file just loaded replaces the stored form with the normal one, which the
        // next line reads back.
        ASSERT_TRUE((*loaded)->save(fs::path("app.json")));
        EXPECT_EQ(test::read_file("app.json"), c.saved);
    }

    // Columns count from 1 up to where the reader stopped: {"version":"2" is 14 characters long,
    // hence column 14. A repeated field is reported at its name, before its value is read, and
    // spaceId and workspaceId count as the same field.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"version":"2","environment":"dev"})", "unknown variant `2`, expected `1` at line 1 column 14"},
        {R"({"version":2,"environment":"dev"})", "expected value at line 1 column 12"},
        {R"({"version":1,"environment":"dev"})", "expected value at line 1 column 12"},
        {R"({"version":"1","environment":"Prod"})",
         "unknown variant `Prod`, expected one of `local`, `dev`, `stg`, `prod` at line 1 column 35"},
        {R"({"version":"1","environment":"dev","workerId":5})",
         "invalid type: integer `5`, expected a string at line 1 column 47"},
        {R"({"version":"1"})", "missing field `environment` at line 1 column 15"},
        {R"({"version":"1","environment":"production"})",
         "unknown variant `production`, expected one of `local`, `dev`, `stg`, `prod` at line 1 column 41"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"version":"1","environment":"dev","spaceId":"a","workspaceId":"b"})",
         "duplicate field `workspaceId` at line 1 column 62"},
        {R"({"version":"1","environment":"dev","spaceId":"a","spaceId":"b"})",
         "duplicate field `workspaceId` at line 1 column 58"},
        {R"(["1","dev"])", "invalid length 2, expected struct WorkersLocalConfig with 6 elements at line 1 column 11"},
    };
    for (const auto& [stored, cause] : refused) {
        SCOPED_TRACE(stored);
        test::write_file("app.json", stored);
        EXPECT_EQ(failure(WorkersLocalConfig::load(fs::path("app.json"))),
                  std::string("Failed to parse app.json | ") + cause);
        // A refused file must keep its bytes, so that the user can still repair it.
        EXPECT_EQ(test::read_file("app.json"), stored);
    }

    // Without an explicit path the message shows the absolute path.
    test::write_file("workers.json", "{");
    auto bad = WorkersLocalConfig::load(std::nullopt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), CliError::Kind::Json);
    EXPECT_EQ(bad.error().message(), "Failed to parse " + (cwd() / "workers.json").string());
}

TEST_F(ProjectFile, ReadAndWriteFailures) {
    // A directory in the file's place can't be read. That has to surface as an error and not pass
    // for a missing file, which would mean "no project".
    fs::create_directories("dir.json");
    auto unreadable = WorkersLocalConfig::load(fs::path("dir.json"));
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind(), CliError::Kind::Io);
    EXPECT_EQ(failure(unreadable), "Failed to read dir.json | Is a directory (os error 21)");

    WorkersLocalConfig config{ConfigVersion::V1, Environment::Dev, std::nullopt, "ws", std::nullopt, std::nullopt};
    auto no_dir = config.save(fs::path("missing/workers.json"));
    ASSERT_FALSE(no_dir);
    EXPECT_EQ(no_dir.error().kind(), CliError::Kind::Io);
    EXPECT_EQ(no_dir.error().message(), "Failed to write missing/workers.json");
    // Saving doesn't create missing parent directories, not even when it fails.
    EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(ProjectFile, SavingKeepsTheModeOfTheFileItReplaces) {
    WorkersLocalConfig config{ConfigVersion::V1, Environment::Dev, std::nullopt, "ws", std::nullopt, std::nullopt};
    // "{}" would not load, as the required fields are missing, yet saving over it succeeds.
    test::write_file("workers.json", "{}");
    // Setting the mode explicitly keeps the check independent of the umask. A writer that swaps in
    // a new file has to carry this mode over.
    fs::permissions("workers.json", fs::perms(0644));
    ASSERT_TRUE(config.save(std::nullopt));
    EXPECT_EQ(fs::status("workers.json").permissions(), fs::perms(0644));
}

}  // namespace
}  // namespace vlx
