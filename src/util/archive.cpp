#include "util/archive.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "util/archive_library.h"
#include "util/fd_io.h"
#include "util/unique_fd.h"

namespace vlx {

std::string_view to_string(TemplateSource kind) { return kind == TemplateSource::Template ? "template" : "source"; }

namespace {

// Names in archives are UTF-8 (or raw bytes), whatever the locale the program runs in: while
// the archive library works, this thread's character type is UTF-8, so that names are neither
// converted nor refused as unconvertible in the C locale.
class Utf8Names {
public:
    Utf8Names() {
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(utf8);
    }
    ~Utf8Names() {
        if (previous_ != static_cast<locale_t>(nullptr)) ::uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

std::string archive_reason(struct archive* a, std::string_view fallback) {
    const char* text = libarchive().error_string(a);
    return text ? std::string(text) : std::string(fallback);
}

}  // namespace

Result<bool> check_gzip_stream(const std::filesystem::path& archive, std::uint64_t max_bytes,
                               std::string_view failure_message) {
    auto fail = [&](std::string reason) {
        return CliError::io(std::string(failure_message), make_cause(std::move(reason)));
    };
    UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return CliError::io(std::string(failure_message), last_os_error_cause());
    z_stream z{};
    // 16 + MAX_WBITS: a gzip wrapper, whose trailer inflate checks.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return fail("cannot start the gzip decoder");
    std::unique_ptr<z_stream, void (*)(z_stream*)> z_guard(&z, [](z_stream* s) { inflateEnd(s); });
    static constexpr std::size_t kChunk = 32 * 1024;
    std::unique_ptr<unsigned char[]> in(new unsigned char[kChunk]);
    std::unique_ptr<unsigned char[]> out(new unsigned char[kChunk]);
    std::uint64_t total = 0;
    bool in_member = false;  // a member has begun and not yet reached its trailer
    bool any_member = false;
    bool at_eof = false;
    while (true) {
        if (z.avail_in == 0 && !at_eof) {
            ssize_t n = read_fd_some(fd.get(), in.get(), kChunk);
            if (n < 0) {
                return CliError::io(std::string(failure_message), last_os_error_cause());
            }
            if (n == 0) {
                at_eof = true;
            } else {
                z.next_in = in.get();
                z.avail_in = static_cast<uInt>(n);
            }
        }
        if (z.avail_in == 0 && at_eof) {
            if (in_member) return fail("the gzip stream ends before its trailer");
            if (!any_member) return fail("not a gzip stream");
            return true;
        }
        in_member = true;
        z.next_out = out.get();
        z.avail_out = static_cast<uInt>(kChunk);
        int r = inflate(&z, Z_NO_FLUSH);
        total += kChunk - z.avail_out;
        if (total > max_bytes) return false;
        if (r == Z_STREAM_END) {
            in_member = false;
            any_member = true;
            if (inflateReset(&z) != Z_OK) return fail("cannot restart the gzip decoder");
            continue;
        }
        if (r == Z_BUF_ERROR && z.avail_in == 0) continue;  // needs more input
        if (r != Z_OK)
            return fail(z.msg != nullptr ? std::string("gzip: ") + z.msg : std::string("damaged gzip stream"));
    }
}

struct ArchiveReader::Impl {
    explicit Impl(const ArchiveLibrary& library) : la(library), reader(la.read_new(), la.read_free) {}
    const ArchiveLibrary& la;
    std::unique_ptr<struct archive, int (*)(struct archive*)> reader;
};

ArchiveReader::ArchiveReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ArchiveReader::~ArchiveReader() = default;
ArchiveReader::ArchiveReader(ArchiveReader&&) noexcept = default;
ArchiveReader& ArchiveReader::operator=(ArchiveReader&&) noexcept = default;

Result<ArchiveReader> ArchiveReader::open(const std::filesystem::path& archive, std::string failure_message,
                                          ArchiveFormat format) {
    Utf8Names utf8_names;
    const ArchiveLibrary& la = libarchive();
    if (!la.loaded) return CliError::io(std::move(failure_message), make_cause(la.error));
    auto impl = std::make_unique<Impl>(la);
    struct archive* a = impl->reader.get();
    if (a == nullptr) return CliError::io(std::move(failure_message), make_cause("out of memory"));
    if (format == ArchiveFormat::Zip) {
        // The central directory decides which entries there are, as every ZIP tool reads it.
        la.read_support_format_zip_seekable(a);
    } else {
        // gzip alone: the other filters may hand the data to outside programs.
        la.read_support_filter_gzip(a);
        la.read_support_format_tar(a);
        la.read_support_format_gnutar(a);
    }
    if (la.read_open_filename(a, archive.c_str(), 32 * 1024) != ARCHIVE_OK) {
        return CliError::io(std::move(failure_message), make_cause(archive_reason(a, "cannot open the archive")));
    }
    return ArchiveReader(std::move(impl));
}

Result<std::optional<ArchiveReader::Entry>> ArchiveReader::next(std::string_view failure_message) {
    Utf8Names utf8_names;
    const ArchiveLibrary& la = impl_->la;
    struct archive* a = impl_->reader.get();
    struct archive_entry* raw = nullptr;
    int r = la.read_next_header(a, &raw);
    if (r == ARCHIVE_EOF) return std::optional<Entry>();
    if (r < ARCHIVE_WARN) {
        return CliError::io(std::string(failure_message), make_cause(archive_reason(a, "unreadable archive entry")));
    }
    Entry entry;
    const char* path = la.entry_pathname(raw);
    if (path == nullptr) path = la.entry_pathname_utf8(raw);
    entry.path = path ? path : "";
    entry.perm = static_cast<std::uint32_t>(la.entry_perm(raw)) & 07777;
    if (la.entry_mtime_is_set(raw)) entry.mtime = static_cast<std::int64_t>(la.entry_mtime(raw));
    if (la.entry_size_is_set(raw) && la.entry_size(raw) >= 0) {
        entry.size = static_cast<std::uint64_t>(la.entry_size(raw));
    }
    if (const char* hard = la.entry_hardlink(raw)) {
        entry.type = EntryType::Hardlink;
        entry.link_target = hard;
        return std::optional<Entry>(std::move(entry));
    }
    switch (la.entry_filetype(raw)) {
        case AE_IFREG: entry.type = EntryType::File; break;
        case AE_IFDIR: entry.type = EntryType::Directory; break;
        case AE_IFLNK: {
            entry.type = EntryType::Symlink;
            if (const char* target = la.entry_symlink(raw)) entry.link_target = target;
            break;
        }
        default: entry.type = EntryType::Other; break;
    }
    return std::optional<Entry>(std::move(entry));
}

Status ArchiveReader::read_data(const std::function<Status(std::string_view)>& sink, std::string_view failure_message) {
    Utf8Names utf8_names;
    const ArchiveLibrary& la = impl_->la;
    struct archive* a = impl_->reader.get();
    char buffer[32 * 1024];
    while (true) {
        la_ssize_t n = la.read_data(a, buffer, sizeof buffer);
        if (n == 0) return {};
        if (n < 0) {
            if (n == ARCHIVE_WARN) continue;
            return CliError::io(std::string(failure_message), make_cause(archive_reason(a, "unreadable entry data")));
        }
        VLX_TRY(sink(std::string_view(buffer, static_cast<std::size_t>(n))));
    }
}

// ---------------------------------------------------------------------------
// ZIP writing

struct ZipWriter::Impl {
    explicit Impl(const ArchiveLibrary& library) : la(library), writer(la.write_new(), la.write_free) {}
    const ArchiveLibrary& la;
    std::unique_ptr<struct archive, int (*)(struct archive*)> writer;
    bool in_entry = false;
    bool finished = false;

    CliError failure(std::string_view fallback) const {
        struct archive* a = writer.get();
        std::string text = archive_reason(a, fallback);
        int err = la.error_number(a);
        return err > 0 ? CliError::io(std::move(text), os_error_cause(err)) : CliError::plain_message(std::move(text));
    }
};

ZipWriter::ZipWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipWriter::~ZipWriter() = default;
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;

Result<ZipWriter> ZipWriter::open(int fd) {
    Utf8Names utf8_names;
    const ArchiveLibrary& la = libarchive();
    if (!la.loaded) return CliError::plain_message(la.error);
    auto impl = std::make_unique<Impl>(la);
    struct archive* a = impl->writer.get();
    if (a == nullptr) return CliError::plain_message("out of memory");
    if (la.write_set_format_zip(a) != ARCHIVE_OK || la.write_zip_set_compression_deflate(a) != ARCHIVE_OK ||
        la.write_open_fd(a, fd) != ARCHIVE_OK) {
        return impl->failure("cannot start the ZIP archive");
    }
    return ZipWriter(std::move(impl));
}

Status ZipWriter::begin_file(std::string_view name, std::uint64_t size) {
    Utf8Names utf8_names;
    const ArchiveLibrary& la = impl_->la;
    struct archive* a = impl_->writer.get();
    if (impl_->in_entry && la.write_finish_entry(a) < ARCHIVE_WARN) return impl_->failure("cannot finish the entry");
    impl_->in_entry = false;
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return CliError::plain_message("invalid entry name");
    }
    std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(la.entry_new(), la.entry_free);
    if (!entry) return CliError::plain_message("out of memory");
    const std::string path(name);
    la.entry_set_pathname(entry.get(), path.c_str());
    la.entry_set_filetype(entry.get(), AE_IFREG);
    la.entry_set_perm(entry.get(), 0644);
    la.entry_set_size(entry.get(), static_cast<la_int64_t>(size));
    // Without a time the entry gets the earliest DOS time and no time of its own in the extra
    // fields, whatever the time zone.
    la.entry_unset_mtime(entry.get());
    if (la.write_header(a, entry.get()) < ARCHIVE_WARN) return impl_->failure("cannot start the entry");
    impl_->in_entry = true;
    return {};
}

Status ZipWriter::write(std::string_view data) {
    Utf8Names utf8_names;
    const ArchiveLibrary& la = impl_->la;
    struct archive* a = impl_->writer.get();
    while (!data.empty()) {
        la_ssize_t n = la.write_data(a, data.data(), data.size());
        if (n <= 0) return impl_->failure("cannot write the entry");
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Status ZipWriter::finish() {
    Utf8Names utf8_names;
    const ArchiveLibrary& la = impl_->la;
    struct archive* a = impl_->writer.get();
    if (impl_->in_entry && la.write_finish_entry(a) < ARCHIVE_WARN) return impl_->failure("cannot finish the entry");
    impl_->in_entry = false;
    if (la.write_close(a) != ARCHIVE_OK) return impl_->failure("cannot finish the archive");
    impl_->finished = true;
    return {};
}

}  // namespace vlx
