// Gzip-compressed tar archives built entry by entry, for tests of template
// downloads and extraction (crafted paths and links included).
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

// Writes the archive; throws std::runtime_error on failure.
void write_tar_gz(const std::filesystem::path& path, const std::vector<TarEntry>& entries);

}  // namespace vlx::test
