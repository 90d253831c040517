/*
 * Gathers the files of a skill directory, packs them into a ZIP archive and unpacks such an
 * archive again. collect_skill_files lets a Collector walk the tree and returns a sorted list;
 * write_skill_archive takes such a list and streams the files one after another through
 * copy_into_entry into a ZipWriter. Files may change between the two calls, so each is checked
 * again once it is opened. Extraction shares nothing with that path: it fills in a set of rules
 * and hands the work to extract_archive.
 */
#include "commands/skills/skill_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "status.h"
#include "util/archive.h"
#include "util/archive_extract.h"
#include "util/ascii.h"
#include "util/dir_reader.h"
#include "util/fd_io.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace vlx::skills {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool is_skill_md_name(std::string_view name) { return equal_ignoring_ascii_case(name, "SKILL.md"); }

// Its recursive calls all append to the one `files` vector, in whatever order the directory
// listings give; collect_skill_files sorts afterwards.
class Collector {
public:
    Status walk(const fs::path& directory, const std::string& prefix) {
        std::vector<std::string> names;
        if (DirReader listing(directory.c_str()); !listing.read_names(names)) {
            return read_error(directory, listing.error());
        }
        for (const std::string& name : names) {
            if (!is_valid_utf8(name) || name.starts_with('.')) continue;
            // An empty prefix marks the top directory, so `docs/SKILL.md` is collected while
            // `skill.md` at the top is not. The archive name is compared exactly, so
            // `Skill-Files.zip` is collected like other files.
            if (prefix.empty() && (name == SKILL_FILES_ARCHIVE_NAME || is_skill_md_name(name))) continue;
            std::string archive_name = prefix.empty() ? name : prefix + "/" + name;
            fs::path path = directory / name;
            struct stat st {};
            // lstat describes the link itself. stat would follow it, so the link test below would
            // not match and a link to a parent directory could lead the walk in circles.
            if (::lstat(path.c_str(), &st) != 0) return read_error(directory, errno);
            if (S_ISLNK(st.st_mode)) {
                print_warning("Skipping `" + HumanText::one_line(archive_name) + "`: symlinks are not uploaded.");
            } else if (S_ISDIR(st.st_mode)) {
                // Directories are descended into but not recorded, so an empty one leaves no trace
                // in the list. A failure at any depth ends the whole walk.
                VLX_TRY(walk(path, archive_name));
            } else if (S_ISREG(st.st_mode)) {
                files.push_back({std::move(path), std::move(archive_name)});
            } else {
                print_warning("Skipping `" + HumanText::one_line(archive_name) + "`: it is not a regular file.");
            }
        }
        return {};
    }

    std::vector<SkillArchiveFile> files;

private:
    static CliError read_error(const fs::path& directory, int error) {
        return CliError::io("Failed to read " + display_path(directory), os_error_cause(error));
    }
};

// Without a headline cause, the reason is the ZIP error's own message, or the text of its cause
// when that message is empty.
CliError process_error(const fs::path& archive, const CliError& zip_error) {
    std::string message = "Failed to process " + display_path(archive);
    // A cause that is a headline (a library that cannot be loaded) is kept as the reason.
    if (const auto& cause = zip_error.cause(); cause && cause->headline) return CliError::io(std::move(message), cause);
    std::string reason = zip_error.message();
    if (const auto& cause = zip_error.cause(); cause && reason.empty()) reason = cause->text;
    return CliError::other(message + ": " + reason);
}

// Copies exactly as many bytes as fstat reported, because that size is announced to begin_file
// first. With full reads, 150,000 bytes go over as 65,536, 65,536 and 18,928. Bytes appended
// meanwhile are left out, and an empty file gets an entry without data.
Status copy_into_entry(const SkillArchiveFile& file, const fs::path& archive, ZipWriter& zip) {
    // A file swapped for a pipe or a link since it was collected is not read.
    UniqueFd in(::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // O_NOFOLLOW makes the open fail if the last path component is a link; without O_NONBLOCK,
    // opening a pipe that has no writer would hang.
    if (!in.valid()) return CliError::io("Failed to read " + display_path(file.path), last_os_error_cause());
    struct stat st {};
    // Asking the descriptor instead of the path ties the type and size to the very file that is
    // read below.
    if (::fstat(in.get(), &st) != 0)
        return CliError::io("Failed to read " + display_path(file.path), last_os_error_cause());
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
        ssize_t n =
            read_fd_some(in.get(), buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk)));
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
    // The writer works on the bare descriptor while `out` keeps ownership, so `out` must stay open
    // until finish has returned.
    auto zip = ZipWriter::open(out.get());
    if (!zip) return process_error(archive, zip.error());
    for (const SkillArchiveFile& file : files) VLX_TRY(copy_into_entry(file, archive, zip.value()));
    if (Status finished = zip->finish(); !finished) return process_error(archive, finished.error());
    // Closing explicitly, not in the destructor, lets an error that only shows up at close reach
    // the caller.
    if (int err = out.close(); err != 0)
        return CliError::io("Failed to write " + display_path(archive), os_error_cause(err));
    return {};
}

Status extract_skill_archive(const fs::path& archive, const fs::path& destination, const SkillArchiveLimits& limits,
                             const SkillArchiveNames& names) {
    // The preset for skill files comes first; the limits and display names are then set on top of
    // it.
    ExtractRules rules = ExtractRules::skill_files([](std::string_view warning) { print_warning(warning); });
    rules.max_entries = limits.max_entries;
    rules.max_bytes = limits.max_total_bytes;
    rules.shown_archive = names.archive;
    rules.shown_destination = names.destination;
    auto extracted = extract_archive(archive, destination, rules);
    if (!extracted) return std::move(extracted).error();
    return {};
}

}  // namespace vlx::skills
