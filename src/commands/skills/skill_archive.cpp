#include "commands/skills/skill_archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "status.h"
#include "util/archive.h"
#include "util/display_text.h"
#include "util/fd_io.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace vlx {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool is_skill_md_name(std::string_view name) { return equals_ignoring_ascii_case(name, "SKILL.md"); }

// Archive names and entry names shown on a terminal.
std::string shown(std::string_view text) { return safe_display_text(text); }

class Collector {
public:
    Status walk(const fs::path& directory, const std::string& prefix) {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
        if (!dir) return read_error(directory);
        std::vector<std::string> names;
        errno = 0;
        while (struct dirent* e = ::readdir(dir.get())) {
            std::string_view name(e->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
            errno = 0;
        }
        if (errno != 0) return read_error(directory);
        for (const std::string& name : names) {
            if (!is_valid_utf8(name) || name.starts_with('.')) continue;
            if (prefix.empty() && (name == SKILL_FILES_ARCHIVE_NAME || is_skill_md_name(name))) continue;
            std::string archive_name = prefix.empty() ? name : prefix + "/" + name;
            fs::path path = directory / name;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) return read_error(directory);
            if (S_ISLNK(st.st_mode)) {
                print_warning("Skipping `" + shown(archive_name) + "`: symlinks are not uploaded.");
            } else if (S_ISDIR(st.st_mode)) {
                VLX_TRY(walk(path, archive_name));
            } else if (S_ISREG(st.st_mode)) {
                files.push_back({std::move(path), std::move(archive_name)});
            } else {
                print_warning("Skipping `" + shown(archive_name) + "`: it is not a regular file.");
            }
        }
        return {};
    }

    std::vector<SkillArchiveFile> files;

private:
    static CliError read_error(const fs::path& directory) {
        return CliError::io("Failed to read " + display_path(directory), last_os_error_cause());
    }
};

CliError process_error(const fs::path& archive, const CliError& zip_error) {
    std::string reason = zip_error.message();
    if (const auto& cause = zip_error.cause(); cause && reason.empty()) reason = cause->text;
    return CliError::other("Failed to process " + display_path(archive) + ": " + reason);
}

Status copy_into_entry(const SkillArchiveFile& file, const fs::path& archive, ZipWriter& zip) {
    // A file swapped for a pipe or a link since it was collected is not read.
    UniqueFd in(::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) return CliError::io("Failed to read " + display_path(file.path), last_os_error_cause());
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return CliError::io("Failed to read " + display_path(file.path), last_os_error_cause());
    if (!S_ISREG(st.st_mode)) {
        return CliError::io("Failed to read " + display_path(file.path), make_cause("not a regular file"));
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (Status started = zip.begin_file(file.archive_name, size); !started) {
        return process_error(archive, started.error());
    }
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    std::uint64_t left = size;
    while (left > 0) {
        ssize_t n = read_fd_some(in.get(), buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk)));
        if (n < 0) return CliError::io("Failed to read " + display_path(file.path), last_os_error_cause());
        if (n == 0) {
            return CliError::io("Failed to read " + display_path(file.path),
                                make_cause("the file became shorter while it was archived"));
        }
        if (Status written = zip.write(std::string_view(buffer.get(), static_cast<std::size_t>(n))); !written) {
            const auto& cause = written.error().cause();
            return CliError::io("Failed to write " + display_path(archive),
                                cause ? cause : make_cause(written.error().message()));
        }
        left -= static_cast<std::uint64_t>(n);
    }
    return {};
}

// Opens the directory `parts[0..count)` below `root`, creating what is missing; never through a
// symbolic link. The errno of the failure otherwise.
std::pair<UniqueFd, int> open_directories(int root, const std::vector<std::string>& parts, std::size_t count) {
    UniqueFd current(::dup(root));
    if (!current.valid()) return {UniqueFd(), errno};
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = parts[i].c_str();
        if (::mkdirat(current.get(), name, 0755) != 0 && errno != EEXIST) return {UniqueFd(), errno};
        UniqueFd next(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) return {UniqueFd(), errno};
        current = std::move(next);
    }
    return {std::move(current), 0};
}

fs::path joined(const fs::path& destination, const std::vector<std::string>& parts, std::size_t count) {
    fs::path out = destination;
    for (std::size_t i = 0; i < count; ++i) out /= parts[i];
    return out;
}

class Extractor {
public:
    Extractor(const fs::path& archive, const fs::path& destination, int root, const SkillArchiveLimits& limits)
        : archive_(archive), destination_(destination), root_(root), limits_(limits) {}

    Status run(ArchiveReader& reader) {
        while (true) {
            auto next = reader.next("unreadable entry");
            if (!next) return process_error(archive_, reason_of(next.error()));
            if (!next.value()) return {};
            const ArchiveReader::Entry& entry = *next.value();
            if (++entries_ > limits_.max_entries) {
                return CliError::other("Failed to process " + display_path(archive_) + ": more than " +
                                       std::to_string(limits_.max_entries) + " entries");
            }
            VLX_TRY(extract_entry(reader, entry));
        }
    }

private:
    static CliError reason_of(const CliError& error) {
        const auto& cause = error.cause();
        return CliError::plain_message(cause ? cause->text : error.message());
    }

    Status extract_entry(ArchiveReader& reader, const ArchiveReader::Entry& entry) {
        const std::string name = shown(entry.path);
        std::vector<std::string> parts = enclosed_archive_path(entry.path);
        if (parts.empty()) {
            print_warning("Skipping archive entry `" + name + "`: its path is unsafe.");
            return {};
        }
        if (parts.size() == 1 && is_skill_md_name(parts.front())) {
            print_warning("Skipping archive entry `" + name + "`: it would overwrite SKILL.md.");
            return {};
        }
        const fs::path target = joined(destination_, parts, parts.size());
        const bool directory = entry.type == ArchiveReader::EntryType::Directory || entry.path.ends_with('/') ||
                               entry.path.ends_with('\\');
        if (directory) {
            auto [dir, err] = open_directories(root_, parts, parts.size());
            if (!dir.valid()) return CliError::io("Failed to create " + display_path(target), os_error_cause(err));
            return {};
        }
        if (entry.type != ArchiveReader::EntryType::File) {
            print_warning("Skipping archive entry `" + name + "`: it is not a regular file or directory.");
            return {};
        }
        if (entry.size && *entry.size > limits_.max_total_bytes - bytes_) return too_large();

        auto [parent, err] = open_directories(root_, parts, parts.size() - 1);
        if (!parent.valid()) {
            return CliError::io("Failed to create " + display_path(joined(destination_, parts, parts.size() - 1)),
                                os_error_cause(err));
        }
        const mode_t mode = (entry.perm & 0100) != 0 ? 0755 : 0644;
        UniqueFd out(::openat(parent.get(), parts.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!out.valid()) {
            if (errno == EEXIST) {
                print_warning("Skipping archive entry `" + name + "`: `" + shown(display_path(target)) +
                              "` was already written by another attachment.");
                return {};
            }
            return CliError::io("Failed to write " + display_path(target), last_os_error_cause());
        }
        const std::string write_failure = "Failed to write " + display_path(target);
        VLX_TRY(reader.read_data(
            [&](std::string_view chunk) -> Status {
                if (chunk.size() > limits_.max_total_bytes - bytes_) return too_large();
                bytes_ += chunk.size();
                if (int err = write_fd_all(out.get(), chunk); err != 0) return CliError::io(write_failure, os_error_cause(err));
                return {};
            },
            write_failure));
        if (int close_err = out.close(); close_err != 0) return CliError::io(write_failure, os_error_cause(close_err));
        return {};
    }

    CliError too_large() const {
        return CliError::other("Failed to process " + display_path(archive_) + ": it unpacks to more than " +
                               std::to_string(limits_.max_total_bytes) + " bytes");
    }

    const fs::path& archive_;
    const fs::path& destination_;
    int root_;
    SkillArchiveLimits limits_;
    std::uint64_t entries_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace

Result<std::vector<SkillArchiveFile>> collect_skill_files(const fs::path& directory) {
    Collector collector;
    VLX_TRY(collector.walk(directory, ""));
    std::sort(collector.files.begin(), collector.files.end(),
              [](const SkillArchiveFile& a, const SkillArchiveFile& b) { return a.archive_name < b.archive_name; });
    return std::move(collector.files);
}

Status write_skill_archive(const std::vector<SkillArchiveFile>& files, const fs::path& archive) {
    UniqueFd out(::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.valid()) return CliError::io("Failed to create " + display_path(archive), last_os_error_cause());
    auto zip = ZipWriter::open(out.get());
    if (!zip) return process_error(archive, zip.error());
    for (const SkillArchiveFile& file : files) VLX_TRY(copy_into_entry(file, archive, zip.value()));
    if (Status finished = zip->finish(); !finished) return process_error(archive, finished.error());
    if (int err = out.close(); err != 0) return CliError::io("Failed to write " + display_path(archive), os_error_cause(err));
    return {};
}

std::vector<std::string> enclosed_archive_path(std::string_view entry_name) {
    std::vector<std::string> parts;
    if (entry_name.empty() || entry_name.find('\0') != std::string_view::npos) return parts;
    if (entry_name.front() == '/' || entry_name.front() == '\\') return parts;
    std::string name(entry_name);
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string_view rest = name;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part == "..") return {};
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return parts;
}

Status extract_skill_archive(const fs::path& archive, const fs::path& destination, const SkillArchiveLimits& limits) {
    {
        UniqueFd probe(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
        if (!probe.valid()) return CliError::io("Failed to open " + display_path(archive), last_os_error_cause());
    }
    auto reader = ArchiveReader::open(archive, "cannot open the archive", ArchiveFormat::Zip);
    if (!reader) {
        const auto& cause = reader.error().cause();
        return CliError::other("Failed to process " + display_path(archive) + ": " +
                               (cause ? cause->text : reader.error().message()));
    }
    UniqueFd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return CliError::io("Failed to create " + display_path(destination), last_os_error_cause());
    Extractor extractor(archive, destination, root.get(), limits);
    return extractor.run(reader.value());
}

}  // namespace vlx
