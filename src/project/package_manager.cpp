/*
 * Decides between npm and pnpm for a project and builds or runs the matching commands. Detection
 * resolves the directory, lists it with its ancestors, and walks that list twice: first for
 * lockfiles, then for packageManager fields. The strict and lenient entry points share this walk
 * and differ in what an unsupported manager leads to and in the default when nothing is found.
 * Nothing is cached, so each call reads the disk again and sees files added since the last one.
 */
#include "project/package_manager.h"

#include <sys/stat.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/member.h"
#include "output.h"
#include "util/env.h"
#include "util/file_read.h"

namespace fs = std::filesystem;

namespace vlx {

namespace {

struct Lockfile {
    std::string_view name;
    PackageManager manager;
};

// Order matters within one directory: with both pnpm-lock.yaml and package-lock.json present, pnpm
// wins. The two npm names differ only in which path is reported as the lockfile.
constexpr Lockfile kSupportedLockfiles[] = {
    {"pnpm-lock.yaml", PackageManager::Pnpm},
    {"npm-shrinkwrap.json", PackageManager::Npm},
    {"package-lock.json", PackageManager::Npm},
};
constexpr std::string_view kUnsupportedLockfiles[] = {"bun.lock", "bun.lockb", "yarn.lock"};

std::optional<PackageManager> manager_named(std::string_view value) {
    std::string_view name = value.substr(0, value.find('@'));
    if (name == "npm") return PackageManager::Npm;
    if (name == "pnpm") return PackageManager::Pnpm;
    return std::nullopt;
}

// The directory and its ancestors, up to the first one holding ".git".
std::vector<fs::path> search_chain(const fs::path& start) {
    std::vector<fs::path> chain;
    fs::path dir = start;
    while (true) {
        chain.push_back(dir);
        struct stat st {};
        // The directory is added before this test, so the one holding ".git" is still searched:
        // with /a/b/.git, a start of /a/b/c yields /a/b/c and /a/b. Using lstat lets a ".git" file
        // or a dangling link end the walk too.
        if (::lstat((dir / ".git").c_str(), &st) == 0) break;
        fs::path parent = dir.parent_path();
        // The root directory is its own parent, and a one-part relative path has an empty one;
        // without this check the loop would not end.
        if (parent == dir || parent.empty()) break;
        dir = parent;
    }
    return chain;
}

bool is_plain_file(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string_view package_manager_name(PackageManager manager) {
    return manager == PackageManager::Pnpm ? "pnpm" : "npm";
}

std::optional<std::string> read_package_manager_field(const fs::path& dir) {
    auto text = read_file_or_nothing(dir / "package.json");
    if (!text) return std::nullopt;
    auto parsed = json::parse_value(*text);
    if (!parsed) return std::nullopt;
    const std::string* field = json_string_member(*parsed, "packageManager");
    if (field == nullptr) return std::nullopt;
    return *field;
}

Result<std::optional<PackageManagerDetection>> detect_package_manager(const fs::path& dir, bool strict) {
    std::error_code ec;
    // Ancestors are found by trimming the path text, so links and ".." must be resolved first.
    // This fails when the directory does not exist.
    fs::path canonical = fs::canonical(dir, ec);
    if (ec) return output_write_error(os_error_cause(ec.value()));
    std::vector<fs::path> chain = search_chain(canonical);

    for (const fs::path& candidate : chain) {
        for (const Lockfile& lock : kSupportedLockfiles) {
            fs::path path = candidate / std::string(lock.name);
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) {
                // Only a missing file moves on to the next name. Another failure, such as denied
                // permission, is an error, because skipping it could select the wrong manager.
                if (errno == ENOENT || errno == ENOTDIR) continue;
                return CliError::io("Failed to inspect " + std::string(lock.name), last_os_error_cause());
            }
            // Applies in lenient mode as well: a directory named package-lock.json is an error
            // there too.
            if (!S_ISREG(st.st_mode)) return CliError::other(std::string(lock.name) + " must be a file.");
            return std::optional<PackageManagerDetection>(PackageManagerDetection{candidate, path, lock.manager});
        }
        for (std::string_view name : kUnsupportedLockfiles) {
            fs::path path = candidate / std::string(name);
            // symlink_status does not follow links, so a dangling yarn.lock link still counts as
            // present.
            bool exists = fs::exists(fs::symlink_status(path, ec));
            if (ec && ec != std::errc::no_such_file_or_directory) return output_write_error(os_error_cause(ec.value()));
            if (!exists) continue;
            if (strict) {
                return CliError::other("Unsupported package-manager lockfile '" + std::string(name) + "'.",
                                       "Use an npm or pnpm project and regenerate its lockfile before retrying.");
            }
            return std::optional<PackageManagerDetection>(
                PackageManagerDetection{candidate, std::nullopt, PackageManager::Npm});
        }
        // In lenient mode an unsupported value such as "yarn@4" settles on npm here, before
        // lockfiles in farther directories are looked at. A supported value is left for the second
        // pass, so that a farther lockfile can still win over it.
        if (!strict) {
            auto field = read_package_manager_field(candidate);
            if (field && !manager_named(*field)) {
                return std::optional<PackageManagerDetection>(
                    PackageManagerDetection{candidate, std::nullopt, PackageManager::Npm});
            }
        }
    }

    // Reached only when no lockfile decided. The nearest directory with a supported field wins;
    // directories without a readable field are passed over.
    for (const fs::path& candidate : chain) {
        auto field = read_package_manager_field(candidate);
        if (!field) continue;
        if (auto manager = manager_named(*field)) {
            return std::optional<PackageManagerDetection>(PackageManagerDetection{candidate, std::nullopt, *manager});
        }
        if (strict) {
            return CliError::other("Unsupported package manager '" + *field + "'.",
                                   "Use npm or pnpm in package.json's packageManager field.");
        }
    }
    return std::optional<PackageManagerDetection>();
}

// The npm default covers only an empty result; a detection error, such as a directory that cannot
// be resolved, is still returned.
Result<PackageManager> detect_package_manager_lenient(const fs::path& dir) {
    VLX_TRY_ASSIGN(auto detection, detect_package_manager(dir, false));
    return detection ? detection->manager : PackageManager::Npm;
}

bool package_manager_on_path(PackageManager manager, const fs::path& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    // Relative PATH entries are resolved against this base, so it has to be absolute itself.
    fs::path base = fs::absolute(dir, ec);
    if (ec) return false;
    auto search = env_raw("PATH");
    if (!search) return false;
    return find_on_search_path(package_manager_name(manager), *search, base);
}

PackageManager fallback_package_manager(const fs::path& dir) {
    return package_manager_on_path(PackageManager::Pnpm, dir) ? PackageManager::Pnpm : PackageManager::Npm;
}

// Strict errors are returned as they are, so a project with a yarn.lock is refused and does not
// fall through to whatever is on PATH.
Result<PackageManager> choose_package_manager(const fs::path& dir) {
    VLX_TRY_ASSIGN(auto detection, detect_package_manager(dir, true));
    if (detection) return detection->manager;
    return fallback_package_manager(dir);
}

std::vector<std::string> package_manager_command(PackageManager manager) {
    std::vector<std::string> words{std::string(package_manager_name(manager))};
    if (manager == PackageManager::Pnpm) words.emplace_back("--config.verify-deps-before-run=false");
    return words;
}

// Only `dir` itself is checked for a lockfile, not its ancestors, unlike in detection.
ProcessSpec production_install_command(PackageManager manager, const fs::path& dir) {
    ProcessSpec command;
    command.cwd = dir;
    command.argv = {std::string(package_manager_name(manager))};
    if (manager == PackageManager::Pnpm) {
        // These settings keep pnpm's virtual store under the project's own node_modules, so the
        // installed tree does not link into a store shared with other projects.
        command.argv.insert(command.argv.end(), {"install", "--prod", "--config.enable-global-virtual-store=false",
                                                 "--config.virtual-store-dir=node_modules/.pnpm"});
        // A frozen install fails when the lockfile and package.json disagree, which keeps the
        // result reproducible; it is asked for only when there is a lockfile to hold to.
        command.argv.emplace_back(is_plain_file(dir / "pnpm-lock.yaml") ? "--frozen-lockfile" : "--no-frozen-lockfile");
        command.env_set.emplace_back("CI", "true");
    } else {
        // `npm ci` refuses to run without a lockfile, so a project that has none gets a plain
        // install.
        bool locked = is_plain_file(dir / "package-lock.json") || is_plain_file(dir / "npm-shrinkwrap.json");
        command.argv.emplace_back(locked ? "ci" : "install");
        command.argv.insert(command.argv.end(), {"--omit=dev", "--no-audit", "--no-fund"});
    }
    command.in = StdioMode::Null;
    command.out = StdioMode::Pipe;
    command.err = StdioMode::Pipe;
    return command;
}

Result<bool> install_dependencies(PackageManager manager, const fs::path& dir) {
    ProcessSpec command;
    command.argv = {std::string(package_manager_name(manager)), "install"};
    command.cwd = dir;
    command.out = StdioMode::Null;
    command.err = StdioMode::Null;
    auto done = run_process(command);
    if (!done) {
        std::string name(package_manager_name(manager));
        return CliError::io_with_hint("Failed to run " + name + " install",
                                      "Install " + name + ", or make sure it is available on PATH.",
                                      done.error().cause());
    }
    return done->success();
}

// Only `project_dir` is resolved here; `root` is compared as given and must already be canonical,
// as the root from detect_package_manager is. An absent root answers false.
Result<bool> package_root_differs(const std::optional<fs::path>& root, const fs::path& project_dir) {
    std::error_code ec;
    fs::path canonical = fs::canonical(project_dir, ec);
    if (ec) return output_write_error(os_error_cause(ec.value()));
    return root.has_value() && *root != canonical;
}

}  // namespace vlx
