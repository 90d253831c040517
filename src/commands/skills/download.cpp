// `vlx skills download`.
#include "commands/skills/download.h"
#include "commands/context.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "commands/shared/pages/page_answers.h"
#include "commands/skills/api.h"
#include "commands/skills/skill_archive.h"
#include "commands/skills/skill_database.h"
#include "commands/skills/skill_md.h"
#include "commands/skills/skills.h"
#include "status.h"
#include "util/ascii.h"
#include "util/atomic_file.h"
#include "util/env.h"
#include "util/fd_io.h"
#include "util/file_lock.h"
#include "util/move_journal.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"
#include "util/utf8.h"
#include "util/whitespace.h"
#include "util/working_names.h"

namespace vlx::skills {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

bool exists_no_follow(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing what is at `to`; 0 or the errno of the failure.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: the closest we can get.
    if (exists_no_follow(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Messages name the file `shown`, where it ends up.
Status write_new_file(const fs::path& path, std::string_view content, const fs::path& shown) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) return context_write_path(shown, last_os_error_cause());
    int err = write_fd_all(fd.get(), content);
    if (int closed = fd.close(); err == 0) err = closed;
    if (err != 0) return context_write_path(shown, os_error_cause(err));
    return {};
}

// Puts the page's Files attachments into the staging directory, which becomes `target`.
Status download_attachments(const PublicApiClient& client, const PageWithProperties& page,
                            std::string_view files_property, const fs::path& staging, const fs::path& target) {
    for (const SkillPageFile& entry : skill_page_files(page, files_property)) {
        std::optional<std::string> file_name = attachment_file_name(entry.name);
        if (!file_name) {
            print_warning("Skipping attachment `" + HumanText::one_line(entry.name) +
                          "`: its name cannot be written next to SKILL.md.");
            continue;
        }
        const HumanText shown = HumanText::one_line(*file_name);
        if (entry.external) {
            print_warning("Skipping external file `" + shown + "`: only files stored in Vellix are downloaded.");
            continue;
        }
        if (!entry.url) {
            print_warning("Skipping `" + shown + "`: no downloadable URL (folders are not supported yet).");
            continue;
        }
        if (!skills::is_allowed_download_url(*entry.url, client.base_url)) {
            print_warning("Skipping `" + shown + "`: its download address is not https.");
            continue;
        }
        if (*file_name == SKILL_FILES_ARCHIVE_NAME) {
            auto scratch = TempDir::create(".tmp");
            if (!scratch) {
                return CliError::io("Failed to create a temporary directory for the attachment archive",
                                    scratch.error().cause());
            }
            const fs::path archive = scratch->path() / SKILL_FILES_ARCHIVE_NAME;
            VLX_TRY(skills::download_to_file(client, *entry.url, archive, *file_name));
            VLX_TRY(extract_skill_archive(archive, staging, {}, {.archive = *file_name, .destination = target}));
            continue;
        }
        const fs::path destination = staging / *file_name;
        if (exists_no_follow(destination)) {
            print_warning("Skipping attachment `" + shown + "`: another attachment already wrote that file.");
            continue;
        }
        VLX_TRY(skills::download_to_file(client, *entry.url, destination, target / *file_name));
    }
    return {};
}

}  // namespace

std::optional<std::string> attachment_file_name(std::string_view name) {
    std::string unified(name);
    for (char& c : unified) {
        if (c == '\\') c = '/';
    }
    std::string_view last = unified;
    if (auto slash = last.rfind('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
    last = trim_unicode_whitespace(last);
    if (last.empty() || last == "." || last == ".." || equal_ignoring_ascii_case(last, SKILL_MD_FILE_NAME)) {
        return std::nullopt;
    }
    return std::string(last);
}

CliError skill_directory_exists_error(const fs::path& target) {
    return CliError::other("`" + display_path(target) + "` already exists.",
                           "Pass --force to replace the existing skill directory.");
}

namespace {

// The record a forced download keeps in its backup directory of the skill directory it put in
// place: its identity and modification time, written before it takes the skill's place (the
// rename keeps both), then its change time once it is there. A killed download's backup is
// removed only while that very directory is still in place unchanged.
constexpr const char* kInstalledRecordName = ".installed";

struct InstalledRecord {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t mtime_sec = 0;
    std::int64_t mtime_nsec = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> ctime;  // none: killed before it was known
};

std::string encode_installed_record(const struct stat& st, bool with_ctime) {
    std::string out = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                      std::to_string(st.st_mtim.tv_sec) + " " + std::to_string(st.st_mtim.tv_nsec) + "\n";
    if (with_ctime) out += std::to_string(st.st_ctim.tv_sec) + " " + std::to_string(st.st_ctim.tv_nsec) + "\n";
    return out;
}

std::optional<InstalledRecord> decode_installed_record(std::string_view text) {
    std::vector<std::int64_t> numbers;
    for (std::size_t pos = 0; pos < text.size();) {
        if (text[pos] == ' ' || text[pos] == '\n') {
            ++pos;
            continue;
        }
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
        if (ec != std::errc()) return std::nullopt;
        numbers.push_back(value);
        pos = static_cast<std::size_t>(end - text.data());
    }
    if (numbers.size() != 4 && numbers.size() != 6) return std::nullopt;
    InstalledRecord record{static_cast<std::uint64_t>(numbers[0]), static_cast<std::uint64_t>(numbers[1]), numbers[2],
                           numbers[3], std::nullopt};
    if (numbers.size() == 6) record.ctime.emplace(numbers[4], numbers[5]);
    return record;
}

// Whether `st` is the directory the record describes, unchanged since.
bool is_installed_copy(const struct stat& st, const InstalledRecord& record) {
    if (!S_ISDIR(st.st_mode) || static_cast<std::uint64_t>(st.st_dev) != record.dev ||
        static_cast<std::uint64_t>(st.st_ino) != record.ino || st.st_mtim.tv_sec != record.mtime_sec ||
        st.st_mtim.tv_nsec != record.mtime_nsec) {
        return false;
    }
    return !record.ctime || (st.st_ctim.tv_sec == record.ctime->first && st.st_ctim.tv_nsec == record.ctime->second);
}

// The record in a backup directory; none when there is none or it is no record.
std::optional<InstalledRecord> read_installed_record(int backup_dir) {
    UniqueFd fd(::openat(backup_dir, kInstalledRecordName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 256) return std::nullopt;
    std::string text;
    if (read_fd_all(fd.get(), text) != 0) return std::nullopt;
    return decode_installed_record(text);
}

// The mode a new directory would have, not the private one of a temporary directory.
void give_new_directory_mode(int dir_fd) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(dir_fd, 0777 & ~mask);
}

// Test builds: VLX_TEST_SKILL_KILL_AT="renamed" (right after the new copy took the skill's
// place) or "recorded" (once its change time is recorded too) ends a forced download there.
void planted_kill(std::string_view instant) { kill_if_planted("VLX_TEST_SKILL_KILL_AT", instant); }

// Removes the staging directories of downloads that died, whatever their mode: named as one,
// a directory (not a link) of this user with the lock file of a download in it, and neither
// the directory nor that file locked by a download still running.
void remove_abandoned_marked_staging(const fs::path& parent) {
    UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent_fd.valid()) return;
    int err = 0;
    for (const std::string& name : directory_names_at(parent_fd.get(), &err)) {
        if (!is_temp_name(name, kSkillStagingPrefix)) continue;
        UniqueFd dir(::openat(parent_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!dir.valid() || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        struct stat lock_st {};
        if (::fstatat(dir.get(), kSkillStagingLockName, &lock_st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(lock_st.st_mode) || lock_st.st_uid != ::geteuid()) {
            continue;
        }
        if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) continue;
        const fs::path path = parent / name;
        auto running = FileLock::try_acquire(path / kSkillStagingLockName);
        if (!running || !running->has_value()) continue;
        std::error_code ec;
        fs::remove_all(path, ec);  // its lock file with it, while the lock is held
    }
}

// What a killed download left in `parent`: a skill directory moved aside returns to its place
// when nothing has taken it, and goes when the copy that download put there is still in place
// unchanged (the download was done but for this). Otherwise it is kept beside its place, named
// for what took the place: that copy changed since, or something else. A staging directory goes.
void recover_interrupted_downloads(const fs::path& parent) {
    UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (AbandonedStaging& backup : abandoned_staging_directories(parent, kSkillBackupPrefix)) {
        const fs::path path = parent / backup.name;
        const std::string_view tag = std::string_view(backup.name).substr(kSkillBackupPrefix.size());
        const std::optional<InstalledRecord> installed = read_installed_record(backup.dir.get());
        bool kept = false;
        std::error_code ec;
        for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name == kInstalledRecordName) continue;
            const fs::path place = parent / name;
            if (!exists_no_follow(place) && rename_no_replace(it->path(), place) == 0) {
                print_warning("Restored " + display_path(place) + " after an interrupted download.");
                continue;
            }
            UniqueFd copy(::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st {};
            const bool copy_there = copy.valid() && ::fstat(copy.get(), &st) == 0 && installed;
            if (copy_there && is_installed_copy(st, *installed)) {
                // The download was done but for removing the skill it replaced, and giving its
                // copy the mode of a new directory.
                if ((st.st_mode & 07777) == 0700) give_new_directory_mode(copy.get());
                std::error_code removed;
                fs::remove_all(it->path(), removed);
                if (removed) kept = true;
                continue;
            }
            const bool changed_copy = copy_there && static_cast<std::uint64_t>(st.st_dev) == installed->dev &&
                                      static_cast<std::uint64_t>(st.st_ino) == installed->ino;
            std::optional<std::string> kept_name;
            if (parent_fd.valid())
                kept_name = keep_beside(backup.dir.get(), name, parent_fd.get(), name, kKeptSkillInfix, tag);
            const std::optional<fs::path> kept_as =
                kept_name ? std::optional<fs::path>(parent / *kept_name) : std::nullopt;
            if (!kept_as) {
                kept = true;
                print_warning("The skill set aside by an interrupted download stays at " + display_path(it->path()) +
                              ": it could not be moved beside " + display_path(place) + ".");
                continue;
            }
            if (changed_copy) {
                print_warning("Kept the skill replaced by an interrupted download as " + display_path(*kept_as) +
                              ": the downloaded copy at " + display_path(place) + " has changed since.");
            } else {
                print_warning("Kept the skill set aside by an interrupted download as " + display_path(*kept_as) +
                              ": " + display_path(place) + " exists now.");
            }
        }
        if (!kept && !ec) fs::remove_all(path, ec);
    }
    for (AbandonedStaging& staging : abandoned_staging_directories(parent, kSkillStagingPrefix)) {
        // One still empty may have just been made by a command that has yet to lock it.
        std::error_code ec;
        if (!fs::is_empty(parent / staging.name, ec) && !ec) fs::remove_all(parent / staging.name, ec);
    }
    remove_abandoned_marked_staging(parent);
}

}  // namespace

Status install_skill_directory(TempDir staging, const fs::path& target, bool force) {
    std::optional<TempDir> backup;
    std::optional<UniqueFd> backup_held;
    fs::path previous;
    if (exists_no_follow(target)) {
        if (!force) return skill_directory_exists_error(target);
        const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
        auto created = TempDir::create_in(parent, kSkillBackupPrefix);
        if (!created) {
            return CliError::io("Failed to create a backup directory in " + display_path(parent),
                                created.error().cause());
        }
        backup.emplace(std::move(created).value());
        auto held = hold_staging_directory(backup->path());
        if (!held) return std::move(held).error();
        backup_held.emplace(std::move(held).value());
        // Named as the skill directory, so that a command after a kill knows where it goes back.
        previous = backup->path() / target.filename();
        if (::rename(target.c_str(), previous.c_str()) != 0) {
            return CliError::io("Failed to move " + display_path(target) + " aside", last_os_error_cause());
        }
    }
    const fs::path staged = staging.release();
    const fs::path record = backup ? backup->path() / kInstalledRecordName : fs::path();
    int err = 0;
    if (backup) {
        struct stat st {};
        if (::lstat(staged.c_str(), &st) != 0) err = errno;
        else if (OsStatus written = write_file_atomically(record, encode_installed_record(st, false)); !written)
            err = written.error_number();
    }
    if (err == 0) err = rename_no_replace(staged, target);
    if (err == 0) {
        if (backup) {
            planted_kill("renamed");
            struct stat st {};
            if (::lstat(target.c_str(), &st) == 0)
                (void)write_file_atomically(record, encode_installed_record(st, true));
            planted_kill("recorded");
            // The replaced skill goes first, its record last: a kill in between leaves the record
            // that tells the next command the rest is to go too.
            std::error_code ec;
            fs::remove_all(previous, ec);
        }
        return {};  // the backup, if any, goes with its guard
    }

    std::string message = "Failed to move the downloaded skill into " + display_path(target);
    if (backup) {
        if (rename_no_replace(previous, target) != 0) {
            backup->release();
            message += "; the previous copy is preserved at " + display_path(previous);
        }
    }
    std::error_code ec;
    fs::remove_all(staged, ec);
    return CliError::io(std::move(message), os_error_cause(err));
}

Status run_download(const DownloadArgs& args, const CommandContext& scope) {
    VLX_TRY_ASSIGN(PublicApiSession api, scope.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    VLX_TRY_ASSIGN(PageWithProperties page, skills::get_page(client, args.page));
    VLX_TRY_ASSIGN(SkillPropertyIds ids, check_skill_page(client, page, args.page));

    SkillMd skill;
    skill.name = skill_name_from_title(skill_page_title(page));
    skill.description = skill_page_description(page, ids);
    skill.vellix_page_id = args.page;
    if (trim_unicode_whitespace(skill.description).empty()) {
        print_warning("The skill has no description; `vlx skills upload` will refuse to push it back until one is "
                      "added.");
    } else if (utf8_char_count(skill.description) > 1024) {
        print_warning("The skill description exceeds 1024 characters; `vlx skills upload` will refuse to push it "
                      "back until it is shortened.");
    }

    constexpr std::string_view markdown_context = "Failed to parse the page markdown response";
    VLX_TRY_ASSIGN(json::RawValue markdown,
                   fetch_public_answer<json::RawValue>(client, "GET", shared::pages::page_path(args.page, "/markdown"),
                                                       std::nullopt, markdown_context));
    VLX_TRY_ASSIGN(PageMarkdown content, shared::pages::read_page_markdown(markdown, markdown_context));
    if (content.truncated) {
        return CliError::api_with_hint("Page content was truncated; refusing to write an incomplete SKILL.md.",
                                       "Inspect `unknown_block_ids` with `vlx pages get " + args.page + " --json`.");
    }
    skill.body = std::move(*content.markdown);
    if (trim_unicode_whitespace(skill.body).empty()) {
        print_warning("The page has no content; `vlx skills upload` will refuse to push the skill back until the "
                      "body is filled in.");
    }

    const fs::path parent = args.directory.value_or(".");
    const fs::path target = parent / skill.name;
    recover_interrupted_downloads(parent);
    if (exists_no_follow(target) && !args.force) return skill_directory_exists_error(target);
    // Parents made for the skill go again with any failure, and with a signal.
    auto parents = NewParents::create(parent, "Failed to create directory " + display_path(parent));
    if (!parents) return context_create_path(parent, parents.error().cause());
    auto staging = TempDir::create_in(parent, kSkillStagingPrefix);
    if (!staging) return context_create_staging_dir_in(parent, staging.error().cause());
    VLX_TRY_ASSIGN(UniqueFd held, hold_staging_directory(staging->path()));
    const fs::path running_path = staging->path() / kSkillStagingLockName;
    VLX_TRY_ASSIGN(FileLock running, FileLock::acquire(running_path, "the skill download"));

    VLX_TRY_ASSIGN(std::string rendered, render_skill_md(skill));
    VLX_TRY(write_new_file(staging->path() / SKILL_MD_FILE_NAME, rendered, target / SKILL_MD_FILE_NAME));
    if (ids.files) VLX_TRY(download_attachments(client, page, ids.files->name, staging->path(), target));
    {
        SignalHold hold;
        // Still private and held, the directory is known for a download's own without its lock
        // file, which must not go into the skill.
        if (::unlink(running_path.c_str()) != 0) {
            return CliError::io("Failed to remove " + display_path(running_path), last_os_error_cause());
        }
        VLX_TRY(install_skill_directory(std::move(staging).value(), target, args.force));
        parents->keep();
        give_new_directory_mode(held.get());
    }
    print_success("Downloaded skill to " + display_path(target));
    return {};
}

}  // namespace vlx::skills
