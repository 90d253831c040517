#include "util/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <system_error>
#include <string>
#include <string_view>

namespace vlx {

namespace {

CliError extract_error(std::string reason) {
    return CliError::io("Failed to extract archive", make_cause(std::move(reason)));
}

std::string archive_reason(struct archive* a, std::string_view fallback) {
    const char* text = archive_error_string(a);
    return text ? std::string(text) : std::string(fallback);
}

// A relative path without empty, "." or ".." components after dropping a
// leading "./" and trailing "/".
bool is_safe_relative(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    while (!name.empty()) {
        auto slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        if (part == "..") return false;
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return true;
}

}  // namespace

Status extract_archive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                       const ExtractLimits& limits) {
    std::unique_ptr<struct archive, int (*)(struct archive*)> reader(archive_read_new(), archive_read_free);
    std::unique_ptr<struct archive, int (*)(struct archive*)> writer(archive_write_disk_new(), archive_write_free);
    if (!reader || !writer) return extract_error("out of memory");
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    archive_read_support_format_zip(reader.get());
    // Entry names are checked here and then put below the destination, which
    // makes them absolute: libarchive checks the rest (no "..", no writing
    // through symbolic links).
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::canonical(destination, ec);
    if (ec) return extract_error("cannot open the destination: " + ec.message());
    if (archive_read_open_filename(reader.get(), archive.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return extract_error(archive_reason(reader.get(), "cannot open the archive"));
    }

    std::uint64_t entries = 0;
    std::uint64_t total = 0;
    while (true) {
        struct archive_entry* entry = nullptr;
        int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return extract_error(archive_reason(reader.get(), "unreadable archive entry"));
        if (++entries > limits.max_entries) return extract_error("too many entries in the archive");

        const char* raw_name = archive_entry_pathname(entry);
        std::string name = raw_name ? raw_name : "";
        while (name.starts_with("./")) name.erase(0, 2);
        while (name.size() > 1 && name.ends_with('/')) name.pop_back();
        if (name.empty() || name == ".") continue;
        if (!is_safe_relative(name)) return extract_error("unsafe path in the archive: " + name);

        auto type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR) continue;
        if (type == AE_IFREG && archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 &&
            static_cast<std::uint64_t>(archive_entry_size(entry)) > limits.max_total_bytes - total) {
            return extract_error("the archive is too large");
        }

        std::string target = (root / name).string();
        archive_entry_set_pathname(entry, target.c_str());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        archive_entry_set_hardlink(entry, nullptr);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            return extract_error(archive_reason(writer.get(), "cannot write " + name));
        }
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            while ((r = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                if (size > limits.max_total_bytes - total) return extract_error("the archive is too large");
                total += size;
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
                    return extract_error(archive_reason(writer.get(), "cannot write " + name));
                }
            }
            if (r != ARCHIVE_EOF) return extract_error(archive_reason(reader.get(), "cannot read " + name));
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            return extract_error(archive_reason(writer.get(), "cannot write " + name));
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        return extract_error(archive_reason(writer.get(), "cannot finish writing"));
    }
    return {};
}

}  // namespace vlx
