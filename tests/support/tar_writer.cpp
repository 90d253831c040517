#include "support/tar_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace vlx::test {

TarEntry tar_dir(std::string path) { return {std::move(path), "", TarEntry::Type::Directory, "", 0755}; }
TarEntry tar_file(std::string path, std::string content) { return {std::move(path), std::move(content)}; }
TarEntry tar_symlink(std::string path, std::string target) {
    return {std::move(path), "", TarEntry::Type::Symlink, std::move(target), 0777};
}
TarEntry tar_hardlink(std::string path, std::string target) {
    return {std::move(path), "", TarEntry::Type::Hardlink, std::move(target)};
}

void write_tar_gz(const std::filesystem::path& path, const std::vector<TarEntry>& entries) {
    struct archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
        archive_write_free(a);
        throw std::runtime_error("cannot write " + path.string());
    }
    for (const TarEntry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, e.perm);
        if (e.mtime) archive_entry_set_mtime(entry, static_cast<time_t>(*e.mtime), 0);
        switch (e.type) {
            case TarEntry::Type::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case TarEntry::Type::Directory:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case TarEntry::Type::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.link_target.c_str());
                break;
            case TarEntry::Type::Fifo:
                archive_entry_set_filetype(entry, AE_IFIFO);
                break;
            case TarEntry::Type::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.link_target.c_str());
                archive_entry_set_size(entry, 0);
                break;
        }
        archive_write_header(a, entry);
        if (e.type == TarEntry::Type::File && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

}  // namespace vlx::test
