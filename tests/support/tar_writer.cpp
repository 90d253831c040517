/*
 * Builds archives in memory with libarchive. Each format has a function that sets up a new writer
 * and hands it to one shared loop, which opens it, writes a header and perhaps data for each
 * entry, then closes and frees it. The compressed bytes reach the result string through a
 * callback.
 */
#include "support/tar_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

#include "support/temp_home.h"

namespace vlx::test {

TarEntry tar_dir(std::string path) { return {std::move(path), "", TarEntry::Type::Directory, "", 0755}; }
// The members left out keep their defaults: a regular file, mode 0644, no modification time.
TarEntry tar_file(std::string path, std::string content) { return {std::move(path), std::move(content)}; }
TarEntry tar_symlink(std::string path, std::string target) {
    return {std::move(path), "", TarEntry::Type::Symlink, std::move(target), 0777};
}
TarEntry tar_hardlink(std::string path, std::string target) {
    return {std::move(path), "", TarEntry::Type::Hardlink, std::move(target)};
}

namespace {

// Writes the entries with a writer whose format is set, into a string. Names are taken as raw
// bytes, or as UTF-8 text for a format that records their encoding.
std::string write_entries(struct archive* a, const std::vector<TarEntry>& entries, bool utf8_names) {
    std::string out;
    // libarchive passes each block of output here; returning the full size tells it that the whole
    // block was taken.
    auto append = [](struct archive*, void* user, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
    };
    // No padding of the last block to a multiple of 10 KiB: the archive ends where its data ends.
    archive_write_set_bytes_in_last_block(a, 1);
    // The format has to be set before this call. The writer belongs to this function from here on,
    // so the failing path frees it too.
    if (archive_write_open(a, &out, nullptr, append, nullptr) != ARCHIVE_OK) {
        archive_write_free(a);
        throw std::runtime_error("cannot start an archive");
    }
    for (const TarEntry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        if (utf8_names) {
            archive_entry_set_pathname_utf8(entry, e.path.c_str());
        } else {
            archive_entry_set_pathname(entry, e.path.c_str());
        }
        archive_entry_set_perm(entry, e.perm);
        if (e.mtime) archive_entry_set_mtime(entry, static_cast<time_t>(*e.mtime), 0);
        switch (e.type) {
            case TarEntry::Type::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The header goes out before the data, so it needs the exact byte count: "abc"
                // gives 3.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case TarEntry::Type::Directory: archive_entry_set_filetype(entry, AE_IFDIR); break;
            case TarEntry::Type::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.link_target.c_str());
                break;
            case TarEntry::Type::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
            case TarEntry::Type::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.link_target.c_str());
                // A hard link refers to data stored under another path, so its size is 0 and its
                // `content` is not written.
                archive_entry_set_size(entry, 0);
                break;
        }
        archive_write_header(a, entry);
        if (e.type == TarEntry::Type::File && !e.content.empty())
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing pushes the end of the archive and whatever is still buffered through the callback,
    // so `out` is complete only after it.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace

std::string tar_gz_bytes(const std::vector<TarEntry>& entries) {
    struct archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    return write_entries(a, entries, false);
}

void write_tar_gz(const std::filesystem::path& path, const std::vector<TarEntry>& entries) {
    write_file(path, tar_gz_bytes(entries));
}

std::string zip_bytes(const std::vector<TarEntry>& entries) {
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Goes together with the `true` below: names are handed over as UTF-8 and recorded as UTF-8,
    // so none has to pass through the locale's character set.
    archive_write_set_options(a, "zip:hdrcharset=UTF-8");
    return write_entries(a, entries, true);
}

}  // namespace vlx::test
