// Writing gzip-compressed tar archives whose bytes do not depend on the machine
// or the moment: a GNU tar stream (long names in "././@LongLink" records, owners
// 0 with empty names) compressed with DEFLATE into a plain gzip member (no file
// name, modification time 0, operating-system byte 255).
//
//     TarGzWriter tar(fd);                       // fd: any descriptor open for writing
//     VLX_TRY(tar.add_directory("lib", 0755, mtime));
//     VLX_TRY(tar.add_file("lib/a.js", "/project/lib/a.js", 0644));
//     VLX_TRY(tar.add_symlink("node_modules/x", "../.pnpm/x"));
//     VLX_TRY(tar.finish());
//
// File content is streamed from disk through fixed buffers: the archive is
// never held whole, whatever its size. Compression runs on a thread of its own
// while the next buffer fills; it has ended when `finish` returns or the
// writer is destroyed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "error.h"

namespace vlx {

class TarGzWriter {
public:
    // Writes to `fd` (not owned) at DEFLATE `level` (0 to 9).
    explicit TarGzWriter(int fd, int level = 6);
    ~TarGzWriter();
    TarGzWriter(const TarGzWriter&) = delete;
    TarGzWriter& operator=(const TarGzWriter&) = delete;

    // A regular file record named `name` with the content of the regular file
    // at `source` (links followed), its size and last-write time; `mode` gives
    // the permission bits. A source that is not a regular file, cannot be read,
    // or changes size while it is read is refused.
    Status add_file(std::string_view name, const std::filesystem::path& source, std::uint32_t mode);
    // A regular file record with content held by the caller.
    Status add_bytes(std::string_view name, std::string_view content, std::uint32_t mode, std::int64_t mtime);
    // A directory record (size 0).
    Status add_directory(std::string_view name, std::uint32_t mode, std::int64_t mtime);
    // A symbolic-link record (mode 0777, size 0) pointing at `target` as given.
    Status add_symlink(std::string_view name, std::string_view target);

    // Writes the two zero blocks that end the tar stream, then the gzip
    // trailer, and flushes everything to the descriptor. Failures name the
    // step: "Failed to finish tar archive" or "Failed to finish gzip compression".
    Status finish();

    // Bytes of the uncompressed tar stream so far.
    std::uint64_t tar_bytes() const;

    // Failures of the add_* calls are CliError::Io with the reason as message
    // and the system error, if any, as cause; callers put their own context
    // around them (see `cause`).
    static CausePtr cause(const CliError& error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The permission bits recorded for a file of the source tree: 644 for a file
// (444 when nobody may write it), 755 for a directory (555 when read-only).
std::uint32_t archive_mode_for(bool is_directory, std::uint32_t st_mode);

}  // namespace vlx
