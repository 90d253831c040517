// The JavaScript package manager of a project (npm or pnpm): which one the
// project uses, whether it is on PATH, and the command lines that run it.
//
// Detection looks at lockfiles and the `packageManager` field of package.json
// in the project directory and its ancestors, up to the directory that holds
// ".git". Lockfiles anywhere in that chain win over every `packageManager`
// field, and a nearer directory decides before a farther one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "util/process.h"

namespace vlx {

enum class PackageManager { Npm, Pnpm };

// "npm" or "pnpm": the display name and the executable's name.
std::string_view package_manager_name(PackageManager manager);

struct PackageManagerDetection {
    // Where the evidence was found: the canonical project directory or an ancestor.
    std::filesystem::path root;
    // The supported lockfile that decided; none when package.json or an
    // unsupported lockfile (lenient mode) decided.
    std::optional<std::filesystem::path> lockfile;
    PackageManager manager = PackageManager::Npm;
};

// The package manager the project names, or none. Strict mode refuses other
// managers ("Unsupported package manager '<value>'.") and bun or yarn
// lockfiles ("Unsupported package-manager lockfile '<name>'."); lenient mode
// takes them as npm.
Result<std::optional<PackageManagerDetection>> detect_package_manager(const std::filesystem::path& dir, bool strict);
// Lenient detection; npm when nothing names a manager.
Result<PackageManager> detect_package_manager_lenient(const std::filesystem::path& dir);
// Strict detection, else pnpm when it is on PATH, else npm.
Result<PackageManager> choose_package_manager(const std::filesystem::path& dir);

// Whether the manager's executable is on PATH (relative entries taken against `dir`).
bool package_manager_on_path(PackageManager manager, const std::filesystem::path& dir);
// pnpm when it is on PATH, else npm.
PackageManager fallback_package_manager(const std::filesystem::path& dir);

// The words that run the manager; the caller appends its own arguments. For
// pnpm: "pnpm", "--config.verify-deps-before-run=false".
std::vector<std::string> package_manager_command(PackageManager manager);

// The production install of a staged project in `dir` (output captured).
ProcessSpec production_install_command(PackageManager manager, const std::filesystem::path& dir);

// Runs "<manager> install" in `dir` with standard input inherited and its
// output discarded; answers whether it succeeded. A manager that cannot be
// started is CliError::IoWithHint "Failed to run <manager> install".
Result<bool> install_dependencies(PackageManager manager, const std::filesystem::path& dir);

// The text of the `packageManager` field of `dir`/package.json; none for a
// missing or unreadable file, invalid JSON, or a missing or non-text field.
std::optional<std::string> read_package_manager_field(const std::filesystem::path& dir);

// Whether `root` is present and another directory than the canonical `project_dir`.
Result<bool> package_root_differs(const std::optional<std::filesystem::path>& root,
                                  const std::filesystem::path& project_dir);

}  // namespace vlx
