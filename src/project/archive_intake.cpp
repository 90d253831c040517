#include "project/archive_intake.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <random>
#include <string_view>

#include "util/fd_io.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace fs = std::filesystem;

namespace vlx {

std::string archive_kind_title(ArchiveKind kind) { return kind == ArchiveKind::Template ? "Template" : "Source"; }
std::string archive_limit_hint(ArchiveKind kind) {
    return kind == ArchiveKind::Template ? "Use a smaller template repository." : "Upload a smaller source project.";
}

namespace {

std::string lower(ArchiveKind kind) { return std::string(to_string(kind)); }
std::string title(ArchiveKind kind) { return archive_kind_title(kind); }
std::string limit_hint(ArchiveKind kind) { return archive_limit_hint(kind); }
std::string mib(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)); }

CliError extraction_limit_error(ArchiveKind kind, std::uint64_t limit) {
    return CliError::other(title(kind) + " contents exceed the " + mib(limit) + " MiB extraction limit.",
                           limit_hint(kind));
}

// ---------------------------------------------------------------------------
// Archive paths

// The components of an archive path: a leading "/" is a root component "/",
// a leading "./" a current-directory component "."; other empty and "."
// components are dropped, ".." is kept (and refused later).
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    if (path.starts_with('/')) {
        parts.emplace_back("/");
    } else if (path == "." || path.starts_with("./")) {
        parts.emplace_back(".");
    }
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string shown(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (p == "/") {
            out += '/';
            continue;
        }
        if (!out.empty() && out.back() != '/') out += '/';
        out += p;
    }
    return utf8_lossy(out);
}

// Joined without "." components: the path below the destination.
std::string normalized(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (p == ".") continue;
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty()) parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

bool is_below(const std::string& path, const std::string& base) {
    return path == base || base.empty() || (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
}

// How the entries of one archive map to paths below the destination; used by
// the sanitizer and again, identically, by the extraction.
struct Selection {
    bool template_layout = false;
    std::vector<std::string> subdirectory;
    ArchiveKind kind = ArchiveKind::Source;

    // The entry's components below the destination; none when it is skipped.
    // A root or ".." anywhere is an error.
    Result<std::optional<std::vector<std::string>>> map(std::string_view raw) const {
        std::vector<std::string> parts = components(raw);
        if (template_layout) {
            if (!parts.empty() && parts.front() == "/") return unsafe(parts);
            if (!parts.empty()) parts.erase(parts.begin());
            if (!subdirectory.empty()) {
                if (parts.size() <= subdirectory.size() ||
                    !std::equal(subdirectory.begin(), subdirectory.end(), parts.begin())) {
                    return std::optional<std::vector<std::string>>();
                }
                parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(subdirectory.size()));
            }
        }
        if (parts.empty()) return std::optional<std::vector<std::string>>();
        for (const auto& p : parts) {
            if (p == "/" || p == "..") return unsafe(parts);
        }
        return std::optional<std::vector<std::string>>(std::move(parts));
    }

    CliError unsafe(const std::vector<std::string>& parts) const {
        return CliError::other("Unsafe path in " + lower(kind) + " archive: " + shown(parts));
    }
    CliError unsafe_link(std::string_view path, std::string_view target) const {
        return CliError::other("Unsafe link target in " + lower(kind) + " archive: " + utf8_lossy(path) + " -> " +
                               utf8_lossy(target));
    }

    // The archive path a link designates, relative to the archive's root.
    Result<std::string> link_target(const ArchiveReader::Entry& entry, const std::string& path) const {
        const std::string& text = *entry.link_target;
        if (text.empty() || text.starts_with('/')) return unsafe_link(path, text);
        std::vector<std::string> resolved;
        if (entry.type == ArchiveReader::EntryType::Symlink) {
            resolved = split(path);
            resolved.pop_back();
            for (const auto& part : split(text)) {
                if (part == ".") continue;
                if (part == "..") {
                    if (resolved.empty()) return unsafe_link(path, text);
                    resolved.pop_back();
                } else {
                    resolved.push_back(part);
                }
            }
        } else {
            auto mapped = map(text);
            if (!mapped || !*mapped) return unsafe_link(path, text);
            for (const auto& part : **mapped) {
                if (part != ".") resolved.push_back(part);
            }
            if (resolved.empty()) return unsafe_link(path, text);
        }
        return normalized(resolved);
    }
};

Selection selection_of(const SanitizedArchive& archive) {
    Selection s;
    s.template_layout = archive.template_layout;
    if (archive.subdirectory) s.subdirectory = split(*archive.subdirectory);
    s.kind = archive.kind;
    return s;
}

Result<SanitizedArchive> sanitize(TempFile downloaded, Selection selection, std::optional<std::string> subdirectory,
                                  std::uint64_t max_bytes, std::uint64_t max_entries) {
    const ArchiveKind kind = selection.kind;
    SanitizedArchive out{std::move(downloaded), kind, selection.template_layout, std::move(subdirectory), {}, {}, 0,
                         0, 0};
    VLX_TRY_ASSIGN(ArchiveReader reader,
                   ArchiveReader::open(out.file.path(), "Failed to open temporary " + lower(kind) + " archive"));
    const std::string entry_failure = "Failed to read " + lower(kind) + " archive entry";
    std::uint64_t total = 0;
    while (true) {
        VLX_TRY_ASSIGN(auto next, reader.next(entry_failure));
        if (!next) break;
        const ArchiveReader::Entry& entry = *next;
        VLX_TRY_ASSIGN(auto mapped, selection.map(entry.path));
        if (!mapped) continue;
        const std::vector<std::string>& parts = *mapped;
        const std::string path = normalized(parts);

        std::uint64_t size = entry.size.value_or(0);
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
        if (total > max_bytes) return extraction_limit_error(kind, max_bytes);
        if (++out.entry_count > max_entries) {
            return CliError::other(title(kind) + " contains more than " + std::to_string(max_entries) + " entries.",
                                   limit_hint(kind));
        }
        if (!is_valid_utf8(parts.front())) {
            return CliError::other(title(kind) + " path is not valid UTF-8: " + shown(parts));
        }
        out.top_level_names.insert(parts.front());

        switch (entry.type) {
            case ArchiveReader::EntryType::File:
            case ArchiveReader::EntryType::Directory:
                break;
            case ArchiveReader::EntryType::Symlink:
            case ArchiveReader::EntryType::Hardlink: {
                if (!entry.link_target) {
                    return CliError::other(title(kind) + " archive link '" + shown(parts) + "' has no target.");
                }
                if (path.empty()) return selection.unsafe_link(shown(parts), *entry.link_target);
                VLX_TRY_ASSIGN(std::string target, selection.link_target(entry, path));
                out.links.push_back({path, std::move(target)});
                break;
            }
            case ArchiveReader::EntryType::Other:
                return CliError::other("Unsupported entry type in " + lower(kind) + " archive: " + shown(parts));
        }
    }
    VLX_TRY_ASSIGN(bool within, check_gzip_stream(out.file.path(), kArchiveStreamCap,
                                                  "Failed to validate " + lower(kind) + " gzip trailer"));
    if (!within) return extraction_limit_error(kind, kArchiveStreamCap);
    out.remaining_bytes = max_bytes - total;
    out.remaining_entries = max_entries - out.entry_count;
    return out;
}

// ---------------------------------------------------------------------------
// Writing below the destination without ever following a link

std::string random_name() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string name = ".vlx-extract-";
    for (int i = 0; i < 10; ++i) name += kChars[device() % 36];
    return name;
}

enum class OpenError { Link, NotDirectory, Os };

struct DirOpen {
    UniqueFd fd;
    std::optional<OpenError> error;
    int os_error = 0;
};

// Opens the directory `parts[0..count)` below `root`, creating missing ones
// (0755) when `create`; a link or a file on the way is refused.
DirOpen open_dir(int root, const std::vector<std::string>& parts, std::size_t count, bool create) {
    DirOpen result;
    result.fd = UniqueFd(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = parts[i].c_str();
        int fd = ::openat(result.fd.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(result.fd.get(), name, 0755) != 0 && errno != EEXIST) {
                result.error = OpenError::Os;
                result.os_error = errno;
                return result;
            }
            fd = ::openat(result.fd.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            int err = errno;
            struct stat st {};
            if (::fstatat(result.fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                result.error = S_ISLNK(st.st_mode) ? OpenError::Link : OpenError::NotDirectory;
            } else {
                result.error = OpenError::Os;
            }
            result.os_error = err;
            return result;
        }
        result.fd = UniqueFd(fd);
    }
    return result;
}

// Writes a new file beside `name` in `dir` and renames it over `name`, so an
// existing file or link there is replaced, never written through.
template <class Fill>
int replace_file(int dir, const std::string& name, bool executable, Fill&& fill, CliError* fill_error) {
    std::string temp = random_name();
    int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    UniqueFd guard(fd);
    ::fchmod(fd, executable ? 0755 : 0644);
    Status filled = fill(fd);
    if (!filled) {
        *fill_error = std::move(filled).error();
        ::unlinkat(dir, temp.c_str(), 0);
        return -1;
    }
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
        int err = errno;
        ::unlinkat(dir, temp.c_str(), 0);
        return err;
    }
    return 0;
}

// Whether `inner` is `outer` or lies below it, component by component.
bool is_within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

class LinkCopier {
public:
    LinkCopier(const SanitizedArchive& archive, fs::path destination, fs::path canonical, int root)
        : archive_(archive),
          selection_(selection_of(archive)),
          destination_(std::move(destination)),
          canonical_(std::move(canonical)),
          root_(root),
          bytes_(archive.remaining_bytes),
          entries_(archive.remaining_entries) {}

    // The nearest existing item on the way to `relative` must lie inside the destination.
    Status contained(const std::string& relative, const LinkRecord& link) const {
        fs::path item = canonical_ / relative;
        while (true) {
            struct stat st {};
            if (::lstat(item.c_str(), &st) == 0) break;
            if (errno != ENOENT && errno != ENOTDIR) {
                return CliError::io("Failed to inspect " + display_path(item), last_os_error_cause());
            }
            fs::path parent = item.parent_path();
            if (parent == canonical_ || parent == item || parent.empty()) return {};
            item = parent;
        }
        std::error_code ec;
        fs::path real = fs::canonical(item, ec);
        if (ec || !is_within(real, canonical_)) return selection_.unsafe_link(link.path, link.target);
        return {};
    }

    Status check(const LinkRecord& link) const {
        std::string parent = fs::path(link.path).parent_path().string();
        if (!parent.empty()) VLX_TRY(contained(parent, link));
        VLX_TRY(contained(link.path, link));
        return contained(link.target, link);
    }

    Status copy(const LinkRecord& link) {
        VLX_TRY(check(link));
        fs::path item = canonical_;
        for (const auto& part : split(link.target)) {
            item /= part;
            struct stat st {};
            if (::lstat(item.c_str(), &st) != 0) {
                if (errno == ENOENT) break;
                return CliError::io("Failed to inspect " + display_path(item), last_os_error_cause());
            }
            if (S_ISLNK(st.st_mode)) return selection_.unsafe_link(link.path, link.target);
        }
        for (const auto& other : archive_.links) {
            if (is_below(link.target, other.path) && !other.path.empty()) {
                return selection_.unsafe_link(link.path, link.target);
            }
        }
        return copy_item(link, link.target, link.path);
    }

private:
    Status copy_item(const LinkRecord& link, const std::string& source_rel, const std::string& copy_rel) {
        fs::path copy_path = destination_ / copy_rel;
        std::vector<std::string> src = split(source_rel);
        std::vector<std::string> dst = split(copy_rel);
        // The source, reached without following links.
        DirOpen src_parent = open_dir(root_, src, src.empty() ? 0 : src.size() - 1, false);
        if (src_parent.error) {
            if (src_parent.error == OpenError::Link) return selection_.unsafe_link(link.path, link.target);
            return CliError::io("Failed to resolve link target for " + display_path(copy_path),
                                os_error_cause(src_parent.os_error));
        }
        struct stat st {};
        const char* src_name = src.empty() ? "." : src.back().c_str();
        if (::fstatat(src_parent.fd.get(), src_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return CliError::io("Failed to resolve link target for " + display_path(copy_path), last_os_error_cause());
        }
        if (S_ISLNK(st.st_mode)) return selection_.unsafe_link(link.path, link.target);
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return selection_.unsafe_link(link.path, link.target);
        std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
        if (size > bytes_) {
            return CliError::other(title(archive_.kind) + " link copies exceed the extraction limit.",
                                   limit_hint(archive_.kind));
        }
        if (entries_ == 0) {
            return CliError::other(title(archive_.kind) + " link copies exceed the entry limit.",
                                   limit_hint(archive_.kind));
        }
        bytes_ -= size;
        --entries_;

        DirOpen dst_parent = open_dir(root_, dst, dst.size() - 1, true);
        if (dst_parent.error) {
            if (dst_parent.error == OpenError::Link) return selection_.unsafe_link(link.path, link.target);
            return CliError::io("Failed to create directory " + display_path(copy_path.parent_path()),
                                os_error_cause(dst_parent.os_error));
        }
        const std::string& dst_name = dst.back();
        struct stat place {};
        bool place_exists = ::fstatat(dst_parent.fd.get(), dst_name.c_str(), &place, AT_SYMLINK_NOFOLLOW) == 0;
        if (!place_exists && errno != ENOENT) {
            return CliError::io("Failed to inspect " + display_path(copy_path), last_os_error_cause());
        }
        if (place_exists && S_ISLNK(place.st_mode)) return selection_.unsafe_link(link.path, link.target);

        if (S_ISREG(st.st_mode)) {
            int in = ::openat(src_parent.fd.get(), src_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (in < 0) return CliError::io("Failed to copy link target " + display_path(copy_path), last_os_error_cause());
            UniqueFd in_guard(in);
            CliError fill_error = CliError::other("");
            int err = replace_file(
                dst_parent.fd.get(), dst_name, (st.st_mode & 0111) != 0,
                [&](int out) -> Status {
                    if (int e = copy_fd_all(in, out); e != 0) {
                        return CliError::io("Failed to copy link target " + display_path(copy_path), os_error_cause(e));
                    }
                    return {};
                },
                &fill_error);
            if (err == -1) return fill_error;
            if (err != 0) return CliError::io("Failed to copy link target " + display_path(copy_path), os_error_cause(err));
            return {};
        }

        if (place_exists && !S_ISDIR(place.st_mode)) {
            return CliError::other("Cannot replace file with directory: " + display_path(copy_path));
        }
        if (!place_exists && ::mkdirat(dst_parent.fd.get(), dst_name.c_str(), 0755) != 0) {
            return CliError::io("Failed to create directory " + display_path(copy_path), last_os_error_cause());
        }
        fs::path source_path = destination_ / source_rel;
        UniqueFd dir_fd(::openat(src_parent.fd.get(), src_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir_fd.valid()) {
            return CliError::io("Failed to read directory " + display_path(source_path), last_os_error_cause());
        }
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dir_fd.get()), ::closedir);
        if (!dir) return CliError::io("Failed to read directory " + display_path(source_path), last_os_error_cause());
        (void)dir_fd.release();  // the directory stream owns it now
        std::vector<std::string> names;
        errno = 0;
        while (struct dirent* e = ::readdir(dir.get())) {
            std::string_view name(e->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
        }
        if (errno != 0) return CliError::io("Failed to read directory " + display_path(source_path), last_os_error_cause());
        dir.reset();
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string child = source_rel.empty() ? name : source_rel + "/" + name;
            bool is_link_place = std::any_of(archive_.links.begin(), archive_.links.end(),
                                             [&](const LinkRecord& r) { return r.path == child; });
            if (is_link_place) continue;
            VLX_TRY(copy_item(link, child, copy_rel + "/" + name));
        }
        return {};
    }

    const SanitizedArchive& archive_;
    Selection selection_;
    fs::path destination_;
    fs::path canonical_;
    int root_;
    std::uint64_t bytes_;
    std::uint64_t entries_;
};

}  // namespace

Result<SanitizedArchive> sanitize_downloaded_archive(TempFile downloaded, std::uint64_t max_bytes,
                                                     std::uint64_t max_entries, ArchiveKind kind) {
    Selection selection;
    selection.kind = kind;
    return sanitize(std::move(downloaded), std::move(selection), std::nullopt, max_bytes, max_entries);
}

Result<SanitizedArchive> sanitize_template_archive(TempFile downloaded, const std::optional<std::string>& subdirectory,
                                                   std::uint64_t max_bytes, std::uint64_t max_entries,
                                                   ArchiveKind kind) {
    Selection selection;
    selection.kind = kind;
    selection.template_layout = true;
    if (subdirectory) selection.subdirectory = split(*subdirectory);
    std::optional<std::string> sub;
    if (!selection.subdirectory.empty()) sub = normalized(selection.subdirectory);
    return sanitize(std::move(downloaded), std::move(selection), std::move(sub), max_bytes, max_entries);
}

Result<std::uint64_t> extract_sanitized_archive(const SanitizedArchive& archive, const fs::path& destination) {
    const ArchiveKind kind = archive.kind;
    const Selection selection = selection_of(archive);
    std::error_code ec;
    struct stat st {};
    if (::stat(destination.c_str(), &st) == 0) {
        fs::path canonical = fs::canonical(destination, ec);
        if (ec) return CliError::io("Failed to canonicalize " + display_path(destination), os_error_cause(ec.value()));
        UniqueFd root(::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        LinkCopier precheck(archive, destination, canonical, root.get());
        for (const auto& link : archive.links) VLX_TRY(precheck.check(link));
    }
    const std::string extract_failure = "Failed to safely extract " + lower(kind) + " into " + display_path(destination);
    fs::create_directories(destination, ec);
    if (ec) return CliError::io(extract_failure, os_error_cause(ec.value()));
    fs::path canonical = fs::canonical(destination, ec);
    if (ec) return CliError::io("Failed to canonicalize " + display_path(destination), os_error_cause(ec.value()));
    UniqueFd root(::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) return CliError::io(extract_failure, last_os_error_cause());

    VLX_TRY_ASSIGN(ArchiveReader reader, ArchiveReader::open(archive.file.path(),
                                                             "Failed to rewind sanitized " + lower(kind) + " archive"));
    auto dir_error = [&](const DirOpen& d, const std::string& path) {
        if (d.error == OpenError::Link) {
            return CliError::io(extract_failure, make_cause("a symbolic link is in the way of " + utf8_lossy(path)));
        }
        return CliError::io(extract_failure, os_error_cause(d.os_error));
    };
    while (true) {
        VLX_TRY_ASSIGN(auto next, reader.next(extract_failure));
        if (!next) break;
        const ArchiveReader::Entry& entry = *next;
        VLX_TRY_ASSIGN(auto mapped, selection.map(entry.path));
        if (!mapped) continue;
        std::vector<std::string> parts = split(normalized(*mapped));
        if (entry.type == ArchiveReader::EntryType::Directory) {
            DirOpen d = open_dir(root.get(), parts, parts.size(), true);
            if (d.error) return dir_error(d, normalized(parts));
            continue;
        }
        if (entry.type != ArchiveReader::EntryType::File || parts.empty()) continue;
        DirOpen d = open_dir(root.get(), parts, parts.size() - 1, true);
        if (d.error) return dir_error(d, normalized(parts));
        CliError fill_error = CliError::other("");
        int err = replace_file(
            d.fd.get(), parts.back(), (entry.perm & 0111) != 0,
            [&](int fd) -> Status {
                VLX_TRY(reader.read_data(
                    [&](std::string_view chunk) -> Status {
                        if (int e = write_fd_all(fd, chunk); e != 0) return CliError::io(extract_failure, os_error_cause(e));
                        return {};
                    },
                    extract_failure));
                // The archive's modification time is kept; a file system that refuses it costs
                // only the time.
                if (entry.mtime) {
                    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*entry.mtime), 0}};
                    (void)::futimens(fd, times);
                }
                return {};
            },
            &fill_error);
        if (err == -1) return fill_error;
        if (err != 0) return CliError::io(extract_failure, os_error_cause(err));
    }

    LinkCopier copier(archive, destination, canonical, root.get());
    for (const auto& link : archive.links) VLX_TRY(copier.copy(link));
    return archive.entry_count;
}

}  // namespace vlx
