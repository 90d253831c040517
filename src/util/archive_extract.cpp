#include "util/archive_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>

#include "build_config.h"
#include "util/ascii.h"
#include "util/atomic_file.h"
#include "util/env.h"
#include "util/fd_io.h"
#include "util/file_lock.h"
#include "util/move_journal.h"
#include "util/signal_cleanup.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"
#include "util/utf8.h"
#include "util/working_names.h"

namespace fs = std::filesystem;

namespace vlx {

ArchiveWords archive_words(TemplateSource kind) {
    if (kind == TemplateSource::Template) return {"template", "Template", "Use a smaller template repository."};
    return {"source", "Source", "Upload a smaller source project."};
}

ExtractRules ExtractRules::source() {
    ExtractRules rules;
    rules.words = archive_words(TemplateSource::Source);
    rules.utf8_top_level = true;
    return rules;
}

ExtractRules ExtractRules::project_template(const std::optional<std::string>& subdirectory) {
    ExtractRules rules;
    rules.words = archive_words(TemplateSource::Template);
    rules.drop_top_folder = true;
    rules.utf8_top_level = true;
    if (subdirectory) {
        std::string_view rest = *subdirectory;
        while (!rest.empty()) {
            std::size_t slash = rest.find('/');
            std::string_view part = rest.substr(0, slash);
            if (!part.empty() && part != ".") rules.subdirectory.emplace_back(part);
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
    }
    return rules;
}

ExtractRules ExtractRules::as_code_template() {
    ExtractRules rules;
    rules.words = archive_words(TemplateSource::Template);
    rules.drop_top_folder = true;
    rules.links = LinkRule::CopyOrDrop;
    rules.drop_special_entries = true;
    return rules;
}

ExtractRules ExtractRules::skill_files(std::function<void(std::string_view)> warn) {
    ExtractRules rules;
    rules.format = ArchiveFormat::Zip;
    rules.words = {"skill file", "Skill file", ""};
    rules.strictness = ArchiveStrictness::SkipWithWarning;
    rules.links = LinkRule::Drop;
    rules.drop_special_entries = true;
    rules.reserved_top_level = {"SKILL.md"};
    rules.max_bytes = std::uint64_t{1} << 30;
    rules.max_entries = 10'000;
    rules.warn = std::move(warn);
    return rules;
}

ExtractRules ExtractRules::release() {
    ExtractRules rules;
    rules.words = {"release", "Release", ""};
    rules.links = LinkRule::Drop;
    rules.drop_special_entries = true;
    rules.max_bytes = std::uint64_t{1} << 30;
    rules.max_entries = 10'000;
    return rules;
}

bool is_reserved_working_name(std::string_view name) {
    for (std::string_view prefix : {kStagingPrefix, kSkillStagingPrefix, kSkillBackupPrefix, kUpdateWorkDirPrefix}) {
        if (name.starts_with(prefix)) return true;
    }
    for (std::string_view infix : {kKeptOriginalInfix, kKeptSkillInfix}) {
        if (name.find(infix) != std::string_view::npos) return true;
    }
    const bool lock_being_made =
        name.starts_with(kDirectoryLockName) && name.substr(kDirectoryLockName.size()) == kNewLockSuffix;
    return name == kDirectoryLockName || lock_being_made || name == kSkillStagingLockName ||
           is_lock_file_name(name, kStateLockPrefix);
}

namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::size_t kPathMax = 4095;

std::string mib(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)); }

// An entry's name made fit for a message: valid UTF-8, and cut short when very long.
std::string shown_entry_name(std::string_view raw) {
    std::string text = utf8_lossy(raw);
    constexpr std::size_t kKeep = 120;
    if (text.size() <= kKeep + 40) return text;
    std::size_t cut = utf8_floor_boundary(text, kKeep);
    return text.substr(0, cut) + "… (" + std::to_string(raw.size()) + " bytes)";
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out;
}

bool is_at_or_below(std::string_view path, std::string_view base) {
    return base.empty() || path == base ||
           (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
}

// The limits of the rules, lowered in test builds by VLX_TEST_ARCHIVE_LIMITS.
void apply_test_limits(ExtractRules& rules) {
#if VLX_TEST_HOOKS
    auto text = env_setting("VLX_TEST_ARCHIVE_LIMITS");
    if (!text) return;
    std::uint64_t* fields[] = {&rules.max_bytes, &rules.max_entries, &rules.stream_cap};
    std::string_view rest = *text;
    for (std::uint64_t* field : fields) {
        std::size_t comma = rest.find(',');
        std::string_view part = rest.substr(0, comma);
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec == std::errc() && end == part.data() + part.size()) *field = std::min(*field, value);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
#else
    (void)rules;
#endif
}

constexpr const char* kReservedNameReason = "a name vlx uses for its own working files";

// The name an entry stands for below the destination.
struct MappedName {
    enum class Verdict { Keep, OutsideSelection, Unsafe } verdict = Verdict::Keep;
    std::vector<std::string> parts;
    std::string reason;  // why an unsafe name is unsafe, when it needs saying
};

// Splits a name at "/" and "\", dropping empty and "." components; a root or ".." makes it unsafe.
MappedName split_name(std::string_view name, bool* rooted = nullptr) {
    MappedName out;
    if (rooted) *rooted = !name.empty() && (name.front() == '/' || name.front() == '\\');
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
        std::string_view part = name.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        out.parts.emplace_back(part);
    }
    return out;
}

MappedName map_name(std::string_view raw, const ExtractRules& rules) {
    bool rooted = false;
    MappedName out = split_name(raw, &rooted);
    if (raw.find('\0') != std::string_view::npos) rooted = true;
    if (rooted) {
        out.verdict = MappedName::Verdict::Unsafe;
        return out;
    }
    if (rules.drop_top_folder) {
        if (out.parts.empty()) {
            out.verdict = MappedName::Verdict::OutsideSelection;
            return out;
        }
        out.parts.erase(out.parts.begin());
        const auto& sub = rules.subdirectory;
        if (!sub.empty()) {
            if (out.parts.size() <= sub.size() || !std::equal(sub.begin(), sub.end(), out.parts.begin())) {
                out.verdict = MappedName::Verdict::OutsideSelection;
                return out;
            }
            out.parts.erase(out.parts.begin(), out.parts.begin() + static_cast<std::ptrdiff_t>(sub.size()));
        }
    }
    if (out.parts.empty()) {
        out.verdict = MappedName::Verdict::OutsideSelection;
        return out;
    }
    std::size_t length = 0;
    for (const std::string& part : out.parts) {
        if (part == "..") {
            out.verdict = MappedName::Verdict::Unsafe;
            return out;
        }
        if (is_reserved_working_name(part)) {
            out.verdict = MappedName::Verdict::Unsafe;
            out.reason = kReservedNameReason;
            return out;
        }
        if (part.size() > kNameMax) {
            out.verdict = MappedName::Verdict::Unsafe;
            out.reason = "a name longer than " + std::to_string(kNameMax) + " bytes";
            return out;
        }
        length += part.size() + 1;
    }
    if (length > kPathMax) {
        out.verdict = MappedName::Verdict::Unsafe;
        out.reason = "a path longer than " + std::to_string(kPathMax) + " bytes";
    }
    return out;
}

// The name as a message shows it: as stored, without the wrapping folder of a template.
std::string shown_name(std::string_view raw, const ExtractRules& rules) {
    if (rules.drop_top_folder && !raw.empty() && raw.front() != '/' && raw.front() != '\\') {
        std::size_t sep = raw.find_first_of("/\\");
        raw = sep == std::string_view::npos ? std::string_view() : raw.substr(sep + 1);
        const std::string selected = joined(rules.subdirectory, rules.subdirectory.size()) + "/";
        if (!rules.subdirectory.empty() && raw.starts_with(selected)) raw.remove_prefix(selected.size());
    }
    return shown_entry_name(raw);
}

// A link set aside until every entry is in place.
struct LinkRecord {
    std::string path;    // below the root, "/" between components
    std::string target;  // what it names, below the root; empty: the root itself
    std::string shown_path;
    // Messages name `target` ("." for the root), or the link's own text when it names no place
    // below the root.
    std::string shown_target;
    bool alive = true;
};

CliError unsafe_link_error(const ExtractRules& rules, const LinkRecord& link) {
    return CliError::other("Unsafe link target in " + rules.words.lower + " archive: " + link.shown_path + " -> " +
                           link.shown_target);
}

enum class NodeType : std::uint8_t { Directory, File, Link };

struct Node {
    NodeType type = NodeType::Directory;
    std::size_t link = 0;    // the record of a link
    std::uint64_t size = 0;  // of a file
};

// The warning of an entry a lenient archive leaves out.
void warn_skipped(const ExtractRules& rules, std::string_view name, std::string_view why) {
    if (rules.warn) rules.warn("Skipping archive entry `" + std::string(name) + "`: " + std::string(why));
}

// A failure of the move into place, or of what it needs (the target, its parents, the staging
// directory): the system's reason, shown without --verbose, after the place as the user knows it
// (when it is not the target itself).
CliError move_failure(std::string message, const fs::path& place, int err) {
    std::string reason = os_error_cause(err)->text;
    if (!place.empty()) reason = display_path(place) + ": " + reason;
    return CliError::io(std::move(message), make_headline_cause(std::move(reason)));
}

// The same for an error made below (a temporary directory, the parents) whose reason is a cause.
CliError with_reason(CliError error) {
    if (!error.cause() || error.headline() != error.message()) return error;
    return CliError::io(error.message(), make_headline_cause(error.cause()->text));
}

// A failure of the file system while the tree is written or placed below `destination`: a
// lenient archive names the item, a strict one the destination.
CliError placing_failure(const ExtractRules& rules, const fs::path& destination, const std::string& relative, int err) {
    if (rules.strictness == ArchiveStrictness::SkipWithWarning) {
        return CliError::io("Failed to write " + display_path(destination / relative), os_error_cause(err));
    }
    return CliError::io("Failed to safely extract " + rules.words.lower + " into " + display_path(destination),
                        os_error_cause(err));
}

// The one pass over the archive: every entry checked against the rules and written below the
// staging directory `root` as it comes, every limit counted as it goes; then the rest of the
// stream checked, and the links copied once what they cost has been counted.
class Extraction {
public:
    // `shown_root` is the destination as messages name it.
    Extraction(const fs::path& archive, const ExtractRules& rules, int root, fs::path shown_root)
        : archive_(archive), rules_(rules), root_(root), root_path_(std::move(shown_root)) {}

    // The links, once run: those still alive were copied.
    const std::vector<LinkRecord>& links() const { return links_; }

    Result<ArchiveSummary> run() {
        VLX_TRY(read_entries());
        VLX_TRY(settle_links());
        set_directory_times();
        return std::move(summary_);
    }

private:
    bool strict() const { return rules_.strictness == ArchiveStrictness::Refuse; }

    void warn(std::string_view name, std::string_view why) const { warn_skipped(rules_, name, why); }
    std::string shown_archive() const { return rules_.shown_archive.value_or(display_path(archive_)); }

    // A failure of the archive itself (unreadable, beyond a limit).
    CliError archive_failure(std::string message, std::string reason, bool io) const {
        if (!strict()) return CliError::other("Failed to process " + shown_archive() + ": " + reason);
        if (io) return CliError::io(std::move(message), make_cause(std::move(reason)));
        return CliError::other(std::move(message), rules_.words.limit_hint);
    }
    CliError read_failure(const CliError& error, std::string message) const {
        const auto& cause = error.cause();
        // The reader's cause as it is: one that says why nothing could be read at all (no
        // usable libarchive) is a headline.
        if (strict() && cause) return CliError::io(std::move(message), cause);
        return archive_failure(std::move(message), cause ? cause->text : error.message(), true);
    }
    // A failed read of the archive: past the stream cap, or damaged.
    CliError read_failure(const ArchiveReader& reader, const CliError& error, std::string message) const {
        if (reader.over_stream_cap()) return too_large(rules_.stream_cap);
        return read_failure(error, std::move(message));
    }
    CliError too_large(std::uint64_t limit) const {
        return archive_failure(rules_.words.title + " contents exceed the " + mib(limit) + " MiB extraction limit.",
                               "it unpacks to more than " + std::to_string(limit) + " bytes", false);
    }
    CliError too_many() const {
        const std::string n = std::to_string(rules_.max_entries);
        return archive_failure(rules_.words.title + " contains more than " + n + " entries.",
                               "more than " + n + " entries", false);
    }
    CliError write_failure(const std::string& relative, int err) const {
        return placing_failure(rules_, root_path_, relative, err);
    }
    CliError unsafe_path(const std::string& name, const std::string& reason) const {
        return CliError::other("Unsafe path in " + rules_.words.lower + " archive: " + name +
                               (reason.empty() ? "" : " (" + reason + ")"));
    }
    CliError unsafe_link(const LinkRecord& link) const { return unsafe_link_error(rules_, link); }
    CliError conflict(const std::string& name) const {
        return CliError::other("Conflicting entries in " + rules_.words.lower + " archive: " + name +
                               " (a file and a directory of one name)");
    }

    Status read_entries() {
        {
            UniqueFd probe(::open(archive_.c_str(), O_RDONLY | O_CLOEXEC));
            if (!probe.valid()) {
                if (!strict()) return CliError::io("Failed to open " + shown_archive(), last_os_error_cause());
                return CliError::io("Failed to open temporary " + rules_.words.lower + " archive",
                                    last_os_error_cause());
            }
        }
        const std::string read_message = "Failed to read " + rules_.words.lower + " archive";
        auto opened = ArchiveReader::open(archive_, read_message, rules_.format, rules_.stream_cap);
        if (!opened) return read_failure(opened.error(), read_message);
        ArchiveReader reader = std::move(opened).value();
        const std::string entry_message = read_message + " entry";
        while (true) {
            auto next = reader.next(entry_message);
            if (!next) return read_failure(reader, next.error(), entry_message);
            if (!next.value()) break;
            VLX_TRY(take_entry(reader, *next.value(), entry_message));
        }
        // The rest of the stream: the tar stream's padding, the gzip trailer, nothing after it.
        auto within = reader.finish_stream("Failed to validate " + rules_.words.lower + " gzip trailer");
        if (!within) return read_failure(reader, within.error(), within.error().message());
        if (!*within) return too_large(rules_.stream_cap);
        return {};
    }

    Status take_entry(ArchiveReader& reader, const ArchiveReader::Entry& entry, const std::string& entry_message) {
        MappedName mapped = map_name(entry.path, rules_);
        if (mapped.verdict == MappedName::Verdict::OutsideSelection) return {};
        const std::string name = shown_name(entry.path, rules_);
        if (++summary_.entry_count > rules_.max_entries) return too_many();
        if (mapped.verdict == MappedName::Verdict::Unsafe) {
            if (strict()) return unsafe_path(name, mapped.reason);
            warn(name, "its path is unsafe.");
            return {};
        }
        std::vector<std::string>& parts = mapped.parts;
        for (const std::string& reserved : rules_.reserved_top_level) {
            if (parts.size() == 1 && equal_ignoring_ascii_case(parts.front(), reserved)) {
                warn(name, "it would overwrite " + reserved + ".");
                return {};
            }
        }
        if (rules_.utf8_top_level && !is_valid_utf8(parts.front())) {
            return CliError::other(rules_.words.title + " path is not valid UTF-8: " + name);
        }

        ArchiveReader::EntryType type = entry.type;
        if (type == ArchiveReader::EntryType::File && !entry.path.empty() &&
            (entry.path.back() == '/' || entry.path.back() == '\\')) {
            type = ArchiveReader::EntryType::Directory;
        }
        const bool is_link = type == ArchiveReader::EntryType::Symlink || type == ArchiveReader::EntryType::Hardlink;
        if (type == ArchiveReader::EntryType::Other || (is_link && rules_.links == LinkRule::Drop)) {
            if (!is_link && strict() && !rules_.drop_special_entries) {
                return CliError::other("Unsupported entry type in " + rules_.words.lower + " archive: " + name);
            }
            if (!strict()) warn(name, "it is not a regular file or directory.");
            return {};
        }

        const std::uint64_t declared = type == ArchiveReader::EntryType::File ? entry.size.value_or(0) : 0;
        if (declared > rules_.max_bytes - bytes_) return too_large(rules_.max_bytes);
        bytes_ += declared;

        const std::string path = joined(parts, parts.size());
        const NodeType node_type = type == ArchiveReader::EntryType::Directory ? NodeType::Directory
                                   : is_link                                   ? NodeType::Link
                                                                               : NodeType::File;
        VLX_TRY_ASSIGN(bool take, claim(parts, path, Node{node_type, links_.size(), declared}, name));
        if (!take) return {};
        summary_.top_level_names.insert(parts.front());

        if (is_link) return set_aside_link(entry, parts, path, name);
        if (node_type == NodeType::Directory) {
            if (entry.mtime) directory_times_[path] = *entry.mtime;
            auto dir = open_directory(parts, parts.size());
            if (!dir) return dir.error();
            return {};
        }
        return write_file(reader, entry, parts, path, declared, entry_message);
    }

    // Records the entry's place in the tree, or answers why it cannot have it: false when a
    // lenient archive skips it.
    Result<bool> claim(const std::vector<std::string>& parts, const std::string& path, Node node,
                       const std::string& name) {
        const NodeType type = node.type;
        std::string prefix;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (i > 0) prefix += '/';
            prefix += parts[i];
            auto it = nodes_.find(prefix);
            if (it != nodes_.end() && it->second.type != NodeType::Directory) {
                if (strict()) return conflict(name);
                warn(name, "`" + utf8_lossy(prefix) + "` is already a file.");
                return false;
            }
        }
        auto it = nodes_.find(path);
        if (it != nodes_.end()) {
            const NodeType old = it->second.type;
            if (old == NodeType::Directory && type == NodeType::Directory) return true;
            if (!strict()) {
                warn(name, "`" + display_path(root_path_ / path) + "` was already written by another attachment.");
                return false;
            }
            if ((old == NodeType::Directory) != (type == NodeType::Directory)) return conflict(name);
            // The later entry wins: a link it replaces is not copied, a file it replaces goes.
            if (old == NodeType::Link) links_[it->second.link].alive = false;
            if (old == NodeType::File && type == NodeType::Link) VLX_TRY(remove_staged(parts, path));
        }
        // The parents become directories.
        prefix.clear();
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (i > 0) prefix += '/';
            prefix += parts[i];
            nodes_.try_emplace(prefix, Node{NodeType::Directory, 0});
        }
        nodes_[path] = node;
        return true;
    }

    Status remove_staged(const std::vector<std::string>& parts, const std::string& path) {
        auto parent = open_directory(parts, parts.size() - 1);
        if (!parent) return parent.error();
        if (::unlinkat(parent->get(), parts.back().c_str(), 0) != 0 && errno != ENOENT) {
            return write_failure(path, errno);
        }
        return {};
    }

    Status set_aside_link(const ArchiveReader::Entry& entry, const std::vector<std::string>& parts,
                          const std::string& path, const std::string& name) {
        LinkRecord record{path, {}, shown_entry_name(path), shown_entry_name(entry.link_target.value_or("")), true};
        const bool drop_bad = rules_.links == LinkRule::CopyOrDrop;
        auto bad = [&]() -> Status {
            if (drop_bad) {
                record.alive = false;
                links_.push_back(std::move(record));
                return {};
            }
            return unsafe_link(record);
        };
        if (!entry.link_target) {
            if (drop_bad) return bad();
            return CliError::other(rules_.words.title + " archive link '" + name + "' has no target.");
        }
        const std::string& text = *entry.link_target;
        if (text.empty()) return bad();
        std::vector<std::string> resolved;
        if (entry.type == ArchiveReader::EntryType::Symlink) {
            bool rooted = false;
            MappedName target = split_name(text, &rooted);
            // The as-code template takes an absolute name inside the tree ("/a" is the tree's
            // "a"); the other archives refuse it.
            if (rooted && !drop_bad) return bad();
            if (!rooted) resolved.assign(parts.begin(), parts.end() - 1);
            for (const std::string& part : target.parts) {
                if (part != "..") {
                    resolved.push_back(part);
                } else if (resolved.empty()) {
                    return bad();
                } else {
                    resolved.pop_back();
                }
            }
        } else {
            // A hard link names another entry by its archive name.
            MappedName target = map_name(text, rules_);
            if (target.verdict != MappedName::Verdict::Keep) return bad();
            resolved = std::move(target.parts);
        }
        record.target = joined(resolved, resolved.size());
        // From here on messages name what the link resolves to below the root.
        record.shown_target = record.target.empty() ? std::string(".") : shown_entry_name(record.target);
        // The as-code template copies only what is already there when the link is met.
        if (drop_bad && !record.target.empty() && !nodes_.contains(record.target)) return bad();
        auto parent = open_directory(parts, parts.size() - 1);
        if (!parent) return parent.error();
        links_.push_back(std::move(record));
        return {};
    }

    Status write_file(ArchiveReader& reader, const ArchiveReader::Entry& entry, const std::vector<std::string>& parts,
                      const std::string& path, std::uint64_t declared, const std::string& entry_message) {
        auto parent = open_directory(parts, parts.size() - 1);
        if (!parent) return parent.error();
        UniqueFd out(
            ::openat(parent->get(), parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid()) return write_failure(path, errno);
        std::uint64_t written = 0;
        std::optional<CliError> own;
        Status read = reader.read_data(
            [&](std::string_view chunk) -> Status {
                written += chunk.size();
                if (written > declared) {
                    std::uint64_t extra = std::min<std::uint64_t>(chunk.size(), written - declared);
                    if (extra > rules_.max_bytes - bytes_) {
                        own = too_large(rules_.max_bytes);
                        return *own;
                    }
                    bytes_ += extra;
                }
                if (int err = write_fd_all(out.get(), chunk); err != 0) {
                    own = write_failure(path, err);
                    return *own;
                }
                return {};
            },
            entry_message);
        if (own) return std::move(*own);
        if (!read) return read_failure(reader, read.error(), entry_message);
        if (::fchmod(out.get(), (entry.perm & 0111) != 0 ? 0755 : 0644) != 0) return write_failure(path, errno);
        if (entry.mtime) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*entry.mtime), 0}};
            (void)::futimens(out.get(), times);  // a file system that refuses costs only the time
        }
        if (int err = out.close(); err != 0) return write_failure(path, err);
        return {};
    }

    // The staged directory `parts[0..count)`, created (0755) where missing. The staging tree
    // holds no links, but O_NOFOLLOW keeps it that way.
    Result<UniqueFd> open_directory(const std::vector<std::string>& parts, std::size_t count) {
        UniqueFd dir(::fcntl(root_, F_DUPFD_CLOEXEC, 0));
        std::string relative;
        for (std::size_t i = 0; i < count && dir.valid(); ++i) {
            if (i > 0) relative += '/';
            relative += parts[i];
            const char* name = parts[i].c_str();
            int fd = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                if (::mkdirat(dir.get(), name, 0755) != 0 && errno != EEXIST) return write_failure(relative, errno);
                fd = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (fd < 0) return write_failure(relative, errno);
            dir = UniqueFd(fd);
        }
        if (!dir.valid()) return write_failure(relative, errno);
        return dir;
    }

    // Every link still standing becomes a copy of what it names, in archive order; what the
    // copies take counts against the limits before anything is copied.
    Status settle_links() {
        Budget left{rules_.max_bytes - bytes_, rules_.max_entries - std::min(rules_.max_entries, summary_.entry_count)};
        for (LinkRecord& link : links_) {
            if (!link.alive) continue;
            // The target must be there (the root always is) and be no link itself. A link inside
            // the directory it names is copied without its own place, so the copy ends; the
            // as-code template drops such links.
            bool usable = true;
            auto node = nodes_.find(link.target);
            if (!link.target.empty() && (node == nodes_.end() || node->second.type == NodeType::Link)) usable = false;
            if (rules_.links == LinkRule::CopyOrDrop && is_at_or_below(link.path, link.target)) usable = false;
            for (const LinkRecord& other : links_) {
                if (usable && other.alive && is_at_or_below(link.target, other.path)) usable = false;
            }
            if (!usable) {
                if (rules_.links == LinkRule::CopyOrDrop) {
                    link.alive = false;
                    nodes_.erase(link.path);
                    continue;
                }
                return unsafe_link(link);
            }
            VLX_TRY(charge_copy(link.target, left));
        }
        for (const LinkRecord& link : links_) {
            if (link.alive) VLX_TRY(copy_item(link, link.target, link.path));
        }
        return {};
    }

    struct Budget {
        std::uint64_t bytes;
        std::uint64_t entries;
    };

    // Takes what a copy of `target` needs from `left`: one entry and its size for every item
    // copied (the places of other links inside a directory are not copied).
    Status charge_copy(const std::string& target, Budget& left) const {
        auto take = [&](const Node& item) -> Status {
            if (item.size > left.bytes) {
                return archive_failure(rules_.words.title + " link copies exceed the extraction limit.",
                                       "link copies exceed the extraction limit", false);
            }
            if (left.entries == 0) {
                return archive_failure(rules_.words.title + " link copies exceed the entry limit.",
                                       "link copies exceed the entry limit", false);
            }
            left.bytes -= item.size;
            --left.entries;
            return {};
        };
        auto node = nodes_.find(target);
        if (node != nodes_.end() && node->second.type == NodeType::File) return take(node->second);
        VLX_TRY(take(Node{}));
        const std::string prefix = target.empty() ? std::string() : target + "/";
        for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix); ++it) {
            if (it->second.type != NodeType::Link) VLX_TRY(take(it->second));
        }
        return {};
    }

    Status copy_item(const LinkRecord& link, const std::string& from, const std::string& to) {
        std::vector<std::string> src = split_name(from).parts;
        std::vector<std::string> dst = split_name(to).parts;
        auto src_parent = open_directory(src, src.empty() ? 0 : src.size() - 1);
        if (!src_parent) return src_parent.error();
        const char* src_name = src.empty() ? "." : src.back().c_str();
        struct stat st {};
        if (::fstatat(src_parent->get(), src_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return CliError::io("Failed to resolve link target for " + display_path(root_path_ / to),
                                last_os_error_cause());
        }
        auto dst_parent = open_directory(dst, dst.size() - 1);
        if (!dst_parent) return dst_parent.error();
        const char* dst_name = dst.back().c_str();
        if (S_ISREG(st.st_mode)) {
            UniqueFd in(::openat(src_parent->get(), src_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!in.valid()) return write_failure(to, errno);
            UniqueFd out(
                ::openat(dst_parent->get(), dst_name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!out.valid()) return write_failure(to, errno);
            if (int err = copy_fd_all(in.get(), out.get()); err != 0) return write_failure(to, err);
            if (::fchmod(out.get(), st.st_mode & 0777) != 0) return write_failure(to, errno);
            const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
            (void)::futimens(out.get(), times);
            if (int err = out.close(); err != 0) return write_failure(to, err);
            return {};
        }
        if (!S_ISDIR(st.st_mode)) return unsafe_link(link);
        if (::mkdirat(dst_parent->get(), dst_name, 0755) != 0 && errno != EEXIST) return write_failure(to, errno);
        auto source_dir = open_directory(src, src.size());
        if (!source_dir) return source_dir.error();
        int err = 0;
        std::vector<std::string> names = directory_names_at(source_dir->get(), &err);
        if (err != 0) return write_failure(from, err);
        for (const std::string& name : names) {
            const std::string child = from.empty() ? name : from + "/" + name;
            bool is_link_place = std::any_of(links_.begin(), links_.end(),
                                             [&](const LinkRecord& r) { return r.alive && r.path == child; });
            if (is_link_place) continue;
            VLX_TRY(copy_item(link, child, to + "/" + name));
        }
        return {};
    }

    // Directories get their modification times last, once nothing is written into them.
    void set_directory_times() {
        for (auto it = directory_times_.rbegin(); it != directory_times_.rend(); ++it) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(it->second), 0}};
            (void)::utimensat(root_, it->first.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }

    const fs::path& archive_;
    const ExtractRules& rules_;
    int root_;
    fs::path root_path_;
    ArchiveSummary summary_;
    std::uint64_t bytes_ = 0;
    std::map<std::string, Node> nodes_;  // in name order: what lies below a directory is a range
    std::vector<LinkRecord> links_;
    std::map<std::string, std::int64_t> directory_times_;
};

// Moves a checked staged tree into an existing destination. First every item is checked against
// what is there, which gives the plan of the move: each staged item that goes in, and whether it
// displaces what is at its place. Only when nothing refuses is it moved, with signals held: the
// plan is written to the journal, then an item in the way is renamed aside into the staging
// directory's `aside` and the staged one renamed into its place. A step that fails rolls back
// every one made before it, so the destination ends as it was or complete; the journal lets the
// next command do the same after SIGKILL.
class Placement {
public:
    // `shown` is how messages name the destination; `staging` is the staging directory inside
    // it, kept when a failed roll-back leaves something of the user's in it.
    Placement(const ExtractRules& rules, fs::path shown, TempDir& staging, const std::vector<LinkRecord>& links)
        : rules_(rules),
          destination_(std::move(shown)),
          staging_(staging),
          staging_path_(staging.path()),
          links_(links) {}

    // `staged`, `destination` and `staging` are directory descriptors of the staged tree, the
    // destination and the staging directory.
    Status run(int staged, int destination, int staging) {
        VLX_TRY(check_links(destination));
        VLX_TRY(merge(staged, destination, ""));
        if (plan_.steps.empty()) return {};
        struct stat st {};
        if (::fstat(staging, &st) != 0) return failure("", errno);
        plan_.device = st.st_dev;
        plan_.staging_inode = st.st_ino;
        if (::fstat(destination, &st) != 0) return failure("", errno);
        plan_.target_inode = st.st_ino;
        const PlantedFailure planted = PlantedFailure::from_environment();
        if (int err = planted.strike(PlantedFailure::Where::Aside); err != 0) return failure("", err);
        if (::mkdirat(staging, kAsideName, 0700) != 0) return failure("", errno);
        UniqueFd aside(::openat(staging, kAsideName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!aside.valid()) return failure("", errno);

        SignalHold hold;
        const fs::path journal = staging_path_ / kJournalName;
        OsStatus written;
        if (int err = planted.strike(PlantedFailure::Where::Journal); err != 0) {
            written = OsStatus::from_errno(err);
        } else {
            written = write_file_atomically(journal, encode_move_plan(plan_));
        }
        if (!written) return failure("", written.error_number());
        // After each step, the change time its rename gave the item: what tells it, in a
        // roll-back, from anything made in its place since.
        UniqueFd moved_log(::openat(staging, kMovedName, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
        if (!moved_log.valid()) return failure("", errno);
        MovedTimes moved;
        long renames = 0;
        bool unlogged = false;  // a failure planted just after the rename: its line is not written
        auto rename = [&](int from_dir, const std::string& from, int to_dir, const std::string& to) {
            if (int err = planted.strike(PlantedFailure::Where::Rename, ++renames); err != 0) return err;
            if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) != 0) return errno;
            unlogged = planted.strike(PlantedFailure::Where::AfterRename, renames) != 0;
            return 0;
        };
        for (std::size_t i = 0; i < plan_.steps.size(); ++i) {
            const std::string& path = plan_.steps[i].path;
            int err = plan_.steps[i].displaces ? rename(destination, path, aside.get(), std::to_string(i)) : 0;
            if (err == 0) err = rename(staged, path, destination, path);
            if (err != 0) return rolled_back(failure(path, err), destination, staging, moved, planted, journal);
            struct stat placed {};
            if (::fstatat(destination, path.c_str(), &placed, AT_SYMLINK_NOFOLLOW) == 0) {
                moved[i] = {placed.st_ctim.tv_sec, placed.st_ctim.tv_nsec};
                // A line lost to a kill or a failed write leaves the roll-back a weaker check of the
                // step: whether its change time comes after the rename.
                if (!unlogged) (void)write_fd_all(moved_log.get(), encode_moved_line(i, placed));
            }
        }
        (void)::unlink(journal.c_str());
        return {};
    }

private:
    bool strict() const { return rules_.strictness == ArchiveStrictness::Refuse; }

    // The failure `error` of a step, once every step made before it is taken back. What the
    // roll-back could not do is added to its hint; an original still in the staging directory
    // keeps it, with the journal, for the next command.
    CliError rolled_back(CliError error, int destination, int staging, const MovedTimes& moved,
                         const PlantedFailure& planted, const fs::path& journal) {
        RolledBack undone = roll_back_move(plan_, moved, destination, staging, destination_,
                                           staging_path_.filename().string(), planted);
        std::vector<std::string> clauses = undone.kept;
        clauses.insert(clauses.end(), undone.problems.begin(), undone.problems.end());
        std::string hint;
        for (const std::string& clause : clauses) hint += (hint.empty() ? "Undoing the unpacking: " : "; ") + clause;
        if (!hint.empty()) hint += ".";
        if (undone.stuck) {
            (void)staging_.release();  // with the journal: the next command finishes the roll-back
            const std::string stuck = undone.stuck->headline() + ". " + undone.stuck->hint().value_or("");
            hint = hint.empty() ? stuck : hint + " " + stuck;
        } else {
            (void)::unlink(journal.c_str());
        }
        if (hint.empty()) return error;
        return CliError::io_with_hint(error.message(), std::move(hint), error.cause());
    }

    // A refusal, or with a lenient archive a warning and a skip.
    Status refuse(const std::string& relative, CliError error, std::string_view why) const {
        if (strict()) return error;
        warn_skipped(rules_, utf8_lossy(relative), why);
        return {};
    }

    // The first entry (in name order) of the staged directory `name`, as a path below the root:
    // what a refusal names when the directory itself cannot be placed.
    static std::string first_below(int staged, const std::string& name, std::string path) {
        UniqueFd dir(::openat(staged, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        while (dir.valid()) {
            int err = 0;
            std::vector<std::string> names = directory_names_at(dir.get(), &err);
            if (err != 0 || names.empty()) break;
            path += "/" + names.front();
            dir = UniqueFd(::openat(dir.get(), names.front().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return path;
    }

    // A failure of the move at `relative` (empty: the destination itself): the system's reason,
    // with the item as the user knows it, shown without --verbose.
    CliError failure(const std::string& relative, int err) const {
        const fs::path place = relative.empty() ? destination_ : destination_ / relative;
        if (!strict()) return move_failure("Failed to write " + display_path(place), {}, err);
        return move_failure(rules_.move_failure.value_or("Failed to safely extract " + rules_.words.lower + " into " +
                                                         display_path(destination_)),
                            relative.empty() ? fs::path() : place, err);
    }

    // A link whose copy's place, or whose target, is or lies behind a link in the destination is
    // refused with the link's own message, before anything else is looked at (the copy itself
    // comes from the staged tree and never goes through a link).
    Status check_links(int destination) const {
        for (const LinkRecord& link : links_) {
            if (!link.alive) continue;
            for (const std::string* walked : {&link.path, &link.target}) {
                UniqueFd dir(::fcntl(destination, F_DUPFD_CLOEXEC, 0));
                for (const std::string& part : split_name(*walked).parts) {
                    struct stat st {};
                    if (!dir.valid() || ::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;
                    if (S_ISLNK(st.st_mode)) return unsafe_link_error(rules_, link);
                    if (!S_ISDIR(st.st_mode)) break;
                    dir = UniqueFd(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                }
            }
        }
        return {};
    }

    // Checks the staged directory against the destination's and adds its steps to the plan.
    Status merge(int staged, int destination, const std::string& relative) {
        int err = 0;
        std::vector<std::string> names = directory_names_at(staged, &err);
        if (err != 0) return failure(relative, err);
        for (const std::string& name : names) {
            const std::string path = relative.empty() ? name : relative + "/" + name;
            const fs::path shown_place = destination_ / path;
            struct stat from {};
            if (::fstatat(staged, name.c_str(), &from, AT_SYMLINK_NOFOLLOW) != 0) return failure(path, errno);
            struct stat there {};
            if (::fstatat(destination, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return failure(path, errno);
                VLX_TRY(add_step(staged, name, path, false, from));
                continue;
            }
            const std::string taken = "`" + display_path(shown_place) + "` was already written by another attachment.";
            const std::string lower = rules_.words.lower;
            std::optional<CliError> refusal;
            if (relative.empty() && name == staging_path_.filename().string()) {
                refusal = CliError::other("Conflicting entries in " + lower + " archive: " + utf8_lossy(path));
            } else if (S_ISDIR(from.st_mode) && S_ISLNK(there.st_mode)) {
                refusal = CliError::other("Unsafe path in " + lower +
                                          " archive: " + utf8_lossy(first_below(staged, name, path)) +
                                          " (a symbolic link is in the way: " + display_path(shown_place) + ")");
            } else if (S_ISDIR(from.st_mode) && !S_ISDIR(there.st_mode)) {
                refusal = CliError::other("Cannot replace file with directory: " + display_path(shown_place));
            } else if (!S_ISDIR(from.st_mode) && S_ISDIR(there.st_mode)) {
                refusal = CliError::other("Cannot replace directory with file: " + display_path(shown_place));
            } else if (!S_ISDIR(from.st_mode) && !strict()) {
                refusal = CliError::other(taken);  // a lenient archive never replaces anything
            }
            if (refusal) {
                VLX_TRY(refuse(path, std::move(*refusal), taken));
                continue;
            }
            if (S_ISDIR(from.st_mode)) {
                UniqueFd inner_from(::openat(staged, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!inner_from.valid()) return failure(path, errno);
                UniqueFd inner_there(
                    ::openat(destination, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!inner_there.valid()) return failure(path, errno);
                VLX_TRY(merge(inner_from.get(), inner_there.get(), path));
                continue;
            }
            // A file or a link there is replaced, never written through.
            VLX_TRY(add_step(staged, name, path, true, from));
        }
        return {};
    }

    // A step of the plan: the staged item `name` (in `staged`) and, for a directory, all below it.
    Status add_step(int staged, const std::string& name, const std::string& path, bool displaces,
                    const struct stat& from) {
        MoveStep step{path, displaces, identity_of(from), {}};
        if (S_ISDIR(from.st_mode)) {
            UniqueFd dir(::openat(staged, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            std::optional<std::vector<StagedEntry>> below;
            if (dir.valid()) below = entries_below(dir.get());
            if (!below) return failure(path, dir.valid() ? EIO : errno);
            step.below = std::move(*below);
        }
        plan_.steps.push_back(std::move(step));
        return {};
    }

    const ExtractRules& rules_;
    fs::path destination_;
    TempDir& staging_;
    fs::path staging_path_;
    const std::vector<LinkRecord>& links_;
    MovePlan plan_;
};

}  // namespace

Result<ArchiveSummary> extract_archive(const fs::path& archive, const fs::path& destination, const ExtractRules& rules,
                                       const StagedTreeCheck& check) {
    ExtractRules effective = rules;
    apply_test_limits(effective);
    const fs::path shown = effective.shown_destination.value_or(destination);
    const std::string failure = effective.move_failure.value_or("Failed to safely extract " + effective.words.lower +
                                                                " into " + display_path(shown));
    struct stat st {};
    const bool exists = ::stat(destination.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return move_failure(failure, {}, errno);
    if (exists && !S_ISDIR(st.st_mode)) return move_failure(failure, {}, ENOTDIR);

    fs::path parent = destination.parent_path();
    if (parent.empty()) parent = ".";
    // What a killed unpacking left in the target (or beside a new one) is rolled back first.
    const fs::path given = effective.given_destination.value_or(shown);
    fs::path given_parent = given.parent_path();
    if (given_parent.empty()) given_parent = ".";
    VLX_TRY(recover_interrupted_moves(exists ? destination : parent, exists ? given : given_parent));
    const std::string create_failure =
        effective.parents_failure.value_or("Failed to create directory " + display_path(shown));
    // Parents made for a new destination go again on a refusal, and with a signal.
    std::optional<NewParents> parents;
    if (!exists) {
        auto made = NewParents::create(parent, create_failure);
        if (!made) return with_reason(std::move(made).error());
        parents.emplace(std::move(made).value());
    }
    const PlantedFailure planted = PlantedFailure::from_environment();
    const std::string& staging_failure = exists ? failure : create_failure;
    if (int err = planted.strike(PlantedFailure::Where::Staging); err != 0)
        return move_failure(staging_failure, {}, err);
    auto staging = TempDir::create_in(exists ? destination : parent, kStagingPrefix, staging_failure);
    if (!staging) return with_reason(std::move(staging).error());
    // Held while it lives: a recovery by another command leaves it alone.
    auto held = hold_staging_directory(staging->path());
    if (!held) return move_failure(staging_failure, {}, ENOLCK);
    // The staging directory (mode 0700) holds the staged tree (a new destination is that tree,
    // renamed into place) and, for an existing one, what the move displaces and its journal.
    const fs::path root_path = staging->path() / kStagedTreeName;
    auto attempt = [&]() -> Result<ArchiveSummary> {
        if (::mkdir(root_path.c_str(), 0755) != 0) return move_failure(staging_failure, {}, errno);
        UniqueFd root(::open(root_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!root.valid()) return move_failure(failure, {}, errno);
        Extraction extraction(archive, effective, root.get(), shown);
        VLX_TRY_ASSIGN(ArchiveSummary summary, extraction.run());
        if (check) VLX_TRY(check(root_path));
        if (!exists) {
            SignalHold hold;  // the parents' clean-up must not take the tree once it is in place
            if (::renameat2(AT_FDCWD, root_path.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
                return move_failure(failure, shown, errno);
            }
            if (parents) parents->keep();
            return summary;
        }
        UniqueFd target(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!target.valid()) return move_failure(failure, {}, errno);
        Placement placement(effective, shown, *staging, extraction.links());
        VLX_TRY(placement.run(root.get(), target.get(), held->get()));
        return summary;
    };
    auto result = attempt();
    staging->remove();
    return result;
}

}  // namespace vlx
