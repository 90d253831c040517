// libFuzzer target over downloaded archives: the sanitizer (as a source and as
// a template archive with a subdirectory) and the extraction that follows it,
// into a fresh directory with small limits. The first byte picks the mode;
// the rest is a tar stream that the harness compresses, or (odd first byte)
// the raw gzip stream itself. Nothing may be written outside the destination
// and no link may be created.
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "project/archive_intake.h"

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

std::size_t count_entries(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_symlink()) std::abort();
        ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const struct Scratch {
        fs::path path;
        Scratch() {
            std::string pattern = (fs::temp_directory_path() / "vlx-fuzz-intake-XXXXXX").string();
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
    std::string bytes = (mode & 1) != 0 ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                        : gzip(data + 1, size - 1);
    fs::path box = scratch.path / "box";
    fs::path dest = box / "project";
    std::error_code ec;
    fs::remove_all(box, ec);
    fs::create_directories(dest);

    auto file = vlx::TempFile::create("in-", ".tar.gz");
    if (!file || file->write_all(bytes) != 0) std::abort();
    auto sanitized = (mode & 2) != 0
                         ? vlx::sanitize_template_archive(std::move(*file), (mode & 4) != 0 ? "a" : std::optional<std::string>(),
                                                          1 << 20, 200, vlx::ArchiveKind::Template)
                         : vlx::sanitize_downloaded_archive(std::move(*file), 1 << 20, 200, vlx::ArchiveKind::Source);
    if (sanitized) (void)vlx::extract_sanitized_archive(*sanitized, dest);
    // The project directory is the only entry beside it.
    if (count_entries(box) != count_entries(dest) + 1) std::abort();
    return 0;
}
