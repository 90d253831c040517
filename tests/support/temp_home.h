// Temporary directories for tests, removed afterwards.
//
//   vlx::test::TempHome home;                 // fresh HOME and VELLIX_HOME for one test
//   home.write("vellix/config.json", "{}");   // paths are relative to home.root()
//   auto r = vlx::test::run_vlx({"..."}, home.env());
//   EXPECT_EQ(home.files(), (std::vector<std::string>{"vellix/config.json"}));
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vlx::test {

// A fresh empty directory under the system temporary directory, removed with all its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes `content` to `path` (creating parent directories), replacing any file there; throws
// std::runtime_error on failure.
void write_file(const std::filesystem::path& path, std::string_view content);
// Reads a whole file; throws std::runtime_error when it cannot.
std::string read_file(const std::filesystem::path& path);
// Every entry below `dir` that is not a directory (files, links, others), as sorted relative
// paths with '/' separators. Empty directories are not listed.
std::vector<std::string> list_files(const std::filesystem::path& dir);

// A user's home for one end-to-end test. Layout below root():
//   home/     HOME (empty at first)
//   vellix/   VELLIX_HOME (empty at first)
class TempHome {
public:
    TempHome();
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path home() const { return root() / "home"; }
    std::filesystem::path vellix_home() const { return root() / "vellix"; }

    // PATH=/usr/bin:/bin, HOME and VELLIX_HOME: the base environment of a run.
    std::map<std::string, std::string> env() const;

    // Files relative to root().
    void write(const std::string& relative, std::string_view content) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    std::vector<std::string> files() const { return list_files(root()); }

private:
    TempDir dir_;
};

}  // namespace vlx::test
