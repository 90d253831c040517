// Worker templates: a template ID of the maker's cookbook repository (looked
// up in its catalogue) or the address of a public repository on the code host,
// optionally of a directory at a branch or tag, turned into the archive to
// download and the subdirectory of it that holds the project.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "records/templates.h"

namespace vlx::http {
class HttpClient;
}

namespace vlx {

struct TemplateLocation {
    // A gzip-compressed tar archive on the code host.
    std::string archive_url;
    // Below the archive's top folder; none: the whole repository.
    std::optional<std::string> subdirectory;
    bool operator==(const TemplateLocation&) const = default;
};

inline constexpr std::string_view kDefaultWorkerTemplate = "workers-default";
inline constexpr std::string_view kWorkflowTemplate = "workflow";

// "<code host>/<owner>/<repo>/archive/<ref>.tar.gz".
TemplateLocation github_template_source(std::string_view owner, std::string_view repo, std::string_view ref,
                                        std::optional<std::string> subdirectory);

// Fails unless the ID is non-empty ASCII letters, digits, "-" and "_".
Status invalid_cookbook_template_id_error(std::string_view id);
CliError invalid_template_url_error();
Status validate_template_ref(std::string_view ref);
// The text unchanged when it is a plain relative path.
Result<std::string> validate_template_path(std::string_view path);

// A repository address or directory address on the code host's web address
// (the caller has checked the prefix), read plainly: the fourth segment is the ref.
Result<TemplateLocation> parse_github_template_url(std::string_view url);

Result<TemplateLocation> resolve_cookbook_recipe(const CookbookCatalog& catalog, std::string_view id);

std::optional<std::filesystem::path> cookbook_catalog_cache_path();
// Best effort: every failure is ignored.
void write_cached_cookbook_catalog(const std::optional<std::filesystem::path>& path, const CookbookCatalog& catalog);
std::optional<CookbookCatalog> read_cached_cookbook_catalog(const std::optional<std::filesystem::path>& path);

// The catalogue file of the cookbook repository on the raw-file host.
std::string cookbook_catalog_url();
// Downloads the catalogue through `client` (spinner "Resolving cookbook template...") and caches it.
Result<CookbookCatalog> fetch_cookbook_catalog(http::HttpClient& client, const std::string& url);

// The whole-exchange limit of the client that probes candidate refs.
inline constexpr std::chrono::seconds kTemplateRefProbeTimeout{5};

// The `--template` value of `workers new` (absent or empty: the default
// template) as a location; a directory address whose ref may contain "/" is
// settled by probing the candidate refs on the archive host, all at once. The
// catalogue comes through `client`, the probes go through `ref_probe` (a client
// limited to kTemplateRefProbeTimeout).
Result<TemplateLocation> resolve_worker_template(const std::optional<std::string>& value, http::HttpClient& client,
                                                 http::HttpClient& ref_probe);

}  // namespace vlx
