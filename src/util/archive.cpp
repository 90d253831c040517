#include "util/archive.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "util/archive_library.h"
#include "util/fd_io.h"
#include "util/shared_library.h"
#include "util/signal_cleanup.h"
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

// The gzip stream of a tar archive, inflated on a thread of its own a few buffers ahead of the
// reader: reading the file and inflating overlap with what the reader does with the entries
// (writing them out), and memory stays at the buffers whatever the archive's size. Without a
// thread (none could be started) the reader inflates each buffer as it asks for it.
class GzipAhead {
public:
    GzipAhead(UniqueFd file, std::uint64_t cap) : file_(std::move(file)), cap_(cap) {
        (void)::posix_fadvise(file_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        for (Slot& slot : slots_) slot.data = std::make_unique<unsigned char[]>(kSlotSize);
        input_ = std::make_unique<unsigned char[]>(kInputSize);
        // 16 + MAX_WBITS: a gzip wrapper, whose trailer inflate checks.
        if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) {
            end_ = End::Damaged;
            reason_ = "cannot start the gzip decoder";
            return;
        }
        z_ready_ = true;
        // The thread starts with the signals that end the program blocked, as the main thread
        // holds them now, and keeps them blocked: they are the main thread's.
        SignalHold signals;
        try {
            thread_ = std::thread([this] {
                SignalHold held;
                while (fill_one()) {
                }
            });
        } catch (const std::system_error&) {
            // No thread: next() inflates.
        }
    }
    ~GzipAhead() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (z_ready_) inflateEnd(&z_);
    }
    GzipAhead(const GzipAhead&) = delete;
    GzipAhead& operator=(const GzipAhead&) = delete;

    // The next piece of the decompressed stream, valid until the next call; empty at its end,
    // whether complete or not (see `failure`).
    std::string_view next() {
        std::unique_lock lock(mutex_);
        release();
        if (!thread_.joinable()) {
            lock.unlock();
            while (produced() == consumed_ && fill_one()) {
            }
            lock.lock();
        }
        changed_.wait(lock, [this] { return produced_ > consumed_ || end_ != End::Running; });
        if (produced_ == consumed_) return {};
        holding_ = true;
        const Slot& slot = slots_[consumed_ % kSlots];
        return {reinterpret_cast<const char*>(slot.data.get()), slot.size};
    }

    // Reads the stream to its end, its pieces unused.
    void drain() {
        while (!next().empty()) {
        }
    }

    // Once next() gave nothing: none when the stream was complete, else why it is not.
    std::optional<std::string> failure() const {
        std::lock_guard lock(mutex_);
        if (end_ == End::Complete) return std::nullopt;
        return reason_;
    }
    bool over_cap() const {
        std::lock_guard lock(mutex_);
        return end_ == End::OverCap;
    }

private:
    static constexpr std::size_t kSlots = 4;
    static constexpr std::size_t kSlotSize = 256 * 1024;
    static constexpr std::size_t kInputSize = 256 * 1024;

    enum class End : std::uint8_t { Running, Complete, Damaged, OverCap };
    struct Slot {
        std::unique_ptr<unsigned char[]> data;
        std::size_t size = 0;
    };

    std::size_t produced() {
        std::lock_guard lock(mutex_);
        return produced_;
    }

    // The slot the reader held goes back; the caller holds the lock.
    void release() {
        if (!holding_) return;
        holding_ = false;
        ++consumed_;
        changed_.notify_all();
    }

    // Inflates into the next free slot and hands it over; false once the stream has ended (or
    // the reader went away).
    bool fill_one() {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || produced_ - consumed_ < kSlots; });
            if (stop_ || end_ != End::Running) return false;
        }
        Slot& slot = slots_[produced_ % kSlots];  // the reader holds none that is not handed over yet
        End end = End::Running;
        std::string reason;
        std::size_t size = inflate_into(slot.data.get(), kSlotSize, end, reason);
        std::lock_guard lock(mutex_);
        slot.size = size;
        if (size > 0) ++produced_;
        if (end != End::Running) {
            end_ = end;
            reason_ = std::move(reason);
        }
        changed_.notify_all();
        return end == End::Running && !stop_;
    }

    // Fills `out` with up to `room` decompressed bytes; sets `end` when the stream ends.
    std::size_t inflate_into(unsigned char* out, std::size_t room, End& end, std::string& reason) {
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(room);
        while (z_.avail_out > 0) {
            if (z_.avail_in == 0 && !at_eof_) {
                ssize_t n = read_fd_some(file_.get(), input_.get(), kInputSize);
                if (n < 0) {
                    end = End::Damaged;
                    reason = std::error_code(errno, std::generic_category()).message();
                    break;
                }
                if (n == 0) {
                    at_eof_ = true;
                } else {
                    z_.next_in = input_.get();
                    z_.avail_in = static_cast<uInt>(n);
                }
            }
            if (z_.avail_in == 0 && at_eof_) {
                if (in_member_) {
                    end = End::Damaged;
                    reason = "the gzip stream ends before its trailer";
                } else if (!any_member_) {
                    end = End::Damaged;
                    reason = "not a gzip stream";
                } else {
                    end = End::Complete;
                }
                break;
            }
            in_member_ = true;
            const uInt before = z_.avail_out;
            int r = inflate(&z_, Z_NO_FLUSH);
            total_ += before - z_.avail_out;
            if (total_ > cap_) {
                end = End::OverCap;
                reason = "the decompressed stream exceeds " + std::to_string(cap_) + " bytes";
                break;
            }
            if (r == Z_STREAM_END) {
                in_member_ = false;
                any_member_ = true;
                if (inflateReset(&z_) != Z_OK) {
                    end = End::Damaged;
                    reason = "cannot restart the gzip decoder";
                    break;
                }
                continue;
            }
            if (r == Z_OK || (r == Z_BUF_ERROR && z_.avail_in == 0)) continue;
            end = End::Damaged;
            reason = z_.msg != nullptr ? std::string("gzip: ") + z_.msg : std::string("damaged gzip stream");
            break;
        }
        return room - z_.avail_out;
    }

    UniqueFd file_;
    const std::uint64_t cap_;
    std::unique_ptr<unsigned char[]> input_;
    z_stream z_{};
    bool z_ready_ = false;
    // The inflating side's own state.
    std::uint64_t total_ = 0;
    bool in_member_ = false;  // a member has begun and not yet reached its trailer
    bool any_member_ = false;
    bool at_eof_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Slot, kSlots> slots_;
    std::size_t produced_ = 0;  // slots handed over so far
    std::size_t consumed_ = 0;  // slots the reader gave back
    bool holding_ = false;      // the reader holds slot `consumed_`
    bool stop_ = false;
    End end_ = End::Running;
    std::string reason_;
    std::thread thread_;  // joined by the destructor before anything else goes
};

namespace {

// libarchive reads a tar archive's decompressed stream through these.
la_ssize_t read_inflated(struct archive* a, void* client, const void** buffer) {
    auto* gzip = static_cast<GzipAhead*>(client);
    std::string_view piece = gzip->next();
    *buffer = piece.data();
    if (!piece.empty()) return static_cast<la_ssize_t>(piece.size());
    if (auto failure = gzip->failure()) {
        libarchive().set_error(a, EIO, "%s", failure->c_str());
        return -1;
    }
    return 0;
}
int open_inflated(struct archive*, void*) { return ARCHIVE_OK; }
int close_inflated(struct archive*, void*) { return ARCHIVE_OK; }

}  // namespace

struct ArchiveReader::Impl {
    explicit Impl(const ArchiveLibrary& library) : la(library), reader(la.read_new(), la.read_free) {}
    const ArchiveLibrary& la;
    // Before the reader, which reads from it until it is freed.
    std::unique_ptr<GzipAhead> gzip;
    std::unique_ptr<struct archive, int (*)(struct archive*)> reader;
};

ArchiveReader::ArchiveReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ArchiveReader::~ArchiveReader() = default;
ArchiveReader::ArchiveReader(ArchiveReader&&) noexcept = default;
ArchiveReader& ArchiveReader::operator=(ArchiveReader&&) noexcept = default;

Result<ArchiveReader> ArchiveReader::open(const std::filesystem::path& archive, std::string failure_message,
                                          ArchiveFormat format, std::uint64_t stream_cap) {
    Utf8Names utf8_names;
    const ArchiveLibrary& la = libarchive();
    if (!la.loaded) return CliError::io(std::move(failure_message), load_failure_cause("libarchive", la.error));
    auto impl = std::make_unique<Impl>(la);
    struct archive* a = impl->reader.get();
    if (a == nullptr) return CliError::io(std::move(failure_message), make_cause("out of memory"));
    int opened = ARCHIVE_OK;
    if (format == ArchiveFormat::Zip) {
        // The central directory decides which entries there are, as every ZIP tool reads it.
        la.read_support_format_zip_seekable(a);
        opened = la.read_open_filename(a, archive.c_str(), 32 * 1024);
    } else {
        // The gzip stream is this program's to inflate (once, checking what libarchive would
        // not read: the trailer, and what follows the tar stream); libarchive reads the tar
        // stream that comes out of it, and no filter of its own.
        UniqueFd file(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.valid()) return CliError::io(std::move(failure_message), last_os_error_cause());
        impl->gzip = std::make_unique<GzipAhead>(std::move(file), stream_cap);
        la.read_support_format_tar(a);
        la.read_support_format_gnutar(a);
        opened = la.read_open(a, impl->gzip.get(), open_inflated, read_inflated, close_inflated);
    }
    if (opened != ARCHIVE_OK) {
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
    // The blocks come straight from the decompressed stream; a gap between them (a sparse
    // entry's hole) is zeros.
    static constexpr std::array<char, 64 * 1024> kZeroBlock{};
    static constexpr std::string_view kZeros(kZeroBlock.data(), kZeroBlock.size());
    la_int64_t at = 0;
    while (true) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int r = la.read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return {};
        if (r < ARCHIVE_WARN) {
            return CliError::io(std::string(failure_message), make_cause(archive_reason(a, "unreadable entry data")));
        }
        while (at < offset) {
            std::size_t gap = static_cast<std::size_t>(std::min<la_int64_t>(offset - at, kZeros.size()));
            VLX_TRY(sink(kZeros.substr(0, gap)));
            at += static_cast<la_int64_t>(gap);
        }
        if (size > 0) VLX_TRY(sink(std::string_view(static_cast<const char*>(block), size)));
        at = offset + static_cast<la_int64_t>(size);
    }
}

bool ArchiveReader::over_stream_cap() const { return impl_->gzip && impl_->gzip->over_cap(); }

Result<bool> ArchiveReader::finish_stream(std::string_view failure_message) {
    if (!impl_->gzip) return true;
    impl_->gzip->drain();
    if (impl_->gzip->over_cap()) return false;
    if (auto failure = impl_->gzip->failure()) return CliError::io(std::string(failure_message), make_cause(*failure));
    return true;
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
    if (!la.loaded) return CliError::io("Failed to start the ZIP archive", load_failure_cause("libarchive", la.error));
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
