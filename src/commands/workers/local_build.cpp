/*
 * Builds the package that a deployment uploads: a source archive, or a bundle of the local build
 * output with its dependencies. For a bundle, prepare_deploy_package runs the build, then decides
 * whether the installed node_modules can be replaced by a fresh production install in a temporary
 * directory. Projects with local or workspace dependencies keep their existing tree, whose links
 * are followed and shared directories written once; a fresh install is copied with its internal
 * directory links. Both routes end in write_bundle_archive, and the build manifest is attached
 * last.
 */
#include "commands/workers/local_build.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/workers/dependency_mentions.h"
#include "json/json.h"
#include "json/member.h"
#include "output.h"
#include "project/package_manager.h"
#include "project/source_archive.h"
#include "status.h"
#include "util/ascii.h"
#include "util/atomic_file.h"
#include "util/file_read.h"
#include "util/process.h"
#include "util/tar_gz_writer.h"
#include "util/temp_file.h"
#include "util/utf8.h"

namespace fs = std::filesystem;

namespace vlx::workers {

namespace {

// stat follows links, so a dangling link counts as absent, as does a path that cannot be
// inspected.
bool exists_following(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool is_directory_following(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares whole components, so "/a/bc" is not under "/a/b", while a path is under itself. Nothing
// is resolved on disk: a caller that judges where a link leads has to pass canonical paths.
bool starts_with_path(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

CausePtr ec_cause(const std::error_code& ec) {
    return make_cause(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
}

CliError write_output_error(CausePtr cause) { return output_write_error(std::move(cause)); }

// The target must exist, so a dangling link ends in the caller's error. The callback lets each
// caller word that error for its own step.
Result<fs::path> canonical_or(const fs::path& path, const std::function<CliError(CausePtr)>& error) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return error(ec_cause(ec));
    return canonical;
}

Result<std::string> read_text(const fs::path& path) {
    return read_whole_file(path, "Failed to read " + display_path(path));
}

constexpr const char* kNpmMetadata[] = {"npm-shrinkwrap.json", "package-lock.json", ".npmrc"};
constexpr const char* kPnpmMetadata[] = {"pnpm-lock.yaml", "pnpm-workspace.yaml", ".npmrc", ".pnpmfile.cjs"};

// These names serve two uses: scan_local_references reads some of them, and the staged install
// gets a copy of each one that exists. A manager other than pnpm gets the npm list.
std::vector<std::string> metadata_files(PackageManager manager) {
    if (manager == PackageManager::Pnpm) return {std::begin(kPnpmMetadata), std::end(kPnpmMetadata)};
    return {std::begin(kNpmMetadata), std::end(kNpmMetadata)};
}

// Whether package.json or the manager's lockfiles mention local or workspace dependencies.
Result<bool> scan_local_references(const fs::path& project_dir, PackageManager manager) {
    std::vector<std::string> files = {"package.json"};
    for (const std::string& name : metadata_files(manager)) {
        // For pnpm this leaves package.json and pnpm-lock.yaml; otherwise package.json,
        // npm-shrinkwrap.json and package-lock.json. The other metadata files are copied for an
        // install but not searched.
        if (name.ends_with(".json") || name == "pnpm-lock.yaml") files.push_back(name);
    }
    for (const std::string& name : files) {
        fs::path path = project_dir / name;
        if (!exists_following(path)) continue;
        VLX_TRY_ASSIGN(std::string text, read_text(path));
        if (name.ends_with(".yaml")) {
            auto doc = yaml::parse(text);
            if (!doc) return CliError::other("Failed to parse " + display_path(path) + ": " + doc.error().message());
            // One mention is enough, so the remaining files are not read. A file that is present
            // but does not parse is an error, not a "no".
            if (yaml_mentions_workspace_dependency(*doc)) return true;
        } else {
            auto doc = json::parse_value(text);
            if (!doc) {
                return CliError::json("Failed to parse " + display_path(path),
                                      make_cause(doc.error().message(), doc.error().cause()));
            }
            if (json_mentions_workspace_dependency(*doc)) return true;
        }
    }
    return false;
}

std::string process_output(const CapturedRun& run) {
    // Standard output is used only when standard error is empty; the two are not joined.
    std::string text = utf8_lossy(run.err_tail.empty() ? run.out_tail : run.err_tail);
    text.resize(trim_ascii_end(text, "\r\n").size());
    return text;
}

Result<fs::path> current_directory() {
    std::error_code ec;
    fs::path dir = fs::current_path(ec);
    if (ec) return CliError::io("Failed to determine current directory", ec_cause(ec));
    return dir;
}

// The archive path of a link at `name` to the directory first written at `first`.
std::string relative_link_target(const std::string& name, const std::string& first) {
    auto split = [](std::string_view text) {
        std::vector<std::string_view> parts;
        while (!text.empty()) {
            std::size_t slash = text.find('/');
            std::string_view part = text.substr(0, slash);
            if (!part.empty()) parts.push_back(part);
            if (slash == std::string_view::npos) break;
            text.remove_prefix(slash + 1);
        }
        return parts;
    };
    auto parent = split(name);
    // A relative link is resolved from the directory that holds it, so the link's own name is
    // dropped before the paths are compared.
    if (!parent.empty()) parent.pop_back();
    auto target = split(first);
    std::size_t common = 0;
    while (common < parent.size() && common < target.size() && parent[common] == target[common]) ++common;
    std::string out;
    // One ".." for each parent part beyond the common prefix, then the rest of the target. For a
    // link at node_modules/a/node_modules/b to node_modules/b, one part is common and two are
    // left, which gives "../../b".
    for (std::size_t i = common; i < parent.size(); ++i) out += out.empty() ? ".." : "/..";
    for (std::size_t i = common; i < target.size(); ++i) {
        if (!out.empty()) out += '/';
        out += target[i];
    }
    return out.empty() ? "." : out;
}

}  // namespace

// `root` must be canonical, because each link's resolved target is compared with it. The search
// stops at the first link that leads outside, and a link that cannot be resolved is an error
// rather than an answer.
Result<bool> directory_has_link_outside(const fs::path& root, const fs::path& start) {
    bool failed_entry = false;
    auto names = list_directory_names(start, &failed_entry);
    if (!names) return write_output_error(names.error().cause());
    for (const std::string& name : *names) {
        fs::path child = start / name;
        struct stat st {};
        // lstat looks at the entry itself, so a link to a directory is checked but not entered.
        // That keeps the recursion inside the real tree and free of link cycles.
        if (::lstat(child.c_str(), &st) != 0) return write_output_error(last_os_error_cause());
        if (S_ISLNK(st.st_mode)) {
            VLX_TRY_ASSIGN(fs::path target, canonical_or(child, write_output_error));
            if (!starts_with_path(target, root)) return true;
        } else if (S_ISDIR(st.st_mode)) {
            VLX_TRY_ASSIGN(bool outside, directory_has_link_outside(root, child));
            if (outside) return true;
        }
    }
    return false;
}

CliError ancestor_metadata_error(const fs::path& project_dir, const AncestorMetadata& metadata) {
    // The lockfile is the more precise thing to name; the root found for the package manager
    // stands in when no lockfile is known.
    const auto& shown = metadata.second ? metadata.second : metadata.first;
    return CliError::other("Cannot package workspace dependencies using ancestor package-manager metadata " +
                               (shown ? display_path(*shown) : std::string()) + ".",
                           "Prepare a standalone project with its own lockfile and self-contained node_modules in " +
                               display_path(project_dir) + ", then retry --local-build.");
}

// Walks the dependency graph from the project's package.json and looks up each declared name as
// Node does, through the node_modules directories of the enclosing folders. It succeeds when each
// required package is found and each found package really lies inside the project's own
// node_modules. Otherwise an ancestor's install would be needed at run time, and the ancestor
// metadata error is returned.
Status check_installed_dependencies_self_contained(const fs::path& project_dir, const AncestorMetadata& metadata) {
    VLX_TRY_ASSIGN(fs::path root, canonical_or(project_dir, write_output_error));
    fs::path modules = root / "node_modules";
    // Replaced by the canonical path when node_modules is a directory, since that may itself be a
    // link. It must still end inside the project.
    fs::path boundary = modules;
    if (is_directory_following(modules)) {
        VLX_TRY_ASSIGN(boundary, canonical_or(modules, write_output_error));
        if (!starts_with_path(boundary, root)) return ancestor_metadata_error(project_dir, metadata);
        VLX_TRY_ASSIGN(bool outside, directory_has_link_outside(boundary, boundary));
        if (outside) return ancestor_metadata_error(project_dir, metadata);
    }
    std::vector<fs::path> stack = {root};
    std::set<fs::path> visited;
    while (!stack.empty()) {
        fs::path dir = std::move(stack.back());
        stack.pop_back();
        // Apart from the root, which is canonical too, entries are the canonical paths pushed
        // below. A package reached through several links is therefore read once, and circular
        // dependencies come to an end.
        if (!visited.insert(dir).second) continue;
        std::string text;
        if (int err = read_file_bytes(dir / "package.json", text); err != 0)
            return write_output_error(os_error_cause(err));
        auto manifest = json::parse_value(text);
        if (!manifest) {
            return CliError::json("Failed to read installed package.json",
                                  make_cause(manifest.error().message(), manifest.error().cause()));
        }
        // A manifest that is valid JSON but not an object declares no dependencies, so there is
        // nothing to follow.
        if (!manifest->is_object()) continue;
        const nlohmann::json& doc = *manifest;
        auto member_object = [&](const char* key) -> const nlohmann::json* {
            const nlohmann::json* found = json_member(doc, key);
            return found != nullptr && found->is_object() ? found : nullptr;
        };
        const nlohmann::json* optional_deps = member_object("optionalDependencies");
        const nlohmann::json* peer_meta = member_object("peerDependenciesMeta");
        for (const char* field : {"dependencies", "optionalDependencies", "peerDependencies"}) {
            const nlohmann::json* deps = member_object(field);
            if (deps == nullptr) continue;
            for (const auto& [name, spec] : deps->items()) {
                (void)spec;
                // A name listed in optionalDependencies is optional even where it also appears
                // under another field. A peer dependency is optional only if its entry in
                // peerDependenciesMeta has "optional" set to the boolean true.
                bool optional = std::string_view(field) == "optionalDependencies" ||
                                (optional_deps != nullptr && optional_deps->contains(name));
                if (!optional && std::string_view(field) == "peerDependencies" && peer_meta != nullptr) {
                    const nlohmann::json* meta = json_member(*peer_meta, name);
                    const nlohmann::json* flag = meta != nullptr ? json_member(*meta, "optional") : nullptr;
                    optional = flag != nullptr && flag->is_boolean() && flag->get<bool>();
                }
                bool resolved = false;
                fs::path current = dir;
                // From root/node_modules/a, a dependency b is looked for in
                // root/node_modules/a/node_modules/b and then in root/node_modules/b. The climb
                // ends once it leaves the project root, so a copy installed further up does not
                // count.
                while (starts_with_path(current, root)) {
                    // A directory that is itself named node_modules is stepped over, so
                    // node_modules/node_modules is not searched.
                    if (current.filename() == "node_modules") {
                        current = current.parent_path();
                        continue;
                    }
                    fs::path candidate = current / "node_modules" / fs::path(name);
                    struct stat st {};
                    if (::stat((candidate / "package.json").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                        // The parent of the filesystem root is itself; without this break the
                        // climb would not end for a project located there.
                        if (current == current.parent_path()) break;
                        current = current.parent_path();
                        continue;
                    }
                    VLX_TRY_ASSIGN(fs::path canonical, canonical_or(candidate, write_output_error));
                    // This applies to optional packages as well: one may be missing, but one that
                    // is found outside the boundary is refused.
                    if (!starts_with_path(canonical, boundary)) return ancestor_metadata_error(project_dir, metadata);
                    stack.push_back(std::move(canonical));
                    resolved = true;
                    break;
                }
                // Only a missing required package is an error. An optional one that was found has
                // been pushed above, so its own dependencies are checked too.
                if (!resolved && !optional) return ancestor_metadata_error(project_dir, metadata);
            }
        }
    }
    return {};
}

// Copies an installed tree into the archive by following links, so linked workspace packages
// arrive as real content. `links` maps each canonical directory to the archive name where it was
// first written, and must be the same table throughout one archive. Files are not recorded there,
// so a file reached by two names is written twice.
Status append_installed_dependency_tree(TarGzWriter& tar, const fs::path& source, const std::string& name,
                                        ArchiveLinkTable& links) {
    VLX_TRY_ASSIGN(fs::path canonical, canonical_or(source, [&](CausePtr cause) {
                       return CliError::io("Failed to resolve installed dependency " + display_path(source), cause);
                   }));
    struct stat st {};
    if (::stat(canonical.c_str(), &st) != 0) return write_output_error(last_os_error_cause());
    auto added = [](Status status) -> Status {
        if (!status) return write_output_error(TarGzWriter::cause(status.error()));
        return {};
    };
    if (S_ISDIR(st.st_mode)) {
        auto seen = links.find(canonical);
        // The directory already has its content in the archive, so this name becomes a relative
        // link to the first one. Being relative, it holds wherever the archive is unpacked.
        if (seen != links.end()) return added(tar.add_symlink(name, relative_link_target(name, seen->second)));
        // The directory is recorded before its children are visited. A link inside it that leads
        // back to it then becomes an archive link instead of endless recursion.
        links.emplace(canonical, name);
        VLX_TRY(added(tar.add_directory(name, archive_mode_for(true, st.st_mode), st.st_mtim.tv_sec)));
        bool failed_entry = false;
        auto names = list_directory_names(canonical, &failed_entry);
        if (!names) return write_output_error(names.error().cause());
        for (const std::string& child : *names) {
            VLX_TRY(append_installed_dependency_tree(tar, canonical / child, name + "/" + child, links));
        }
        return {};
    }
    return added(tar.add_file(name, canonical, archive_mode_for(false, st.st_mode)));
}

// Gathers the names of files and links below `dir`, relative to `root`, in `out`. Directories are
// entered but not listed, so an empty one leaves no trace. Links are listed without being entered,
// and each is first checked to stay inside the tree.
Status collect_bundle_dependency_files(const fs::path& root, const fs::path& dir, std::vector<std::string>& out) {
    VLX_TRY_ASSIGN(auto names, read_directory_names(dir));
    for (const std::string& name : names) {
        fs::path child = dir / name;
        std::string relative =
            starts_with_path(child, root) ? child.lexically_relative(root).generic_string() : child.generic_string();
        struct stat st {};
        if (::lstat(child.c_str(), &st) != 0) {
            return CliError::io("Failed to read directory entry", last_os_error_cause());
        }
        if (S_ISLNK(st.st_mode)) {
            VLX_TRY_ASSIGN(fs::path target, canonical_or(child, [&](CausePtr cause) {
                               return CliError::io("Failed to resolve dependency link " + display_path(child), cause);
                           }));
            VLX_TRY_ASSIGN(fs::path canonical_root, canonical_or(root, [](CausePtr cause) {
                               return CliError::io("Failed to resolve production dependency directory", cause);
                           }));
            std::error_code ec;
            fs::path stored = fs::read_symlink(child, ec);
            if (ec) return CliError::io("Failed to read dependency link", ec_cause(ec));
            // Two conditions must hold. The resolved target has to lie under the root, and the
            // stored text has to be relative: an absolute link may end inside the tree here, yet
            // its path would mean nothing where the archive is unpacked.
            if (!starts_with_path(target, canonical_root) || stored.is_absolute()) {
                return CliError::other(
                    "Dependency link " + display_path(child) + " points outside the production bundle.",
                    "Use dependencies that can be installed inside a standalone project.");
            }
            out.push_back(std::move(relative));
        } else if (S_ISDIR(st.st_mode)) {
            VLX_TRY(collect_bundle_dependency_files(root, child, out));
        } else {
            out.push_back(std::move(relative));
        }
    }
    return {};
}

// Takes its input from two places: the build output and package.json from `project_dir`, the
// lockfiles and node_modules from `dependency_dir`. The two are the same directory when the
// existing node_modules is shipped. Otherwise the second is the staged install, and the flag
// selects how links in node_modules are written.
Result<DeployPackage> write_bundle_archive(const fs::path& project_dir, const fs::path& dependency_dir,
                                           bool use_existing_node_modules) {
    VLX_TRY_ASSIGN(TempFile file, create_archive_file("vlx-bundle-"));
    TarGzWriter tar(file.fd());
    auto add_following = [&](const std::string& name, const fs::path& path) -> Status {
        struct stat st {};
        Status added;
        // stat follows links, so the type and mode of an entry are those of the link's target.
        if (::stat(path.c_str(), &st) != 0) {
            added = CliError::io("cannot inspect", last_os_error_cause());
        } else if (S_ISDIR(st.st_mode)) {
            added = tar.add_directory(name, archive_mode_for(true, st.st_mode), st.st_mtim.tv_sec);
        } else {
            added = tar.add_file(name, path, archive_mode_for(false, st.st_mode));
        }
        if (!added) return CliError::io("Failed to add " + name + " to archive", TarGzWriter::cause(added.error()));
        return {};
    };

    fs::path dist = project_dir / "dist";
    std::vector<std::string> built;
    VLX_TRY(walk_source_directory(dist, dist, built, false));
    // Paths are relative to dist, so dist/index.js is stored as index.js at the top of the
    // archive, next to package.json.
    for (const std::string& path : built) VLX_TRY(add_following(path, dist / path));

    // This is the project's own manifest, not the staged copy, from which the scripts have been
    // removed.
    if (exists_following(project_dir / "package.json"))
        VLX_TRY(add_following("package.json", project_dir / "package.json"));
    // Read from `dependency_dir`, so a staged install ships its lockfiles as the install left
    // them, beside the modules they belong to.
    for (const char* lockfile : {"package-lock.json", "npm-shrinkwrap.json", "pnpm-lock.yaml"}) {
        if (exists_following(dependency_dir / lockfile)) VLX_TRY(add_following(lockfile, dependency_dir / lockfile));
    }

    fs::path modules = dependency_dir / "node_modules";
    if (is_directory_following(modules)) {
        if (use_existing_node_modules) {
            ArchiveLinkTable links;
            VLX_TRY(append_installed_dependency_tree(tar, modules, "node_modules", links));
        } else {
            std::vector<std::string> files;
            VLX_TRY(collect_bundle_dependency_files(modules, modules, files));
            for (const std::string& path : files) {
                std::string name = "node_modules/" + path;
                fs::path full = modules / path;
                struct stat lst {};
                // Only links to directories are kept as links. A link to a file falls through to
                // add_following and is added with the attributes of its target.
                if (::lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && is_directory_following(full)) {
                    // A verified relative link to a directory inside the tree (the
                    // layout of pnpm): kept as a link, so the package is shipped once.
                    std::error_code ec;
                    fs::path stored = fs::read_symlink(full, ec);
                    // The stored text can be reused unchanged because the tree keeps its shape
                    // under node_modules/, so a relative link still meets the same neighbour.
                    Status added = ec ? Status(CliError::io("cannot read link", ec_cause(ec)))
                                      : tar.add_symlink(name, stored.native());
                    if (!added) {
                        return CliError::io("Failed to add " + name + " to archive", TarGzWriter::cause(added.error()));
                    }
                    continue;
                }
                VLX_TRY(add_following(name, full));
            }
        }
    }
    // The archive has to be finished before its size is read, or the size would not cover the
    // whole file.
    VLX_TRY(tar.finish());
    VLX_TRY_ASSIGN(std::uint64_t size, archive_file_size(file));
    DeployPackage package{std::move(file), size, std::nullopt, true, false};
    return package;
}

Result<DeployPackage> prepare_deploy_package(bool local_build, bool no_git) {
    // `no_git` matters only for this source archive; the local build below does not use it.
    if (!local_build) return pack_source_archive(no_git, SourceFlavour::Worker, std::nullopt);

    Spinner spinner = start_spinner("Building locally...");

    VLX_TRY_ASSIGN(fs::path project_dir, current_directory());
    VLX_TRY_ASSIGN(auto detected, detect_package_manager(project_dir, true));
    PackageManager manager = detected ? detected->manager : fallback_package_manager(project_dir);
    std::string pm(package_manager_name(manager));

    ProcessSpec build;
    build.argv = package_manager_command(manager);
    build.argv.insert(build.argv.end(), {"run", "build"});
    build.cwd = project_dir;
    // With no standard input the build cannot wait for an answer. Its output is captured and shown
    // only if the build fails.
    build.in = StdioMode::Null;
    auto built = run_captured(build);
    if (!built) return CliError::io("Failed to run `" + pm + " run build`", built.error().cause());
    if (!built->status.success()) {
        return CliError::api_with_hint("Local build failed:\n" + process_output(*built),
                                       "Ensure `" + pm + " run build` succeeds before deploying with --local-build.");
    }
    spinner.set_message("Packing bundle...");

    // The directory and the package manager are looked up again, so the steps from here on go by
    // what the build left behind. The first lookup served only to run the build.
    VLX_TRY_ASSIGN(project_dir, current_directory());
    struct stat st {};
    if (::stat((project_dir / "dist").c_str(), &st) != 0) {
        return CliError::api_with_hint("No dist/ directory found after build.",
                                       "Ensure the build produces output in dist/.");
    }
    VLX_TRY_ASSIGN(auto detection, detect_package_manager(project_dir, true));
    PackageManager deps_manager = detection ? detection->manager : fallback_package_manager(project_dir);
    std::string deps_pm(package_manager_name(deps_manager));
    std::optional<fs::path> metadata_root;
    if (detection) metadata_root = detection->root;
    AncestorMetadata ancestor;
    if (detection) {
        ancestor.first = detection->root;
        ancestor.second = detection->lockfile;
    }

    // The existing node_modules is used if one of three tests holds: the package manager's root is
    // not the project, the manifest or a lockfile mentions a local dependency, or a link in
    // node_modules leads outside it. Each test runs only when the ones before it gave no.
    VLX_TRY_ASSIGN(bool from_ancestor, package_root_differs(metadata_root, project_dir));
    bool use_existing = from_ancestor;
    if (!use_existing) {
        VLX_TRY_ASSIGN(use_existing, scan_local_references(project_dir, deps_manager));
    }
    if (!use_existing && is_directory_following(project_dir / "node_modules")) {
        // The directory is made canonical first, since link targets are compared with it in
        // canonical form.
        VLX_TRY_ASSIGN(fs::path modules, canonical_or(project_dir / "node_modules", write_output_error));
        VLX_TRY_ASSIGN(use_existing, directory_has_link_outside(modules, modules));
    }

    std::optional<DeployPackage> package;
    if (use_existing) {
        // Only a project that relies on an ancestor's metadata needs this check. It comes before
        // the warning, so a refused project does not announce an upload.
        if (from_ancestor) VLX_TRY(check_installed_dependencies_self_contained(project_dir, ancestor));
        // The spinner is cleared before the warning and started anew after it, so the two do not
        // share a terminal line.
        spinner.finish_and_clear();
        print_warning(
            "Local or workspace dependencies detected; uploading the existing node_modules, including any dev "
            "dependencies.");
        spinner = start_spinner("Packing bundle...");
        VLX_TRY_ASSIGN(package, write_bundle_archive(project_dir, project_dir, true));
    } else {
        // `staging` has to stay in scope until write_bundle_archive has read the installed modules
        // from it.
        VLX_TRY_ASSIGN(TempDir staging, TempDir::create(".tmp", "Failed to create production dependency directory"));
        VLX_TRY_ASSIGN(std::string manifest_text,
                       read_whole_file(project_dir / "package.json", "Failed to read package.json"));
        auto manifest = json::parse_value(manifest_text);
        if (!manifest) {
            return CliError::json("Failed to parse package.json",
                                  make_cause(manifest.error().message(), manifest.error().cause()));
        }
        // The install would otherwise run the project's own lifecycle scripts, such as postinstall
        // or prepare, in a directory that holds only package metadata and none of the sources they
        // may need.
        if (manifest->is_object()) manifest->erase("scripts");
        AtomicWriteOptions staged_mode;
        staged_mode.umask_mode_for_new = true;
        OsStatus staged = write_file_atomically(staging.path() / "package.json",
                                                json::write_value(*manifest, json::Layout::Compact), staged_mode);
        if (!staged) return CliError::io("Failed to stage package.json", staged.cause());
        // Lockfiles and settings such as .npmrc go next to the staged manifest before the install
        // starts, so that it can use the same versions and registry settings. Files the project
        // does not have are skipped.
        for (const std::string& name : metadata_files(deps_manager)) {
            fs::path from = project_dir / name;
            if (!exists_following(from)) continue;
            std::error_code ec;
            fs::copy_file(from, staging.path() / name, fs::copy_options::overwrite_existing, ec);
            if (ec) return CliError::io("Failed to stage " + name, ec_cause(ec));
        }
        auto installed = run_captured(production_install_command(deps_manager, staging.path()));
        if (!installed) {
            return CliError::io_with_hint("Failed to install production dependencies with " + deps_pm,
                                          "Install " + deps_pm + ", or make sure it is available on PATH.",
                                          installed.error().cause());
        }
        if (!installed->status.success()) {
            return CliError::operation(
                "Production dependency install with " + deps_pm + " failed:\n" + process_output(*installed),
                "Check the package manager error and ensure production dependencies can be installed in a clean "
                "directory before retrying deployment.");
        }
        VLX_TRY_ASSIGN(package, write_bundle_archive(project_dir, staging.path(), false));
    }

    VLX_TRY_ASSIGN(project_dir, current_directory());
    fs::path manifest_path = project_dir / "dist" / "manifest.json";
    // The build manifest is optional: without the file the package is returned as it is, but a
    // file that exists and cannot be read is an error.
    if (exists_following(manifest_path)) {
        VLX_TRY_ASSIGN(package->manifest, read_text(manifest_path));
    }
    // The explicit move is needed because `*package` is not a local variable itself, so it would
    // not be moved on return. The package owns the temporary archive file, which passes to the
    // caller with it.
    return std::move(*package);
}

}  // namespace vlx::workers
