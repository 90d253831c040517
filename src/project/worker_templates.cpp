/*
 * Turns a template value (a URL, a recipe ID or nothing) into a TemplateLocation: an archive URL
 * plus an optional subdirectory. resolve_worker_template picks the route: a URL below the code
 * host's address goes through parse_github_template_url and a probe for refs whose names contain
 * slashes, other URLs are refused, and the rest is a recipe ID looked up in the downloaded
 * cookbook catalog. A missing or empty value takes the default recipe. Both routes end in
 * github_template_source, which checks nothing, so the validators must run before it.
 */
#include "project/worker_templates.h"

#include <chrono>
#include <vector>

#include "config/paths.h"
#include "http/http_client.h"
#include "json/json.h"
#include "project/code_host.h"
#include "status.h"
#include "util/atomic_file.h"
#include "util/file_read.h"

namespace fs = std::filesystem;

namespace vlx {

namespace {

constexpr std::string_view kRecipeHint =
    "Use a ready Worker ID from vellix-cookbook/catalog.json, such as duckdb-query.";
constexpr std::string_view kCookbookRepository = "vellix-cookbook";

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool made_of(std::string_view text, std::string_view extra) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!is_ascii_alnum(c) && extra.find(c) == std::string_view::npos) return false;
    }
    return true;
}

// Keeps empty segments and always returns at least one: "a//b" gives "a", "" and "b".
// validate_template_path relies on that when it takes front().
std::vector<std::string> split_segments(std::string_view text) {
    std::vector<std::string> parts;
    while (true) {
        std::size_t slash = text.find('/');
        parts.emplace_back(text.substr(0, slash));
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    return parts;
}

std::string join_segments(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += '/';
        out += parts[i];
    }
    return out;
}

std::string prefix() { return code_host_url() + "/"; }

struct Repository {
    std::string owner;
    std::string repo;
    std::vector<std::string> segments;  // every segment after the prefix
};

// Splits a URL below the code host into its parts and checks the characters of owner and repo
// only; the segments after them are left to the callers. Trailing slashes are dropped first, so
// "owner/repo/" has two segments.
Result<Repository> parse_repository(std::string_view url) {
    if (url.find_first_of("?#") != std::string_view::npos) return invalid_template_url_error();
    std::string p = prefix();
    if (!url.starts_with(p)) return invalid_template_url_error();
    std::string_view rest = url.substr(p.size());
    while (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.empty()) return invalid_template_url_error();
    Repository r;
    r.segments = split_segments(rest);
    if (r.segments.size() < 2) return invalid_template_url_error();
    r.owner = r.segments[0];
    r.repo = r.segments[1];
    // "tool.git" becomes "tool", while a name that is only ".git" keeps its text. segments[1]
    // still holds the spelling from the URL.
    if (r.repo.size() > 4 && r.repo.ends_with(".git")) r.repo.resize(r.repo.size() - 4);
    if (!made_of(r.owner, "-._") || !made_of(r.repo, "-._")) return invalid_template_url_error();
    return r;
}

// "segments" counts the URL segments the ref's name covers, without "refs/heads/": a branch
// "feature/x" counts 2.
struct RefMatch {
    std::string ref;  // "refs/heads/<name>" or "refs/tags/<name>"
    std::size_t segments = 0;
};

}  // namespace

TemplateLocation github_template_source(std::string_view owner, std::string_view repo, std::string_view ref,
                                        std::optional<std::string> subdirectory) {
    return {code_host_url() + "/" + std::string(owner) + "/" + std::string(repo) + "/archive/" + std::string(ref) +
                ".tar.gz",
            std::move(subdirectory)};
}

// Succeeds for a well-formed ID, despite its name; the error is only the failing outcome.
Status invalid_cookbook_template_id_error(std::string_view id) {
    if (made_of(id, "-_")) return {};
    return CliError::other("Invalid vellix-cookbook Worker template ID.", std::string(kRecipeHint));
}

CliError invalid_template_url_error() {
    std::string p = prefix();
    return CliError::other("Invalid GitHub worker template URL.",
                           "Use " + p + "<owner>/<repo> or " + p + "<owner>/<repo>/tree/<ref>/<path>.");
}

// Takes a ref of one segment: "/" is not among the allowed characters, so "v1.2" passes and
// "feature/x" does not.
Status validate_template_ref(std::string_view ref) {
    if (made_of(ref, "-.@_")) return {};
    return invalid_template_url_error();
}

// Refuses "." only as the first segment but ".." in every position, as it would climb out of the
// template's tree. A valid path is returned unchanged.
Result<std::string> validate_template_path(std::string_view path) {
    if (path.empty() || path.starts_with('/') || path.ends_with('/') || path.find('\\') != std::string_view::npos) {
        return invalid_template_url_error();
    }
    std::vector<std::string> parts = split_segments(path);
    if (parts.front() == ".") return invalid_template_url_error();
    for (const auto& part : parts) {
        if (part == "..") return invalid_template_url_error();
    }
    return std::string(path);
}

// Reads the ref as one segment, so "owner/repo/tree/main/a/b" gives ref "main" and subdirectory
// "a/b". A tree URL needs a path too: "owner/repo/tree/main" has four segments and is refused. Two
// segments alone mean the default branch, through HEAD.
Result<TemplateLocation> parse_github_template_url(std::string_view url) {
    VLX_TRY_ASSIGN(Repository r, parse_repository(url));
    if (r.segments.size() == 2) return github_template_source(r.owner, r.repo, "HEAD", std::nullopt);
    if (r.segments.size() < 5 || r.segments[2] != "tree") return invalid_template_url_error();
    VLX_TRY(validate_template_ref(r.segments[3]));
    VLX_TRY_ASSIGN(std::string sub, validate_template_path(join_segments(r.segments, 4, r.segments.size())));
    return github_template_source(r.owner, r.repo, r.segments[3], std::move(sub));
}

Result<TemplateLocation> resolve_cookbook_recipe(const CookbookCatalog& catalog, std::string_view id) {
    if (catalog.version != 1) {
        return CliError::other("Unsupported vellix-cookbook catalog version " + std::to_string(catalog.version) + ".",
                               "Update vlx and try again.");
    }
    const std::string name(id);
    for (std::size_t i = 0; i < catalog.recipes.size(); ++i) {
        // at() can fail, and a recipe that cannot be read ends the search even when the wanted one
        // comes later.
        VLX_TRY_ASSIGN(const CookbookRecipe recipe, catalog.recipes.at(i));
        // The first recipe with this ID settles the outcome: if it is unsuitable the lookup fails
        // and no later duplicate is tried.
        if (recipe.id != id) continue;
        if (!recipe.kind.starts_with("worker-")) {
            return CliError::other("Recipe '" + name + "' is not a Worker template.", std::string(kRecipeHint));
        }
        if (recipe.status != "ready") {
            return CliError::other("Worker template '" + name + "' is not ready.",
                                   "Choose another ready Worker ID from vellix-cookbook/catalog.json.");
        }
        // The path comes from downloaded data, so it passes the same check as one taken from a
        // URL.
        if (!validate_template_path(recipe.path)) {
            return CliError::other("Worker template '" + name + "' has an invalid path in vellix-cookbook.",
                                   "Update vlx and try again.");
        }
        return github_template_source(kTemplateOrganisation, kCookbookRepository, "main", recipe.path);
    }
    return CliError::other("Worker template '" + name + "' was not found in vellix-cookbook.",
                           std::string(kRecipeHint));
}

std::optional<fs::path> cookbook_catalog_cache_path() {
    auto dir = cache_dir();
    if (!dir) return std::nullopt;
    return *dir / "workers" / "cookbook-catalog.json";
}

// Best effort: a missing cache directory or a failed write returns silently, so
// fetch_cookbook_catalog still succeeds without a cache.
void write_cached_cookbook_catalog(const std::optional<fs::path>& path, const CookbookCatalog& catalog) {
    if (!path || !path->has_parent_path()) return;
    auto text = json::serialize(catalog, json::Layout::Compact);
    if (!text) return;
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return;
    (void)write_file_atomically(*path, *text);
}

// Missing, unreadable and unparsable cache files all give no value, so a damaged cache looks the
// same as none.
std::optional<CookbookCatalog> read_cached_cookbook_catalog(const std::optional<fs::path>& path) {
    if (!path) return std::nullopt;
    auto text = read_utf8_file(*path, "Failed to read the template catalogue");
    if (!text) return std::nullopt;
    auto catalog = json::deserialize<CookbookCatalog>(*text);
    if (!catalog) return std::nullopt;
    return std::move(*catalog);
}

std::string cookbook_catalog_url() {
    return code_raw_url() + "/" + kTemplateOrganisation + "/" + std::string(kCookbookRepository) + "/main/catalog.json";
}

Result<CookbookCatalog> fetch_cookbook_catalog(http::HttpClient& client, const std::string& url) {
    Spinner spinner = start_spinner("Resolving cookbook template...");
    auto response = client.send(http::Request::get(url));
    if (!response) {
        return CliError::request_with_hint("Failed to download vellix-cookbook catalog",
                                           std::string(kDownloadNetworkHint),
                                           http::client_error_cause(response.error()));
    }
    if (!response->is_success()) {
        return CliError::api_with_hint(
            "Failed to download vellix-cookbook catalog (HTTP " + std::to_string(response->status) + ")",
            std::string(kDownloadNetworkHint));
    }
    auto catalog = json::deserialize<CookbookCatalog>(response->body);
    if (!catalog) {
        return CliError::json("Failed to parse vellix-cookbook catalog", make_cause(catalog.error().message()));
    }
    // Reached only with a parsed catalog, so an error page or broken JSON does not replace the
    // cached copy.
    write_cached_cookbook_catalog(cookbook_catalog_cache_path(), *catalog);
    spinner.finish_with_message("Cookbook template resolved");
    return std::move(*catalog);
}

Result<TemplateLocation> resolve_worker_template(const std::optional<std::string>& value, http::HttpClient& client,
                                                 http::HttpClient& ref_probe) {
    if (!value || value->empty()) {
        VLX_TRY_ASSIGN(CookbookCatalog catalog, fetch_cookbook_catalog(client, cookbook_catalog_url()));
        return resolve_cookbook_recipe(catalog, kDefaultWorkerTemplate);
    }
    const std::string& text = *value;
    if (text.starts_with(prefix())) {
        // Parsing first rejects malformed URLs before a request is made, and supplies the fallback
        // reading in which the ref is a single segment.
        VLX_TRY_ASSIGN(TemplateLocation plain, parse_github_template_url(text));
        VLX_TRY_ASSIGN(Repository r, parse_repository(text));
        if (r.segments.size() < 5 || r.segments[2] != "tree") return plain;
        std::vector<std::string> rest(r.segments.begin() + 3, r.segments.end());
        struct Candidate {
            std::string ref;
            std::string kind;
            std::size_t segments;
        };
        std::vector<Candidate> candidates;
        std::vector<http::Request> requests;
        // The URL does not show where the ref ends and the path begins, so each split is probed as
        // a branch and as a tag. For "feature", "x", "app" the loop tries "feature/x" and
        // "feature/x/app", four HEAD requests. One-segment refs are skipped, being what "plain"
        // already holds.
        for (std::size_t k = 2; k <= rest.size(); ++k) {
            std::string ref = join_segments(rest, 0, k);
            for (const char* kind : {"heads", "tags"}) {
                candidates.push_back({ref, kind, k});
                requests.push_back(http::Request::with_method(
                    "HEAD", code_archive_url() + "/" + r.owner + "/" + r.repo + "/tar.gz/refs/" + kind + "/" + ref));
            }
        }
        // The loop below pairs answers[i] with candidates[i], so both vectors must be filled in
        // step and the answers must keep the request order.
        std::vector<Result<http::Response>> answers = ref_probe.send_all(std::move(requests));
        std::optional<RefMatch> best;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Result<http::Response>& answer = answers[i];
            if (!answer) {
                return CliError::request_with_hint("Failed to resolve GitHub template ref",
                                                   std::string(kDownloadNetworkHint),
                                                   http::client_error_cause(answer.error()));
            }
            // Only 404 means that the ref does not exist. Other failures end the resolution, since
            // passing over an unanswered candidate could let a shorter, wrong ref win.
            if (answer->status == 404) continue;
            if (!answer->is_success()) {
                return CliError::api_with_hint(
                    "Failed to resolve GitHub template ref (HTTP " + std::to_string(answer->status) + ")",
                    std::string(kDownloadNetworkHint));
            }
            // The longest ref wins; a branch before a tag of the same name.
            if (!best || candidates[i].segments > best->segments) {
                best = RefMatch{"refs/" + candidates[i].kind + "/" + candidates[i].ref, candidates[i].segments};
            }
        }
        if (!best) return plain;
        std::optional<std::string> sub;
        // A ref that takes up the whole rest leaves no subdirectory; "feature/x" out of
        // "feature/x/app" leaves "app".
        if (best->segments < rest.size()) {
            VLX_TRY_ASSIGN(std::string checked,
                           validate_template_path(join_segments(rest, best->segments, rest.size())));
            sub = std::move(checked);
        }
        return github_template_source(r.owner, r.repo, best->ref, std::move(sub));
    }
    // Without this test another host's URL would reach the ID check and be reported as a bad
    // template ID.
    if (text.find("://") != std::string::npos) {
        return CliError::other(
            "Worker templates must use a public GitHub URL.",
            "Use " + prefix() + "<owner>/<repo> or a vellix-cookbook template ID such as duckdb-query.");
    }
    // Checked before the download, so a malformed ID costs no request.
    VLX_TRY(invalid_cookbook_template_id_error(text));
    VLX_TRY_ASSIGN(CookbookCatalog catalog, fetch_cookbook_catalog(client, cookbook_catalog_url()));
    return resolve_cookbook_recipe(catalog, text);
}

}  // namespace vlx
