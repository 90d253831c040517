// `workers deploy --local-build`: the project is built on this machine with
// its package manager and shipped as a bundle (the build output of dist/ at the
// archive's root, the package files and a node_modules/ tree) that the service
// runs without building it.
//
// Production dependencies are installed afresh into a private staging
// directory, unless the project has local or workspace dependencies (file:,
// link:, workspace: specifications, a workspaces declaration, links in
// node_modules that lead outside it) or its package-manager metadata lies in
// an ancestor directory: then the installed node_modules is shipped as it is.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "project/source_archive.h"

namespace vlx {
class TarGzWriter;
}  // namespace vlx

namespace vlx::workers {

// The source archive, or with `local_build` the built bundle (with the bytes
// of dist/manifest.json when the build wrote one).
Result<DeployPackage> prepare_deploy_package(bool local_build, bool no_git);

// Whether a link below `start` resolves outside `root` (links not followed).
Result<bool> directory_has_link_outside(const std::filesystem::path& root, const std::filesystem::path& start);

// Package-manager evidence found above the project: the directory and the lockfile that decided.
struct AncestorMetadata {
    std::optional<std::filesystem::path> first;
    std::optional<std::filesystem::path> second;
};

CliError ancestor_metadata_error(const std::filesystem::path& project_dir, const AncestorMetadata& metadata);

// Whether every dependency the project needs (walked from its package.json
// through the installed packages) resolves inside its own node_modules.
Status check_installed_dependencies_self_contained(const std::filesystem::path& project_dir,
                                                   const AncestorMetadata& metadata);

// Canonical directory -> the archive path it was first written under.
using ArchiveLinkTable = std::map<std::filesystem::path, std::string>;

// Writes an installed tree (links resolved) under the archive path `name`; a
// directory met a second time becomes a relative link to its first archive path.
Status append_installed_dependency_tree(TarGzWriter& tar, const std::filesystem::path& source, const std::string& name,
                                        ArchiveLinkTable& links);

// The paths below the staged node_modules `root`: files, and links that stay
// inside it with a relative target (they are not descended into).
Status collect_bundle_dependency_files(const std::filesystem::path& root, const std::filesystem::path& dir,
                                       std::vector<std::string>& out);

// The bundle: dist/ at the root, package.json, the lockfiles of
// `dependency_dir`, then its node_modules/ tree.
Result<DeployPackage> write_bundle_archive(const std::filesystem::path& project_dir,
                                           const std::filesystem::path& dependency_dir, bool use_existing_node_modules);

}  // namespace vlx::workers
