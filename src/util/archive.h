// Reading gzip-compressed tar and ZIP archives entry by entry, and writing ZIP archives.
// Unpacking onto disk is util/archive_extract.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx {

// What a downloaded archive holds; named in progress and error messages.
enum class TemplateSource : std::uint8_t {
    Template,  // a project template
    Source,    // a worker's uploaded source
};
// "template" or "source".
std::string_view to_string(TemplateSource kind);

// The formats ArchiveReader reads.
enum class ArchiveFormat : std::uint8_t {
    Tar,  // tar, gzip-compressed (one member or more)
    Zip,  // ZIP, read by its central directory
};

// Reads the entries of an archive one after the other, streaming each entry's
// data; nothing is written anywhere. The gzip stream of a tar archive is read
// once: a thread of its own inflates it (into a few buffers of fixed size, so
// memory stays flat) while the caller takes the entries, and `finish_stream`
// reads it to its end.
class ArchiveReader {
public:
    enum class EntryType { File, Directory, Symlink, Hardlink, Other };
    struct Entry {
        // The path as stored (any bytes).
        std::string path;
        EntryType type = EntryType::Other;
        // A symbolic link's target, or the archive path a hard link names.
        std::optional<std::string> link_target;
        // The size the header declares, when it declares one.
        std::optional<std::uint64_t> size;
        // Permission bits.
        std::uint32_t perm = 0644;
        // Modification time in seconds since 1970, when the header records one.
        std::optional<std::int64_t> mtime;
    };

    // Opens the archive file; a failure is CliError::Io `failure_message` with the reason.
    // A tar archive's decompressed stream may hold at most `stream_cap` bytes: a read
    // past them fails, and `over_stream_cap` tells that this was why.
    static Result<ArchiveReader> open(const std::filesystem::path& archive, std::string failure_message,
                                      ArchiveFormat format = ArchiveFormat::Tar, std::uint64_t stream_cap = UINT64_MAX);
    ~ArchiveReader();
    ArchiveReader(ArchiveReader&&) noexcept;
    ArchiveReader& operator=(ArchiveReader&&) noexcept;

    // The next entry's header, or none after the last. A damaged header is
    // CliError::Io `failure_message` with the reason.
    Result<std::optional<Entry>> next(std::string_view failure_message);
    // The current entry's data, piece by piece; a sink error ends the read with it.
    // A damaged stream is CliError::Io `failure_message` with the reason.
    Status read_data(const std::function<Status(std::string_view)>& sink, std::string_view failure_message);

    // Whether a read failed because the decompressed stream went past the cap.
    bool over_stream_cap() const;
    // After the last entry of a tar archive: reads its gzip stream to the end, checking the
    // trailer (CRC-32 and length) of every member and that nothing but members follows.
    // Answers whether the stream stayed within the cap; a damaged stream is CliError::Io
    // `failure_message` with the reason. A ZIP archive answers true.
    Result<bool> finish_stream(std::string_view failure_message);

private:
    struct Impl;
    explicit ArchiveReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Writes a ZIP archive onto an open file, one file entry after the other:
// every entry DEFLATE-compressed at the default level, no directory entries,
// no owner, permissions 0644 and the earliest DOS time (1980-01-01 00:00), so
// the same files in the same order give the same bytes. Sizes beyond 4 GiB get
// ZIP64 fields.
//
//   VLX_TRY_ASSIGN(ZipWriter zip, ZipWriter::open(fd));
//   VLX_TRY(zip.begin_file("scripts/run.py", size));
//   VLX_TRY(zip.write(bytes));            // exactly `size` bytes in all
//   VLX_TRY(zip.finish());                // the central directory
//
// Every error's message is the ZIP library's own text; an error of the file
// underneath carries the system error as cause, and a library that cannot be
// loaded says so in its headline cause.
class ZipWriter {
public:
    // `fd` stays the caller's to close, after finish().
    static Result<ZipWriter> open(int fd);
    ~ZipWriter();
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;

    // Starts the next entry, named `name` (UTF-8, "/" between components).
    Status begin_file(std::string_view name, std::uint64_t size);
    Status write(std::string_view data);
    // Ends the last entry and writes the central directory.
    Status finish();

private:
    struct Impl;
    explicit ZipWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vlx
