// A fresh temporary directory per test, used as VELLIX_HOME; removed afterwards.
#pragma once

#include <filesystem>

namespace vlx::test {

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

}  // namespace vlx::test
