// libFuzzer target over skill file archives: the input is taken as a ZIP archive and unpacked
// into a fresh directory with small limits. Nothing may be written outside that directory, and
// only files and directories are ever created.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands/skills/skill_archive.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const struct Scratch {
        fs::path path;
        Scratch() {
            std::string pattern = (fs::temp_directory_path() / "vlx-fuzz-skill-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) std::abort();
            path = pattern;
        }
        ~Scratch() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } scratch;
    const fs::path& root = scratch.path;
    const fs::path archive = root / "skill-files.zip";
    const fs::path box = root / "box";
    const fs::path dest = box / "skill";
    std::error_code ec;
    fs::remove_all(box, ec);
    fs::create_directories(dest);
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)vlx::extract_skill_archive(archive, dest, {.max_entries = 64, .max_total_bytes = 1 << 20});

    // Only the destination may have changed, and it holds no links.
    for (const auto& entry : fs::directory_iterator(box)) {
        if (entry.path() != dest) std::abort();
    }
    for (auto it = fs::recursive_directory_iterator(dest, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        auto status = it->symlink_status();
        if (!fs::is_regular_file(status) && !fs::is_directory(status)) std::abort();
    }
    return 0;
}
