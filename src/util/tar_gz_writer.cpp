#include "util/tar_gz_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "util/fd_io.h"
#include "util/signal_cleanup.h"
#include "util/unique_fd.h"

namespace vlx {

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::size_t kNameField = 100;

// Writes `value` as zero-padded octal digits filling `width - 1` bytes and a
// NUL; a value too large for them is written in GNU base-256 form.
void put_number(char* field, std::size_t width, std::uint64_t value) {
    std::uint64_t limit = std::uint64_t{1} << (3 * (width - 1));
    if (width - 1 < 22 && value >= limit) {
        std::memset(field, 0, width);
        field[0] = static_cast<char>(0x80);
        for (std::size_t i = width - 1; i > 0 && value != 0; --i) {
            field[i] = static_cast<char>(value & 0xff);
            value >>= 8;
        }
        return;
    }
    for (std::size_t i = width - 1; i-- > 0;) {
        field[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    field[width - 1] = '\0';
}

struct Header {
    std::array<char, kBlock> bytes{};
};

Header make_header(std::string_view name, char type, std::uint32_t mode, std::uint64_t size, std::int64_t mtime,
                   std::string_view link_target) {
    Header h;
    char* b = h.bytes.data();
    if (!name.empty()) std::memcpy(b, name.data(), std::min(name.size(), kNameField));
    put_number(b + 100, 8, mode & 07777);
    put_number(b + 108, 8, 0);
    put_number(b + 116, 8, 0);
    put_number(b + 124, 12, size);
    put_number(b + 136, 12, mtime < 0 ? 0 : static_cast<std::uint64_t>(mtime));
    b[156] = type;
    if (!link_target.empty()) std::memcpy(b + 157, link_target.data(), std::min(link_target.size(), kNameField));
    std::memcpy(b + 257, "ustar  ", 8);  // GNU magic "ustar " and version " \0"
    std::memset(b + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : h.bytes) sum += static_cast<unsigned char>(c);
    for (int i = 5; i >= 0; --i) {
        b[148 + i] = static_cast<char>('0' + (sum & 7));
        sum >>= 3;
    }
    b[154] = '\0';
    b[155] = ' ';
    return h;
}

CliError io_failure(std::string reason, int errno_value) {
    return CliError::io(std::move(reason), errno_value != 0 ? os_error_cause(errno_value) : nullptr);
}

}  // namespace

// The tar stream is built on the caller's thread into fixed buffers; a second
// thread compresses and writes each full buffer while the next one fills (as
// tar and gzip do in two processes), one buffer in flight at a time.
struct TarGzWriter::Impl {
    int fd;
    z_stream z{};
    bool z_ready = false;
    bool header_written = false;
    std::vector<unsigned char> in;   // tar bytes being filled (caller's thread)
    std::vector<unsigned char> out;  // compressed bytes (compressor)
    std::uint32_t crc = 0;           // compressor
    std::uint64_t total = 0;         // tar bytes produced (caller's thread)
    bool failed = false;

    std::thread compressor;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<unsigned char> slot;  // a full buffer handed to the compressor
    bool slot_full = false;
    bool slot_finish = false;
    bool stop = false;
    bool compressor_done = false;
    std::optional<CliError> compressor_error;

    Impl(int fd_, int level) : fd(fd_) {
        in.reserve(kBufferSize);
        slot.reserve(kBufferSize);
        out.resize(kBufferSize);
        z_ready = deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    }
    ~Impl() {
        if (compressor.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            changed.notify_all();
            compressor.join();
        }
        if (z_ready) deflateEnd(&z);
    }

    Status write_out(const unsigned char* data, std::size_t size) {
        int err = write_fd_all(fd, std::string_view(reinterpret_cast<const char*>(data), size));
        if (err != 0) return io_failure("write failed", err);
        return {};
    }

    // Compresses one buffer of tar bytes and writes the result; the last one
    // also ends the DEFLATE stream and writes the gzip trailer.
    Status compress(const std::vector<unsigned char>& data, bool finish) {
        if (!z_ready) return io_failure("compressor could not be set up", 0);
        if (!header_written) {
            static const unsigned char gzip_header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
            VLX_TRY(write_out(gzip_header, sizeof gzip_header));
            header_written = true;
        }
        crc = static_cast<std::uint32_t>(crc32(crc, data.data(), static_cast<uInt>(data.size())));
        z.next_in = const_cast<unsigned char*>(data.data());
        z.avail_in = static_cast<uInt>(data.size());
        int flush = finish ? Z_FINISH : Z_NO_FLUSH;
        while (true) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) return io_failure("compression failed", 0);
            VLX_TRY(write_out(out.data(), out.size() - z.avail_out));
            if (finish ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
        }
        if (!finish) return {};
        unsigned char trailer[8];
        auto isize = static_cast<std::uint32_t>(z.total_in & 0xffffffffu);
        for (int i = 0; i < 4; ++i) {
            trailer[i] = static_cast<unsigned char>((crc >> (8 * i)) & 0xff);
            trailer[4 + i] = static_cast<unsigned char>((isize >> (8 * i)) & 0xff);
        }
        return write_out(trailer, sizeof trailer);
    }

    void run_compressor() {
        SignalHold signals;  // the signals that end the program are the main thread's
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return slot_full || stop; });
            if (!slot_full) break;
            bool finish = slot_finish;
            lock.unlock();
            Status done = compress(slot, finish);
            lock.lock();
            slot.clear();
            slot_full = false;
            if (!done) compressor_error = std::move(done).error();
            if (finish || compressor_error) break;
            changed.notify_all();
        }
        compressor_done = true;
        changed.notify_all();
    }

    // Hands the filled buffer to the compressor (`finish`: the last one, and
    // waits until everything is written).
    Status hand_off(bool finish) {
        if (failed) return io_failure("archive stream already failed", 0);
        if (!compressor.joinable()) {
            if (finish) {
                Status done = compress(in, true);
                in.clear();
                if (!done) failed = true;
                return done;
            }
            try {
                compressor = std::thread([this] { run_compressor(); });
            } catch (const std::system_error&) {
                // No thread to be had (the process is at its limit): this one compresses.
                Status done = compress(in, false);
                in.clear();
                if (!done) failed = true;
                return done;
            }
        }
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !slot_full || compressor_done; });
        if (compressor_error || compressor_done) {
            failed = true;
            if (compressor_error) return *compressor_error;
            return io_failure("archive stream already ended", 0);
        }
        std::swap(slot, in);
        in.clear();
        slot_full = true;
        slot_finish = finish;
        changed.notify_all();
        if (!finish) return {};
        changed.wait(lock, [&] { return compressor_done; });
        lock.unlock();
        compressor.join();
        if (compressor_error) {
            failed = true;
            return *compressor_error;
        }
        return {};
    }

    Status append(const void* data, std::size_t size) {
        if (failed) return io_failure("archive stream already failed", 0);
        const auto* p = static_cast<const unsigned char*>(data);
        total += size;
        while (size > 0) {
            std::size_t room = kBufferSize - in.size();
            std::size_t n = std::min(room, size);
            in.insert(in.end(), p, p + n);
            p += n;
            size -= n;
            if (in.size() == kBufferSize) VLX_TRY(hand_off(false));
        }
        return {};
    }

    Status pad() {
        static const char zeros[kBlock] = {};
        std::size_t rest = static_cast<std::size_t>(total % kBlock);
        if (rest == 0) return {};
        return append(zeros, kBlock - rest);
    }

    // A GNU long-name ('L') or long-link ('K') record when `text` does not fit
    // its 100-byte header field.
    Status long_record(char type, std::string_view text) {
        if (text.size() <= kNameField) return {};
        Header h = make_header("././@LongLink", type, 0644, text.size() + 1, 0, {});
        VLX_TRY(append(h.bytes.data(), kBlock));
        VLX_TRY(append(text.data(), text.size()));
        static const char nul = '\0';
        VLX_TRY(append(&nul, 1));
        return pad();
    }

    Status record(std::string_view name, char type, std::uint32_t mode, std::uint64_t size, std::int64_t mtime,
                  std::string_view link_target = {}) {
        VLX_TRY(long_record('K', link_target));
        VLX_TRY(long_record('L', name));
        Header h = make_header(name, type, mode, size, mtime, link_target);
        return append(h.bytes.data(), kBlock);
    }
};

TarGzWriter::TarGzWriter(int fd, int level) : impl_(std::make_unique<Impl>(fd, level)) {}
TarGzWriter::~TarGzWriter() = default;

std::uint64_t TarGzWriter::tar_bytes() const { return impl_->total; }

CausePtr TarGzWriter::cause(const CliError& error) { return make_cause(error.message(), error.cause()); }

Status TarGzWriter::add_file(std::string_view name, const std::filesystem::path& source, std::uint32_t mode) {
    // Non-blocking, so that a pipe or device met by mistake is refused below instead of waited on.
    UniqueFd file(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) return io_failure("cannot open " + display_path(source), errno);
    int fd = file.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return io_failure("cannot inspect " + display_path(source), errno);
    if (!S_ISREG(st.st_mode)) return io_failure(display_path(source) + " is not a regular file", 0);
    auto size = static_cast<std::uint64_t>(st.st_size);
    VLX_TRY(impl_->record(name, '0', mode, size, st.st_mtim.tv_sec));

    std::uint64_t left = size;
    Impl& w = *impl_;
    while (left > 0) {
        if (w.in.size() == kBufferSize) VLX_TRY(w.hand_off(false));
        std::size_t room = kBufferSize - w.in.size();
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, left));
        std::size_t old = w.in.size();
        w.in.resize(old + want);
        ssize_t n = read_fd_some(fd, w.in.data() + old, want);
        if (n <= 0) {
            int e = n < 0 ? errno : 0;
            w.in.resize(old);
            w.failed = true;
            return io_failure(
                n < 0 ? "cannot read " + display_path(source) : display_path(source) + " shrank while it was read", e);
        }
        w.in.resize(old + static_cast<std::size_t>(n));
        w.total += static_cast<std::uint64_t>(n);
        left -= static_cast<std::uint64_t>(n);
    }
    return w.pad();
}

Status TarGzWriter::add_bytes(std::string_view name, std::string_view content, std::uint32_t mode, std::int64_t mtime) {
    VLX_TRY(impl_->record(name, '0', mode, content.size(), mtime));
    VLX_TRY(impl_->append(content.data(), content.size()));
    return impl_->pad();
}

Status TarGzWriter::add_directory(std::string_view name, std::uint32_t mode, std::int64_t mtime) {
    return impl_->record(name, '5', mode, 0, mtime);
}

Status TarGzWriter::add_symlink(std::string_view name, std::string_view target) {
    return impl_->record(name, '2', 0777, 0, 0, target);
}

Status TarGzWriter::finish() {
    static const char zeros[2 * kBlock] = {};
    if (!impl_->append(zeros, sizeof zeros)) return CliError::io("Failed to finish tar archive", nullptr);
    Status done = impl_->hand_off(true);
    if (!done) return CliError::io("Failed to finish gzip compression", TarGzWriter::cause(done.error()));
    return {};
}

std::uint32_t archive_mode_for(bool is_directory, std::uint32_t st_mode) {
    std::uint32_t mode = is_directory || (st_mode & S_IXUSR) != 0 ? 0755 : 0644;
    if ((st_mode & S_IWUSR) == 0) mode &= ~std::uint32_t{0222};
    return mode;
}

}  // namespace vlx
