/*
 * Builds the gzip-compressed tar of a project's deployable files. pack_source_archive drives it: a
 * list of project-relative paths comes from Git or, without a Git list, from a directory walk;
 * expand_source_entries turns linked directories into explicit entries; required files are looked
 * for; write_source_entries then fills a temporary file. Entries keep their project-relative
 * spelling throughout, while checks of where they lead use the canonical path from
 * resolve_project_path. Expansion must come before writing, because the writing loop adds a
 * directory as a single record and does not descend into it.
 */
#include "project/source_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "status.h"
#include "util/dir_reader.h"
#include "util/process.h"
#include "util/tar_gz_writer.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace fs = std::filesystem;

namespace vlx {

namespace {

std::string_view group_word(SourceFlavour flavour) { return flavour == SourceFlavour::App ? "apps" : "workers"; }

std::string no_git_hint(SourceFlavour flavour) {
    return "Run `vlx " + std::string(group_word(flavour)) +
           " deploy --no-git` to bypass git file discovery, or ensure your directory is not .gitignored.";
}

std::string git_failure_hint(SourceFlavour flavour) {
    return "Fix Git discovery, or run `vlx " + std::string(group_word(flavour)) +
           " deploy --no-git` to explicitly upload filesystem files, including gitignored files.";
}

// Compares whole path components, not characters, so /work/app2 is not below /work/app although
// the text begins the same. A path counts as starting with itself.
bool starts_with_path(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

// The part of `path` below `base` (which it starts with), "/"-separated; empty for `base` itself.
std::string relative_text(const fs::path& path, const fs::path& base) {
    std::string out;
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b) ++p;
    for (; p != path.end(); ++p) {
        // A path with a trailing slash ends in an empty component, which would otherwise leave a
        // stray "/" in the result.
        if (p->empty()) continue;
        if (!out.empty()) out += '/';
        out += p->native();
    }
    return out;
}

std::string join_entry(std::string_view parent, std::string_view name) {
    std::string out(parent);
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

bool is_directory_following(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool skipped_directory_name(std::string_view name) {
    return name == "dist" || name == "node_modules" || name.starts_with('.');
}

// State shared by one recursive expansion. "out" is the result; "walk_stack" holds the canonical
// directories being expanded right now, outermost first, and serves to stop link cycles.
// "git_files" and "git_dirs" hold canonical paths and are filled in Git mode only, before the
// first entry is resolved; in walk mode they stay empty and are not consulted.
struct ExpansionContext {
    fs::path project_dir;
    fs::path canonical_dir;
    bool walk_mode = false;
    std::vector<std::string> out;
    std::vector<fs::path> walk_stack;
    std::set<fs::path> git_files;
    std::set<fs::path> git_dirs;
};

// The test comes before the push, so exactly kMaxSourceEntries entries fit and the next one fails.
Status push_source_entry(ExpansionContext& ctx, std::string entry) {
    if (ctx.out.size() >= kMaxSourceEntries) {
        return CliError::other("Source archive contains too many entries.",
                               "Remove files or symlinked directories from the project.");
    }
    ctx.out.push_back(std::move(entry));
    return {};
}

// Adds the entry and, for a directory, recursively the deployable content below it. "is_listed"
// marks entries that came from the Git list or the walk: when one of those leads to an excluded or
// ignored file the deploy fails, while children met during the recursion are dropped silently.
// Output keeps the entry's own spelling, so a link "docs" to "shared/text" yields "docs",
// "docs/a.md" and so on.
Status resolve_source_entry(ExpansionContext& ctx, const std::string& entry, bool is_listed) {
    VLX_TRY_ASSIGN(fs::path resolved, resolve_project_path(ctx.project_dir, ctx.canonical_dir, entry));
    std::string target = relative_text(resolved, ctx.canonical_dir);
    // The link's own name may look harmless: "settings" pointing to ".env" passes a test of the
    // name, but its target text is ".env" and is caught here.
    if (is_excluded_source_path(target)) {
        if (!is_listed) return {};
        return CliError::other("Source link targets an excluded file: " + entry,
                               "Move the linked content to a deployable path before deploying.");
    }
    if (is_directory_following(resolved)) {
        // Only directories on the current branch are compared, so a link back to an ancestor ends
        // the recursion, while two sibling links to one directory are both expanded. With "self"
        // linking to the project root, "self/self" resolves to the root again and stops.
        if (std::find(ctx.walk_stack.begin(), ctx.walk_stack.end(), resolved) != ctx.walk_stack.end()) return {};
        // A directory with no Git-listed file below it is left out quietly, even when it was
        // listed itself.
        if (!ctx.walk_mode && ctx.git_dirs.count(resolved) == 0) return {};
        VLX_TRY(push_source_entry(ctx, entry));
        bool failed_entry = false;
        auto names = list_directory_names(resolved, &failed_entry);
        if (!names)
            return CliError::io("Failed to read source directory " + display_path(resolved), names.error().cause());
        std::sort(names->begin(), names->end());
        ctx.walk_stack.push_back(resolved);
        for (const std::string& name : *names) {
            std::string child = join_entry(entry, name);
            if (is_excluded_source_path(child) || name == ".git") continue;
            // is_excluded_source_path matches "dist/" with its slash, so the bare child
            // "docs/dist" passes it and has to be caught by name. Hidden directories are skipped
            // by name in walk mode only; in Git mode "git_dirs" decides on them.
            if (is_directory_following(resolved / name) &&
                (name == "dist" || name == "node_modules" || (ctx.walk_mode && name.starts_with('.')))) {
                continue;
            }
            VLX_TRY(resolve_source_entry(ctx, child, false));
        }
        ctx.walk_stack.pop_back();
        return {};
    }
    if (!ctx.walk_mode && ctx.git_files.count(resolved) == 0) {
        if (!is_listed) return {};
        return CliError::other("Source link targets a Git-ignored file: " + entry,
                               "Add the target to Git or use --no-git to include it.");
    }
    return push_source_entry(ctx, entry);
}

// Links in the project path itself are resolved here, because resolve_project_path compares
// canonical targets with this prefix; an unresolved prefix would make ordinary files look as if
// they lay outside.
Result<fs::path> canonical_project_dir(const fs::path& project_dir) {
    std::error_code ec;
    fs::path canonical = fs::canonical(project_dir, ec);
    if (ec) {
        return CliError::io("Failed to resolve project directory " + display_path(project_dir),
                            make_cause(ec.message() + " (os error " + std::to_string(ec.value()) + ")"));
    }
    return canonical;
}

CausePtr error_code_cause(const std::error_code& ec) {
    return make_cause(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
}

}  // namespace

// Names collected before a read failure are discarded, so the caller gets a full listing or an
// error.
Result<std::vector<std::string>> list_directory_names(const fs::path& dir, bool* failed_entry) {
    *failed_entry = false;
    DirReader listing(dir.c_str());
    if (!listing.valid()) return CliError::io("", os_error_cause(listing.error()));
    std::vector<std::string> names;
    if (!listing.read_names(names)) {
        *failed_entry = true;
        return CliError::io("", os_error_cause(listing.error()));
    }
    return names;
}

Result<std::vector<std::string>> read_directory_names(const fs::path& dir) {
    bool failed_entry = false;
    auto names = list_directory_names(dir, &failed_entry);
    if (!names) {
        if (failed_entry) return CliError::io("Failed to read directory entry", names.error().cause());
        return CliError::io("Failed to read directory " + display_path(dir), names.error().cause());
    }
    return names;
}

// Works on the text alone and never touches the disk. A bare "dist" without a slash does not
// match, so code that meets a directory before its children also has to test the directory's name.
bool is_excluded_source_path(std::string_view path) {
    for (std::string_view part : {"node_modules/", "node_modules\\", "dist/", "dist\\"}) {
        if (path.find(part) != std::string_view::npos) return true;
    }
    std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == ".env" || name.starts_with(".env.")) return true;
    // The dot after "workers" is required and may be the one that starts ".json": "workers.json"
    // has 12 characters and matches, as does "workers.dev.json".
    return name.starts_with("workers.") && name.ends_with(".json") && name.size() >= 12;
}

Status walk_source_directory(const fs::path& root, const fs::path& dir, std::vector<std::string>& out,
                             bool source_mode) {
    VLX_TRY_ASSIGN(auto names, read_directory_names(dir));
    for (const std::string& name : names) {
        fs::path child = dir / name;
        std::string entry = relative_text(child, root);
        if (source_mode && is_excluded_source_path(entry)) continue;
        struct stat st {};
        // lstat reports a link as a link, so source mode lists it for expand_source_entries to
        // resolve later. stat never reports one, so the S_ISLNK branch is for source mode only,
        // and a dangling link in bundle mode ends the walk with an error.
        int rc = source_mode ? ::lstat(child.c_str(), &st) : ::stat(child.c_str(), &st);
        if (rc != 0) return CliError::io("Failed to inspect " + display_path(child), last_os_error_cause());
        if (S_ISLNK(st.st_mode)) {
            out.push_back(std::move(entry));
        } else if (S_ISDIR(st.st_mode)) {
            // Applies to directories only: a regular file named "dist" or ".npmrc" is still
            // listed.
            if (skipped_directory_name(name)) continue;
            VLX_TRY(walk_source_directory(root, child, out, source_mode));
        } else if (S_ISREG(st.st_mode)) {
            out.push_back(std::move(entry));
        }
    }
    return {};
}

Result<std::vector<std::string>> collect_walked_source_files(const fs::path& project_dir) {
    std::vector<std::string> files;
    VLX_TRY(walk_source_directory(project_dir, project_dir, files, true));
    std::erase_if(files, [](const std::string& f) { return is_excluded_source_path(f); });
    return files;
}

// Checks in two steps. The text must be relative, with no ".." component and no leading ".":
// "a/../b" is refused even though it would stay inside, and "a/./b" is accepted. Then links are
// followed, and the real location must be "canonical_dir" or lie below it. An empty entry resolves
// to the project directory.
Result<fs::path> resolve_project_path(const fs::path& project_dir, const fs::path& canonical_dir,
                                      std::string_view entry) {
    bool plain = !entry.starts_with('/');
    bool first = true;
    std::size_t start = 0;
    while (plain && start <= entry.size()) {
        std::size_t slash = entry.find('/', start);
        std::string_view part =
            entry.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == ".." || (first && part == ".")) plain = false;
        if (!part.empty()) first = false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (!plain) return CliError::other("Unsafe source file path.", "Deploy files within the project directory.");
    // The refusal of absolute entries above matters here: joining with an absolute right-hand path
    // discards "project_dir".
    fs::path joined = project_dir / fs::path(std::string(entry));
    std::error_code ec;
    fs::path canonical = fs::canonical(joined, ec);
    if (ec) return CliError::io("Failed to resolve source path " + display_path(joined), error_code_cause(ec));
    if (!starts_with_path(canonical, canonical_dir)) {
        return CliError::other("Source link points outside the project: " + display_path(joined),
                               "Move the linked files into the project directory before deploying.");
    }
    return canonical;
}

Result<std::vector<std::string>> expand_source_entries(const fs::path& project_dir,
                                                       const std::vector<std::string>& listed, bool walk_mode) {
    ExpansionContext ctx;
    ctx.project_dir = project_dir;
    VLX_TRY_ASSIGN(ctx.canonical_dir, canonical_project_dir(project_dir));
    ctx.walk_mode = walk_mode;
    if (!walk_mode) {
        for (const std::string& entry : listed) {
            struct stat st {};
            fs::path path = project_dir / fs::path(entry);
            // Git lists a tracked file from its index even after it was deleted from disk, so such
            // an entry ends the packing here.
            if (::lstat(path.c_str(), &st) != 0) {
                return CliError::io("Failed to inspect " + entry, last_os_error_cause());
            }
            // A link does not vouch for its target: only regular files count as listed, so an
            // ignored file cannot enter merely because a link to it is tracked.
            if (!S_ISREG(st.st_mode)) continue;
            VLX_TRY_ASSIGN(fs::path canonical, resolve_project_path(project_dir, ctx.canonical_dir, entry));
            ctx.git_files.insert(std::move(canonical));
        }
        // Records the ancestor directories up to the project itself. A directory already in the
        // set has its ancestors there too, so the climb can stop: after /p/src/a.ts has added
        // /p/src and /p, /p/src/b.ts stops at its first step.
        for (const fs::path& file : ctx.git_files) {
            for (fs::path dir = file.parent_path(); starts_with_path(dir, ctx.canonical_dir); dir = dir.parent_path()) {
                if (!ctx.git_dirs.insert(dir).second) break;
                if (dir == dir.parent_path()) break;
            }
        }
    }
    // Resolution waits until both sets are complete, as a link may lead to a file listed after it.
    for (const std::string& entry : listed) VLX_TRY(resolve_source_entry(ctx, entry, true));
    return std::move(ctx.out);
}

// A missing value and an empty list differ: no value tells pack_source_archive to walk the
// directory instead, while an empty list means Git ran and nothing deployable came out, which ends
// in an error there. The App flavour never returns the missing value; outside a repository it
// fails.
Result<std::optional<std::vector<std::string>>> list_git_source_files(const fs::path& project_dir,
                                                                      SourceFlavour flavour) {
    bool app = flavour == SourceFlavour::App;
    ProcessSpec git;
    // With -z the names are NUL-terminated and unquoted, so spaces, newlines and non-ASCII bytes
    // arrive unchanged.
    git.argv = {"git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"};
    git.cwd = project_dir;
    git.in = StdioMode::Null;
    // The C locale keeps Git's messages untranslated, which the comparison with "fatal: not a git
    // repository" below depends on.
    git.env_set = {{"LC_ALL", "C"}};
    auto done = run_captured(git, std::size_t{1} << 32);
    if (!done) {
        if (app) {
            std::string reason = done.error().cause() ? done.error().cause()->text : done.error().message();
            return CliError::api_with_hint("Failed to run Git source discovery: " + reason, git_failure_hint(flavour));
        }
        return CliError::io_with_hint("Failed to run Git source discovery.", git_failure_hint(flavour),
                                      done.error().cause());
    }
    if (!done->status.success()) {
        if (done->err_tail.starts_with("fatal: not a git repository")) {
            if (app) return CliError::api("App source directory is not in a Git repository.");
            return std::optional<std::vector<std::string>>{};
        }
        if (app) return CliError::api_with_hint("Git source discovery failed.", git_failure_hint(flavour));
        std::string status = done->status.code ? "exit code: " + std::to_string(*done->status.code)
                                               : "signal: " + std::to_string(done->status.signal);
        std::string err = utf8_lossy(done->err_tail);
        return CliError::io_with_hint(
            "Git source discovery failed.", git_failure_hint(flavour),
            make_cause("git ls-files failed with " + status + ": " + std::string(trim_unicode_whitespace(err))));
    }
    if (app && !is_valid_utf8(done->out_tail)) {
        return CliError::api_with_hint("Git source discovery returned a non-UTF-8 filename.",
                                       git_failure_hint(flavour));
    }
    std::vector<std::string> files;
    std::string_view out = done->out_tail;
    // Output of "a", NUL, "b", NUL yields "a" and "b" and then runs empty; a last piece without a
    // NUL would still be taken.
    while (!out.empty()) {
        std::size_t nul = out.find('\0');
        std::string_view piece = out.substr(0, nul);
        if (!piece.empty() && !is_excluded_source_path(piece)) files.emplace_back(piece);
        if (nul == std::string_view::npos) break;
        out.remove_prefix(nul + 1);
    }
    return std::optional<std::vector<std::string>>(std::move(files));
}

// Resolves each entry again right before reading it, so a link changed since the expansion is
// checked too. The archive name is the entry and the content comes from the canonical path, which
// is how a link ends up stored as a plain file.
Status write_source_entries(TarGzWriter& tar, const fs::path& project_dir, const fs::path& canonical_dir,
                            const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        VLX_TRY_ASSIGN(fs::path canonical, resolve_project_path(project_dir, canonical_dir, entry));
        struct stat st {};
        Status added;
        if (::lstat(canonical.c_str(), &st) != 0) {
            added = CliError::io("cannot inspect", last_os_error_cause());
        } else if (S_ISDIR(st.st_mode)) {
            added = tar.add_directory(entry, archive_mode_for(true, st.st_mode), st.st_mtim.tv_sec);
        } else if (S_ISREG(st.st_mode)) {
            added = tar.add_file(entry, canonical, archive_mode_for(false, st.st_mode));
        } else {
            added = CliError::io("not a regular file or directory", nullptr);
        }
        if (!added) return CliError::io("Failed to add " + entry + " to archive", TarGzWriter::cause(added.error()));
    }
    return {};
}

Result<TempFile> create_archive_file(std::string_view prefix) {
    auto file = TempFile::create(prefix, ".tar.gz");
    if (!file) return CliError::io("Failed to create a temporary archive file", file.error().cause());
    return file;
}

Result<std::uint64_t> archive_file_size(const TempFile& file) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return CliError::io("Failed to finish gzip compression", last_os_error_cause());
    return static_cast<std::uint64_t>(st.st_size);
}

Result<DeployPackage> pack_source_archive(bool no_git, SourceFlavour flavour,
                                          const std::optional<fs::path>& config_path) {
    std::error_code ec;
    fs::path project_dir = fs::current_path(ec);
    if (ec) return CliError::io("Failed to determine current directory", error_code_cause(ec));
    return with_spinner("Packing source...", [&]() -> Result<DeployPackage> {
        std::optional<std::vector<std::string>> listed;
        if (!no_git) {
            VLX_TRY_ASSIGN(listed, list_git_source_files(project_dir, flavour));
        }
        bool walk_mode = !listed.has_value();
        if (walk_mode) {
            VLX_TRY_ASSIGN(listed, collect_walked_source_files(project_dir));
        }
        VLX_TRY_ASSIGN(std::vector<std::string> entries, expand_source_entries(project_dir, *listed, walk_mode));

        if (flavour == SourceFlavour::App && config_path) {
            fs::path joined = project_dir / *config_path;
            fs::path config = fs::canonical(joined, ec);
            if (ec && ec != std::errc::no_such_file_or_directory) {
                return CliError::io("Failed to resolve config path " + display_path(joined), error_code_cause(ec));
            }
            if (!ec) {
                // Comparing canonical paths also catches links that lead to the config file. A
                // match is overwritten by the last entry and "i" stays, since the moved entry has
                // not been tested yet: [a, cfg, b, c] becomes [a, c, b], so the expansion order is
                // not kept.
                for (std::size_t i = 0; i < entries.size();) {
                    fs::path entry_path = project_dir / fs::path(entries[i]);
                    fs::path canonical = fs::canonical(entry_path, ec);
                    if (ec) {
                        return CliError::io("Failed to resolve source path " + display_path(entry_path),
                                            error_code_cause(ec));
                    }
                    if (canonical == config) {
                        entries[i] = std::move(entries.back());
                        entries.pop_back();
                    } else {
                        ++i;
                    }
                }
            }
        }
        if (entries.empty())
            return CliError::api_with_hint("No deployable source files were found.", no_git_hint(flavour));
        // The whole entry must match, so only a file at the project root counts;
        // "sub/package.json" does not.
        if (std::find(entries.begin(), entries.end(), "package.json") == entries.end()) {
            return CliError::api_with_hint("Could not find `package.json` in deploy source files.",
                                           no_git_hint(flavour));
        }
        if (flavour == SourceFlavour::App && std::find(entries.begin(), entries.end(), "APP.md") == entries.end()) {
            return CliError::api_with_hint("Could not find `APP.md` in App deploy source files.",
                                           "Add APP.md at the project root. If Git ignores it, include it in Git.");
        }
        VLX_TRY_ASSIGN(fs::path canonical_dir, canonical_project_dir(project_dir));

        VLX_TRY_ASSIGN(TempFile file, create_archive_file("vlx-source-"));
        TarGzWriter tar(file.fd());
        VLX_TRY(write_source_entries(tar, project_dir, canonical_dir, entries));
        VLX_TRY(tar.finish());
        // Read after finish() has ended the stream, and before "file" is moved into the package
        // below.
        VLX_TRY_ASSIGN(std::uint64_t size, archive_file_size(file));
        DeployPackage package{std::move(file), size, std::nullopt, false, flavour == SourceFlavour::App};
        return package;
    });
}

}  // namespace vlx
