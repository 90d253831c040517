// Unpacking an archive that nobody on this machine checked (a worker's source, a project
// template, a skill's files, a release) with one set of rules, all or nothing.
//
// The archive is read once: every entry is checked and written into a private staging
// directory on the destination's file system as it comes, and a refusal stops there; only a
// complete, checked tree is moved into place: one rename for a new
// directory, or, into an existing one, entry by entry after the whole tree has been checked
// against it, never through a link found there, with signals held, what it displaces kept
// aside until the last entry is in place, and its plan in a journal. A refused archive, a
// failed move or a signal leaves the destination exactly as it was (or, for a signal after the
// move, complete); after SIGKILL the next command that unpacks there rolls the move back.
//
// The rules, the same for every archive:
// - "\" is a separator like "/"; a name with a root, a ".." component, a component longer
//   than 255 bytes or more than 4,095 bytes in all is unsafe, and so is a component that is a
//   name of the program's own working files (is_reserved_working_name);
// - in a tar archive the later of two entries of one name wins, as GNU tar has it, and a
//   file and a directory of one name (or a file on the way to a later entry) conflict; in a
//   skill archive (ZIP) the first one is kept and the later one skipped with a warning;
// - files get 0755 when any execute bit is set, else 0644; directories 0755 (less the umask);
//   modification times are kept; owners are not;
// - the byte and entry limits count every entry's declared size (and any data beyond it) and
//   every entry as they come, then, once the last entry is in, what the copies of links will
//   take (before any copy is made); the decompressed stream of a tar archive is capped as it
//   is inflated and its gzip trailer checked at its end. All of it holds before anything
//   reaches the destination.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "util/archive.h"

namespace vlx {

// The words the messages of one kind of archive use.
struct ArchiveWords {
    std::string lower;       // "template": "Unsafe path in template archive: …"
    std::string title;       // "Template": "Template contents exceed the … limit."
    std::string limit_hint;  // the hint of the limit messages
};
// The words of a downloaded template or source archive.
ArchiveWords archive_words(TemplateSource kind);

// What becomes of hard and symbolic links.
enum class LinkRule : std::uint8_t {
    // A link becomes a copy of what it names inside the tree; a link that names anything
    // else refuses the archive.
    Copy,
    // The same, but a link is copied only when what it names came before it in the archive
    // (an absolute name counts from the tree's root); any other link is left out without a word.
    CopyOrDrop,
    // Links are left out.
    Drop,
};

// How the archive answers a rule it breaks.
enum class ArchiveStrictness : std::uint8_t {
    // Any unsafe name, conflict or special entry refuses the archive; the later of two
    // entries of one name wins; files already in the destination are replaced.
    Refuse,
    // Unsafe names, links, special entries and names already taken (in the archive or in
    // the destination) are skipped with a warning; nothing is ever replaced. Failures are
    // "Failed to process <archive>: <reason>".
    SkipWithWarning,
};

struct ExtractRules {
    ArchiveFormat format = ArchiveFormat::Tar;
    ArchiveWords words;
    ArchiveStrictness strictness = ArchiveStrictness::Refuse;
    LinkRule links = LinkRule::Copy;
    // Other special entries (devices, pipes): refused with Refuse, unless dropped here.
    bool drop_special_entries = false;
    // Template archives: every name loses its first component (the folder that wraps a
    // repository); with a subdirectory only what lies below it is kept, relative to it.
    bool drop_top_folder = false;
    std::vector<std::string> subdirectory;
    // Top-level names never unpacked (compared without regard to ASCII case), each skipped with
    // the warning "… it would overwrite <name>."
    std::vector<std::string> reserved_top_level;
    // The first component of every name must be UTF-8 ("<Title> path is not valid UTF-8: …").
    bool utf8_top_level = false;
    std::uint64_t max_bytes = std::uint64_t{512} << 20;
    std::uint64_t max_entries = 100'000;
    // The decompressed stream of a tar archive.
    std::uint64_t stream_cap = std::uint64_t{1} << 30;
    // The messages of a failure to create a new destination's parents and of a failed move into
    // place (the system's reason follows); by default "Failed to create directory <destination>"
    // and "Failed to safely extract <lower> into <destination>".
    std::optional<std::string> parents_failure;
    std::optional<std::string> move_failure;
    // How messages name the archive and the destination when their paths are private (a
    // downloaded temporary file, a staging directory that becomes the target).
    std::optional<std::string> shown_archive;
    std::optional<std::filesystem::path> shown_destination;
    // The destination as the user gave it, for the line of a roll-back of a killed unpacking
    // there (by default as messages name it).
    std::optional<std::filesystem::path> given_destination;
    // Where warnings go (SkipWithWarning); none: nowhere.
    std::function<void(std::string_view)> warn;

    // A worker's source archive: names as they stand, links copied.
    static ExtractRules source();
    // A template from the code host: the wrapping folder dropped, `subdirectory` selected, links copied.
    static ExtractRules project_template(const std::optional<std::string>& subdirectory);
    // The as-code project template: the wrapping folder dropped; links copied when they can
    // be, else dropped, and special entries dropped.
    static ExtractRules as_code_template();
    // A skill's file archive (ZIP): see SkipWithWarning; SKILL.md is never unpacked.
    static ExtractRules skill_files(std::function<void(std::string_view)> warn);
    // A release archive of this program: links and special entries dropped.
    static ExtractRules release();
};

// What the archive holds, once checked.
struct ArchiveSummary {
    // The first component of every kept name.
    std::set<std::string> top_level_names;
    // Entries kept, links included.
    std::uint64_t entry_count = 0;
};

// In test builds VLX_TEST_ARCHIVE_LIMITS ("<bytes>,<entries>,<stream bytes>") lowers the limits
// of every archive.

// A hook run on the staged tree before it is moved into place (it may add to it); an error
// refuses the archive. The tree lies in a private directory directly inside an existing
// destination, or beside a new one.
using StagedTreeCheck = std::function<Status(const std::filesystem::path& staged_root)>;

// Whether one component of a path is a name this program gives its own working files: an
// unpacking's staging directory (util/move_journal.h) or an original it kept, a skill download's
// staging or backup directory, its lock or a skill it kept, a lock file, an update's working
// directory (util/working_names.h). A prefix matches at the start of the component, an infix
// anywhere in it, a lock file's name as it is made. Every component of every entry's name (a hard
// link's target too) is checked: such an entry is an unsafe name, and a link to one names nothing
// the tree can hold.
bool is_reserved_working_name(std::string_view name);

// Unpacks the archive into `destination`: a missing destination is created (with its parents,
// which a refusal or a signal removes again), an existing directory receives the tree as the
// rules say. What a killed unpacking left in the destination (or beside a new one) is rolled
// back first (util/move_journal.h). `check` sees the complete staged tree first. The move into
// an existing directory writes its journal, holds signals and is undone as a whole when a step
// fails: what it displaced returns, what it moved in goes. Every failure of the move, and of
// making the parents and the staging directory, gives the system's reason in its message. In
// test builds VLX_TEST_EXTRACT_FAIL_AT plants failures (see PlantedFailure).
Result<ArchiveSummary> extract_archive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                       const ExtractRules& rules, const StagedTreeCheck& check = {});

}  // namespace vlx
