// libFuzzer target over template archives: the input is taken as a tar
// archive (gzip-compressed or not), listed and extracted into a fresh
// directory with small limits. Nothing may be written outside that directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "project/template_archive.h"

namespace fs = std::filesystem;

namespace {

// Every entry below `dir`, links not followed.
std::size_t count_entries(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The scratch directory, removed when the fuzzer exits.
    static const struct Scratch {
        fs::path path;
        Scratch() {
            std::string pattern = (fs::temp_directory_path() / "vlx-fuzz-template-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) std::abort();
            path = pattern;
        }
        ~Scratch() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } scratch;
    const fs::path& root = scratch.path;
    fs::path archive = root / "in.tar";
    fs::path dest = root / "box" / "project";
    fs::path outside = root / "box";
    std::error_code ec;
    fs::remove_all(outside, ec);
    fs::create_directories(dest);
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)vlx::template_archive_top_level_names(archive);
    vlx::TemplateLimits limits{200, 1 << 20};
    (void)vlx::extract_vac_template(archive, dest, limits);
    // The project directory is the only entry beside it, and no link was made.
    if (count_entries(outside) != count_entries(dest) + 1) std::abort();
    for (auto it = fs::recursive_directory_iterator(dest, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_symlink()) std::abort();
    }
    return 0;
}
