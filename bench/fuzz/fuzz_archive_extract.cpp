// libFuzzer target over the archive extractor, under every set of rules it is used with: a
// worker's source, a template (with and without a subdirectory), the as-code template, a skill's
// files (ZIP) and a release. The first byte picks the rules, whether the rest is compressed by
// the harness or taken as it stands, and whether the destination exists (holding a file and a
// link to a directory beside it). Nothing may be written outside the destination, no link may
// be created, and a refused archive leaves the destination exactly as it was.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "util/archive_extract.h"

namespace fs = std::filesystem;

namespace {

std::string gzip(const std::uint8_t* data, std::size_t size) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::string out(deflateBound(&z, size) + 64, '\0');
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Every item below `dir` with its type and size; links are not followed.
std::string tree(const fs::path& dir) {
    std::string out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) std::abort();
        out += it->path().string() + " " + std::to_string(st.st_mode) + " " +
               std::to_string(S_ISREG(st.st_mode) ? st.st_size : 0) + "\n";
    }
    return out;
}

vlx::ExtractRules rules_for(std::uint8_t mode) {
    vlx::ExtractRules rules;
    switch ((mode >> 2) % 6) {
        case 0: rules = vlx::ExtractRules::source(); break;
        case 1: rules = vlx::ExtractRules::project_template(std::nullopt); break;
        case 2: rules = vlx::ExtractRules::project_template("a"); break;
        case 3: rules = vlx::ExtractRules::as_code_template(); break;
        case 4: rules = vlx::ExtractRules::skill_files([](std::string_view) {}); break;
        default: rules = vlx::ExtractRules::release(); break;
    }
    rules.max_bytes = 1 << 20;
    rules.max_entries = 200;
    rules.stream_cap = 4 << 20;
    return rules;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const struct Scratch {
        fs::path path;
        Scratch() {
            std::string pattern = (fs::temp_directory_path() / "vlx-fuzz-extract-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) std::abort();
            path = pattern;
            ::setenv("TMPDIR", path.c_str(), 1);
        }
        ~Scratch() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } scratch;
    const std::uint8_t mode = data[0];
    const std::string bytes =
        (mode & 1) != 0 ? std::string(reinterpret_cast<const char*>(data + 1), size - 1) : gzip(data + 1, size - 1);
    const fs::path archive = scratch.path / "archive";
    const fs::path box = scratch.path / "box";
    const fs::path outside = box / "outside";
    const fs::path dest = box / "project";
    std::error_code ec;
    fs::remove_all(box, ec);
    fs::create_directories(outside);
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if ((mode & 2) != 0) {
        fs::create_directories(dest);
        std::ofstream(dest / "package.json") << "mine";
        fs::create_directory_symlink(outside, dest / "linked");
    }
    const std::string before = tree(box);

    vlx::ExtractRules rules = rules_for(mode);
    auto extracted = vlx::extract_archive(archive, dest, rules);

    if (!extracted && tree(box) != before) std::abort();
    if (!fs::is_empty(outside)) std::abort();
    for (const auto& entry : fs::directory_iterator(box)) {
        if (entry.path() != dest && entry.path() != outside) std::abort();
    }
    for (auto it = fs::recursive_directory_iterator(dest, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path() == dest / "linked") continue;  // the planted one
        auto status = it->symlink_status();
        if (!fs::is_regular_file(status) && !fs::is_directory(status)) std::abort();
    }
    return 0;
}
