#include "support/temp_home.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace vlx::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlx-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace vlx::test
