// Archives built entry by entry, for tests of downloads and extraction (crafted paths and links
// included): gzip-compressed tar, and ZIP with the same entries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlx::test {

struct TarEntry {
    enum class Type { File, Directory, Symlink, Hardlink, Fifo };
    std::string path;
    std::string content{};
    Type type = Type::File;
    std::string link_target{};  // symbolic links: the target; hard links: an archive path
    unsigned perm = 0644;
    std::optional<long long> mtime{};  // seconds since 1970; none: the header's 0
};

TarEntry tar_dir(std::string path);
TarEntry tar_file(std::string path, std::string content);
TarEntry tar_symlink(std::string path, std::string target);
TarEntry tar_hardlink(std::string path, std::string target);

// The bytes of the gzip-compressed tar archive; throws std::runtime_error on failure.
std::string tar_gz_bytes(const std::vector<TarEntry>& entries);
// Writes the archive; throws std::runtime_error on failure.
void write_tar_gz(const std::filesystem::path& path, const std::vector<TarEntry>& entries);

// The bytes of a ZIP archive of the entries (hard links and FIFOs have no ZIP form): names as
// given, the UTF-8 flag on names that are not ASCII, modes and modification times recorded.
std::string zip_bytes(const std::vector<TarEntry>& entries);

}  // namespace vlx::test
