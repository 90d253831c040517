/*
 * Creates a unique temporary directory, offers file helpers that work on whole files, and builds a
 * test user's home on top of both. The directory lives exactly as long as the object that owns it.
 */
#include "support/temp_home.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vlx::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vlx-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so afterwards `pattern` holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Every file system call here reports through `ec`, since an exception leaving a destructor
    // would end the process.
    std::error_code ec;
    // A test may leave read-only directories behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The rights are added before the iterator descends into the directory. Links are passed
        // over, because changing permissions through one would alter its target.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::string_view content) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so the check after it also catches a late error such as a full
    // disk.
    f.close();
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    // For an empty file this only sets the failbit of `s`; the result is still an empty string.
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> list_files(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        // is_directory follows links, so a link to a directory needs the second test to be listed.
        if (it->is_directory() && !it->is_symlink()) continue;
        out.push_back(it->path().lexically_relative(dir).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TempHome::TempHome() {
    fs::create_directory(home());
    fs::create_directory(vellix_home());
}

std::map<std::string, std::string> TempHome::env() const {
    return {{"PATH", "/usr/bin:/bin"}, {"HOME", home().string()}, {"VELLIX_HOME", vellix_home().string()}};
}

void TempHome::write(const std::string& relative, std::string_view content) const {
    write_file(root() / relative, content);
}

std::string TempHome::read(const std::string& relative) const { return read_file(root() / relative); }

bool TempHome::exists(const std::string& relative) const {
    std::error_code ec;
    // Looks at the link itself, so a dangling link counts as existing.
    return fs::symlink_status(root() / relative, ec).type() != fs::file_type::not_found;
}

}  // namespace vlx::test
