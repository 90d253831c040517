/*
 * Supplies the OpenAPI description and the version header derived from it, keeping a copy on disk.
 * `resolve_vellix_version` asks `fetch_openapi_spec` only when no version was given; that tries a
 * fresh cached file, then the network, then a cached file of any age. The base URL is read once
 * per fetch and used for both the cache file's name and the download, so the two belong together.
 * Cache trouble does not fail a fetch: it only costs a download or the fallback.
 */
#include "public_api/openapi_cache.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "config/paths.h"
#include "http/http_status.h"
#include "json/file.h"
#include "json/json.h"
#include "json/reindent.h"
#include "status.h"
#include "util/atomic_file.h"
#include "util/bounded_growth.h"
#include "util/env.h"
#include "util/siphash.h"
#include "util/utf8.h"

namespace vlx {

namespace {

std::int64_t to_nanoseconds(const timespec& t) {
    // The seconds are widened before the multiplication, so it is done in 64 bits whatever the
    // width of `time_t`. Signed 64-bit nanoseconds reach to the year 2262.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::string api_docs_base_url() {
    if (auto url = env_setting("VELLIX_API_DOCS_BASE_URL")) return *url;
    return std::string(DEFAULT_API_DOCS_BASE_URL);
}

std::string join_url(std::string_view base, std::string_view path) {
    while (base.ends_with('/')) base.remove_suffix(1);
    while (path.starts_with('/')) path.remove_prefix(1);
    return std::string(base) + "/" + std::string(path);
}

std::optional<std::filesystem::path> openapi_cache_path(std::string_view docs_base_url) {
    auto dir = cache_dir();
    if (!dir) return std::nullopt;
    std::string keyed(docs_base_url);
    // Part of the cache key: without this byte the hash, and so the file name, would change and
    // existing cache files would no longer be found.
    keyed.push_back('\xff');
    char name[40];
    std::snprintf(name, sizeof name, "openapi-%016" PRIx64 ".json", siphash13(keyed));
    return *dir / "public-api" / name;
}

Result<std::optional<OpenApiDescription>> read_cached_spec(const std::filesystem::path& path) {
    return OpenApiDescription::read_file(path);
}

std::optional<OpenApiDescription> load_fresh_cached_spec(const std::optional<std::filesystem::path>& path) {
    if (!path) return std::nullopt;
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) return std::nullopt;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::int64_t age_ns = to_nanoseconds(now) - to_nanoseconds(st.st_mtim);
    // Whole seconds are compared: an age of 3599.9 s counts as 3599 and is still fresh, 3600 s is
    // not. A negative age skips the test.
    if (age_ns >= 0 && age_ns / 1'000'000'000 >= OPENAPI_CACHE_FRESH_SECONDS) return std::nullopt;
    auto cached = read_cached_spec(*path);
    // A read error and a file that vanished since the `stat` are treated alike, so the caller goes
    // on to fetch.
    if (!cached || !*cached) return std::nullopt;
    return std::move(**cached);
}

void save_openapi_cache(const std::optional<std::filesystem::path>& path, const OpenApiDescription& spec) {
    if (!path || !path->has_parent_path()) return;
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec) return;
    // A temporary file beside the target, renamed over it; the old copy stays until then.
    (void)write_file_atomically(*path, spec.text());
}

Result<std::string> http_get_text(http::HttpClient& http, std::string_view url, std::string_view context) {
    // Read whole, under the cap and the whole-exchange limit; an error answer's body is dropped.
    std::optional<std::uint16_t> status;
    http::ResponseSink sink{[&](const http::Response& head) -> Result<http::BodyAction> {
                                status = head.status;
                                return head.is_success() ? http::BodyAction::Buffer : http::BodyAction::Discard;
                            },
                            nullptr};
    auto sent = http.send(http::Request::get(std::string(url)), std::move(sink));
    // The status is checked before `sent`: once the head of a 404 has arrived, the error names
    // that status even if the transfer failed afterwards.
    if (status && (*status < 200 || *status > 299)) {
        return CliError::api(std::string(context) + ": " + http::status_display(*status));
    }
    if (!sent) {
        return CliError::request_with_hint(std::string(context), std::nullopt, http::client_error_cause(sent.error()));
    }
    return utf8_lossy(sent->body);
}

Result<FetchedOpenApiSpec> fetch_openapi_spec(http::HttpClient& http) {
    const std::string docs_base = api_docs_base_url();
    const auto cache_path = openapi_cache_path(docs_base);
    if (auto fresh = load_fresh_cached_spec(cache_path)) return FetchedOpenApiSpec{std::move(*fresh), false};

    // The lambda gathers a failed download and an unreadable answer into one Result, so either
    // leads to the cached copy below.
    auto fetched = [&]() -> Result<OpenApiDescription> {
        VLX_TRY_ASSIGN(std::string text,
                       http_get_text(http, join_url(docs_base, "openapi.json"), "Failed to fetch OpenAPI spec"));
        // Read strictly once, as it arrives, and kept as compact text (written without a tree of
        // it), read the fast way after.
        std::string compact;
        compact.reserve(text.size());
        const json::CompactRewrite rewritten = json::write_compact_text(text, [&compact](std::string_view piece) {
            compact += piece;
            return true;
        });
        if (rewritten == json::CompactRewrite::Written) {
            // `from_text` copies `compact`, so the fetched text is let go first to avoid holding a
            // third copy.
            release(text);
            return OpenApiDescription::from_text(compact);
        }
        // The reader's own message of what is wrong.
        auto spec = json::parse_value(text);
        if (!spec) {
            return CliError::json("Failed to parse OpenAPI spec",
                                  make_cause(spec.error().message(), spec.error().cause()));
        }
        return OpenApiDescription::from_tree(*spec);
    }();
    if (fetched) {
        // Saved before the move below, which empties `fetched`. A failed save changes nothing for
        // the caller.
        save_openapi_cache(cache_path, *fetched);
        return FetchedOpenApiSpec{std::move(fetched).value(), false};
    }
    if (cache_path) {
        if (auto cached = read_cached_spec(*cache_path); cached && *cached) {
            return FetchedOpenApiSpec{std::move(**cached), true};
        }
    }
    // With no usable cached copy the caller gets the error of the fetch; an error from reading the
    // cache is dropped.
    return std::move(fetched).error();
}

Result<std::string> latest_vellix_version(const OpenApiDescription& spec) { return spec.latest_version(); }

Result<std::string> resolve_vellix_version(const std::optional<std::string>& explicit_version, http::HttpClient& http) {
    if (explicit_version) return *explicit_version;
    auto fetched = fetch_openapi_spec(http);
    if (!fetched) {
        return CliError::api_with_hint(
            "Failed to determine the latest Vellix-Version header: " + fetched.error().message(),
            std::string(VELLIX_VERSION_HINT));
    }
    // Printed before the version is looked up, so the warning appears even when the old copy has
    // no version list.
    if (fetched->stale) print_warning(STALE_SPEC_WARNING);
    return latest_vellix_version(fetched->spec);
}

nlohmann::json trash_page_body(std::string_view version) {
    // Versions are dates written year first with fixed width, so comparing them as text orders
    // them by time. `2025-09-03` gives `archived`; `2026-03-11` itself gives `in_trash`.
    const char* member = version < std::string_view("2026-03-11") ? "archived" : "in_trash";
    return nlohmann::json::object({{member, true}});
}

}  // namespace vlx
