#include "project/template_archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "util/archive.h"
#include "util/fd_io.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace fs = std::filesystem;

namespace vlx {

namespace {

constexpr std::string_view kReadFailure = "Failed to read template archive";
constexpr std::string_view kEntryFailure = "Failed to read template archive entry";

// The components of an archive path: a leading "/" is a root component, a
// leading "." a current-directory component; empty and other "." components
// are skipped.
std::vector<std::string> path_components(std::string_view path) {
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

// The components below the top folder.
std::vector<std::string> relative_components(std::string_view path) {
    std::vector<std::string> parts = path_components(path);
    if (!parts.empty()) parts.erase(parts.begin());
    return parts;
}

std::string join_components(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

bool has_unsafe_component(const std::vector<std::string>& parts) {
    for (const auto& p : parts) {
        if (p == ".." || p == "/" || p == ".") return true;
    }
    return false;
}

CliError unsafe_path(std::string_view relative) {
    return CliError::other("Unsafe path in template archive: " + utf8_lossy(relative));
}

// Whether `inner` is `outer` or lies below it, component by component.
bool is_within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

class Extractor {
public:
    Extractor(fs::path destination, fs::path canonical, const TemplateLimits& limits)
        : destination_(std::move(destination)), canonical_(std::move(canonical)), limits_(limits) {}

    Status run(ArchiveReader& reader);

private:
    Status count_entry() {
        if (++entries_ > limits_.max_entries) {
            return CliError::io(std::string(kReadFailure),
                                make_cause("more than " + std::to_string(limits_.max_entries) + " entries"));
        }
        return {};
    }
    Status take_bytes(std::uint64_t n, const fs::path& target) {
        if (n > limits_.max_total_bytes - bytes_) {
            return CliError::io("Failed to extract " + display_path(target),
                                make_cause("the template is larger than " + std::to_string(limits_.max_total_bytes) +
                                           " bytes"));
        }
        bytes_ += n;
        return {};
    }

    // Creates the directories of `parts` below the destination, refusing to
    // pass through a symbolic link.
    Status make_dirs(const std::vector<std::string>& parts, std::size_t count, std::string_view relative) {
        fs::path current = destination_;
        for (std::size_t i = 0; i < count; ++i) {
            current /= parts[i];
            VLX_TRY(make_dir(current, relative));
        }
        return {};
    }
    Status make_dir(const fs::path& path, std::string_view relative) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) return unsafe_path(relative);
            if (S_ISDIR(st.st_mode)) return {};
            return CliError::io("Failed to create directory " + display_path(path), os_error_cause(ENOTDIR));
        }
        if (errno != ENOENT) return CliError::io("Failed to create directory " + display_path(path), last_os_error_cause());
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            return CliError::io("Failed to create directory " + display_path(path), last_os_error_cause());
        }
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return unsafe_path(relative);
        return {};
    }

    // Writes a new file beside `target` and renames it over the target, so an
    // existing file (or link) is replaced, never written through.
    template <class Fill>
    Status write_file(const fs::path& target, std::uint32_t perm, Fill&& fill) {
        std::string pattern = (target.parent_path() / ".vlx-template-XXXXXX").string();
        int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return CliError::io("Failed to extract " + display_path(target), last_os_error_cause());
        UniqueFd guard(fd);
        auto fail = [&](CliError error) {
            ::unlink(pattern.c_str());
            return error;
        };
        ::fchmod(fd, (perm & 0111) != 0 ? 0755 : 0644);
        Status filled = fill(fd);
        if (!filled) return fail(std::move(filled).error());
        if (int err = guard.close(); err != 0) {
            return fail(CliError::io("Failed to extract " + display_path(target), os_error_cause(err)));
        }
        if (::rename(pattern.c_str(), target.c_str()) != 0) {
            return fail(CliError::io("Failed to extract " + display_path(target), last_os_error_cause()));
        }
        return {};
    }

    Status copy_file(const fs::path& source, const fs::path& target, std::string_view message_prefix) {
        int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (in < 0) return CliError::io(std::string(message_prefix) + display_path(target), last_os_error_cause());
        UniqueFd in_guard(in);
        struct stat st {};
        ::fstat(in, &st);
        return write_file(target, st.st_mode, [&](int out) -> Status {
            char buffer[32 * 1024];
            while (true) {
                ssize_t n = read_fd_some(in, buffer, sizeof buffer);
                if (n == 0) return {};
                if (n < 0) {
                    return CliError::io(std::string(message_prefix) + display_path(target), last_os_error_cause());
                }
                VLX_TRY(take_bytes(static_cast<std::uint64_t>(n), target));
                if (int err = write_fd_all(out, std::string_view(buffer, static_cast<std::size_t>(n))); err != 0) {
                    return CliError::io(std::string(message_prefix) + display_path(target), os_error_cause(err));
                }
            }
        });
    }

    // Copies a directory tree of the project; links inside it are not followed.
    Status copy_dir(const fs::path& source, const fs::path& target, std::string_view relative) {
        VLX_TRY(make_dir(target, relative));
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(source.c_str()), ::closedir);
        if (!dir) return CliError::io("Failed to read directory " + display_path(source), last_os_error_cause());
        std::vector<std::string> names;
        errno = 0;
        while (struct dirent* e = ::readdir(dir.get())) {
            std::string_view name(e->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
        }
        if (errno != 0) return CliError::io("Failed to read directory entry", last_os_error_cause());
        for (const std::string& name : names) {
            VLX_TRY(count_entry());
            fs::path child = source / name;
            fs::path child_target = target / name;
            struct stat st {};
            if (::lstat(child.c_str(), &st) != 0) {
                return CliError::io("Failed to read directory entry", last_os_error_cause());
            }
            if (S_ISDIR(st.st_mode)) {
                VLX_TRY(copy_dir(child, child_target, relative));
            } else if (S_ISREG(st.st_mode)) {
                VLX_TRY(copy_file(child, child_target, "Failed to copy "));
            }
        }
        return {};
    }

    Status extract_link(const ArchiveReader::Entry& entry, const std::vector<std::string>& parts,
                        const fs::path& target, std::string_view relative) {
        VLX_TRY(make_dirs(parts, parts.size() - 1, relative));
        if (!entry.link_target || entry.link_target->empty()) return {};
        const std::string& name = *entry.link_target;
        fs::path resolved;
        if (entry.type == ArchiveReader::EntryType::Hardlink) {
            // A hard link names another entry by its archive path.
            std::vector<std::string> link_parts = relative_components(name);
            if (link_parts.empty() || has_unsafe_component(link_parts)) return {};
            resolved = canonical_ / join_components(link_parts);
        } else if (name.starts_with('/')) {
            std::vector<std::string> link_parts = path_components(name);
            link_parts.erase(link_parts.begin());
            resolved = canonical_ / join_components(link_parts);
        } else {
            resolved = target.parent_path() / name;
        }
        std::error_code ec;
        fs::path real = fs::canonical(resolved, ec);
        if (ec || !is_within(real, canonical_)) return {};
        // The target's own place, which make_dirs built without links.
        fs::path place = canonical_ / std::string(relative);
        struct stat st {};
        if (::stat(real.c_str(), &st) != 0) return {};
        if (S_ISDIR(st.st_mode)) {
            if (is_within(place, real)) return {};  // a link to a directory containing itself
            return copy_dir(real, target, relative);
        }
        if (real == place) return {};
        return copy_file(real, target, "Failed to copy symlink target ");
    }

    fs::path destination_;
    fs::path canonical_;
    TemplateLimits limits_;
    std::uint64_t entries_ = 0;
    std::uint64_t bytes_ = 0;
};

Status Extractor::run(ArchiveReader& reader) {
    while (true) {
        VLX_TRY_ASSIGN(auto next, reader.next(kEntryFailure));
        if (!next) return {};
        const ArchiveReader::Entry& entry = *next;
        VLX_TRY(count_entry());
        std::vector<std::string> parts = relative_components(entry.path);
        if (parts.empty()) continue;
        std::string relative = join_components(parts);
        if (has_unsafe_component(parts)) return unsafe_path(relative);
        fs::path target = destination_ / relative;

        switch (entry.type) {
            case ArchiveReader::EntryType::Directory:
                VLX_TRY(make_dirs(parts, parts.size(), relative));
                break;
            case ArchiveReader::EntryType::Symlink:
            case ArchiveReader::EntryType::Hardlink:
                VLX_TRY(extract_link(entry, parts, target, relative));
                break;
            case ArchiveReader::EntryType::File: {
                VLX_TRY(make_dirs(parts, parts.size() - 1, relative));
                if (entry.size && *entry.size > limits_.max_total_bytes - bytes_) {
                    VLX_TRY(take_bytes(*entry.size, target));
                }
                VLX_TRY(write_file(target, entry.perm, [&](int fd) -> Status {
                    return reader.read_data(
                        [&](std::string_view chunk) -> Status {
                            VLX_TRY(take_bytes(chunk.size(), target));
                            if (int err = write_fd_all(fd, chunk); err != 0) {
                                return CliError::io("Failed to extract " + display_path(target), os_error_cause(err));
                            }
                            return {};
                        },
                        "Failed to extract " + display_path(target));
                }));
                break;
            }
            case ArchiveReader::EntryType::Other:
                // Devices, pipes and the like have no place in a project.
                break;
        }
    }
}

}  // namespace

std::vector<std::string> template_archive_top_level_names(const fs::path& archive) {
    std::set<std::string> names;
    auto reader = ArchiveReader::open(archive, std::string(kReadFailure));
    if (!reader) return {};
    while (true) {
        auto next = reader->next(kEntryFailure);
        if (!next || !next.value()) break;
        std::vector<std::string> parts = relative_components(next.value()->path);
        if (parts.empty() || !is_valid_utf8(parts.front())) continue;
        names.insert(parts.front());
    }
    return {names.begin(), names.end()};
}

std::vector<std::string> list_directory_entry_names(const fs::path& dir, const std::vector<std::string>& names) {
    std::vector<std::string> present;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return present;
    for (const std::string& name : names) {
        if (::lstat((dir / name).c_str(), &st) == 0) present.push_back(name);
    }
    return present;
}

Status extract_vac_template(const fs::path& archive, const fs::path& destination, const TemplateLimits& limits) {
    std::error_code ec;
    fs::path canonical = fs::canonical(destination, ec);
    if (ec) return CliError::io("Failed to canonicalize " + display_path(destination), os_error_cause(ec.value()));
    VLX_TRY_ASSIGN(auto reader, ArchiveReader::open(archive, std::string(kReadFailure)));
    Extractor extractor(destination, canonical, limits);
    return extractor.run(reader);
}

}  // namespace vlx
