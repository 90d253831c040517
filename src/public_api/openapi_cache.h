// The Vellix-Version of public API requests: given by the user, or the first entry of the
// version list in the service's OpenAPI description. The description is fetched from the
// documentation host and kept in the cache directory for an hour; when it cannot be fetched, a
// cached copy of any age is used with a warning.
//
// Cache file: <cache dir>/public-api/openapi-<16 hex digits>.json, the digits being SipHash-1-3
// (keys 0) of the docs base URL's bytes followed by one 0xFF byte, so each documentation host
// has its own file. It holds the description as compact JSON and is replaced atomically.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.h"
#include "http/http_client.h"
#include "public_api/openapi_description.h"

namespace vlx {

inline constexpr std::string_view VELLIX_VERSION_HINT = "Pass `--vellix-version` or set VELLIX_API_VERSION.";
inline constexpr std::string_view STALE_SPEC_WARNING =
    "Falling back to a stale cached OpenAPI spec because the live spec could not be fetched.";
// The documentation host used when VELLIX_API_DOCS_BASE_URL is not set.
inline constexpr std::string_view DEFAULT_API_DOCS_BASE_URL = "https://developers.vellix.com";
// How long a cached description is used without asking the documentation host.
inline constexpr std::int64_t OPENAPI_CACHE_FRESH_SECONDS = 3600;

struct FetchedOpenApiSpec {
    OpenApiDescription spec;
    bool stale = false;  // came from an old cached copy because the fetch failed
};

// The explicit version unchanged (nothing fetched), else the latest version of the description.
// A failed fetch is CliError::Api "Failed to determine the latest Vellix-Version header: <message>"
// with VELLIX_VERSION_HINT; a stale description prints STALE_SPEC_WARNING.
Result<std::string> resolve_vellix_version(const std::optional<std::string>& explicit_version, http::HttpClient& http);

// The description: a fresh cached copy, else fetched (and cached), else a cached copy of any age.
Result<FetchedOpenApiSpec> fetch_openapi_spec(http::HttpClient& http);

// The first entry of /components/parameters/vellixVersion/schema/enum.
Result<std::string> latest_vellix_version(const OpenApiDescription& spec);

// GET of a URL with the client's default headers only; the body as text (invalid UTF-8
// replaced). Errors begin with `context`.
Result<std::string> http_get_text(http::HttpClient& http, std::string_view url, std::string_view context);

// VELLIX_API_DOCS_BASE_URL when set, else the documentation host; used unchanged.
std::string api_docs_base_url();

// The cache file of a docs base URL; none when there is no cache directory.
std::optional<std::filesystem::path> openapi_cache_path(std::string_view docs_base_url);
// The cached description when the file is younger than an hour (or dated in the future) and
// parses; none otherwise.
std::optional<OpenApiDescription> load_fresh_cached_spec(const std::optional<std::filesystem::path>& path);
// The cached description of any age; none when the file does not exist.
Result<std::optional<OpenApiDescription>> read_cached_spec(const std::filesystem::path& path);
// Best effort: replaces the cache file (the description's compact text) in one rename; any
// failure is ignored.
void save_openapi_cache(const std::optional<std::filesystem::path>& path, const OpenApiDescription& spec);

// `base` without trailing "/" + "/" + `path` without leading "/".
std::string join_url(std::string_view base, std::string_view path);

// The body that moves a page to the trash: {"archived":true} before version 2026-03-11,
// {"in_trash":true} from it on.
nlohmann::json trash_page_body(std::string_view version);

}  // namespace vlx
