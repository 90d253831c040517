// Vellix-Version resolution and the OpenAPI description cache against the fake documentation
// host, with the cache directory in a temporary VELLIX_HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "fd_capture.h"
#include "public_api/openapi_cache.h"
#include "scoped_env.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace {

using namespace std::chrono_literals;
using vlx::CliError;
using vlx::test::FakeService;
using vlx::test::Reply;

// Runs version resolution end to end: an explicit version wins, then a cache file judged by its
// modification time, then a fetch from the documentation host, with a stale cache as the fallback.
// The fixture points two environment variables at a temporary home and a fake host, and both
// resolution and the cache path read them at call time, so they must be set before either is
// called. Tests then steer the outcome through the file's age and content and the host's reply,
// and read the result from the returned version or error, the request count and the files left on
// disk.
std::optional<std::string> no_env(std::string_view) { return std::nullopt; }

// `versions` is pasted in as raw JSON, so a caller can also pass something that is not an array,
// such as "\"x\"". The keys are in sorted order with no spaces, which lets tests compare a
// rewritten cache file with this text byte for byte.
std::string spec_with(const std::string& versions) {
    return R"({"components":{"parameters":{"vellixVersion":{"schema":{"enum":)" + versions +
           "}}}},\"openapi\":\"3.1.0\"}";
}

// Sets a file's modification time relative to now.
void age_file(const std::filesystem::path& path, std::chrono::seconds age) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // utimensat takes the access time first and the modification time second; only the second is
    // shifted. A negative age moves it into the future.
    timespec times[2] = {now, now};
    times[1].tv_sec -= age.count();
    // A failed ASSERT returns from this helper alone, so the calling test would carry on with the
    // failure recorded.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A temporary home, a fake documentation host and a client for one scenario. `env` is declared
// after `home` and `docs`, so it is destroyed before the directory and the server its values point
// to.
struct Fixture {
    vlx::test::TempHome home;
    FakeService docs;
    vlx::test::ScopedEnv env;
    vlx::http::HttpClient http = vlx::http::build_http_client(std::nullopt, no_env).value();
    std::filesystem::path cache;

    Fixture() {
        env.set("VELLIX_HOME", home.vellix_home().string()).set("VELLIX_API_DOCS_BASE_URL", docs.base_url());
        // The path depends on both variables' values: the home gives the directory and the host's
        // URL gives the file name. A test that changes either one later must not expect `cache` to
        // follow.
        cache = *vlx::openapi_cache_path(docs.base_url());
    }
    void write_cache(const std::string& text, std::chrono::seconds age) {
        vlx::test::write_file(cache, text);
        // Ageing comes after the write, because writing sets the modification time to now.
        age_file(cache, age);
    }
    std::vector<std::string> cache_files() const { return vlx::test::list_files(cache.parent_path()); }
};

TEST(OpenApiCache, FileNameIsTheHashOfTheDocsBaseUrl) {
    vlx::test::TempHome home;
    vlx::test::ScopedEnv env;
    env.set("VELLIX_HOME", home.vellix_home().string());
    auto path = vlx::openapi_cache_path("abc");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, home.vellix_home() / "cache" / "public-api" / "openapi-ef09e0f4895a251d.json");
    // The URL is hashed without normalizing, so a trailing slash alone leads to a different cache
    // file.
    EXPECT_NE(vlx::openapi_cache_path("https://d.example"), vlx::openapi_cache_path("https://d.example/"));

    // A home directory that does not exist yields no path, which callers take as having no cache.
    env.set("VELLIX_HOME", (home.root() / "missing").string());
    EXPECT_FALSE(vlx::openapi_cache_path("abc"));
}

TEST(VellixVersion, ExplicitVersionNeedsNeitherNetworkNorCache) {
    Fixture f;
    // The given string is returned without a check against any list. The fake host has no route
    // set up here, so a lookup would also show in the request count.
    auto version = vlx::resolve_vellix_version(std::string("not-a-listed-version"), f.http);
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, "not-a-listed-version");
    EXPECT_EQ(f.docs.request_count(), 0u);
    EXPECT_TRUE(f.home.files().empty());
}

TEST(VellixVersion, FreshCacheAnswersWithoutANetworkRequest) {
    Fixture f;
    for (auto age : {0s, 3540s, -86400s}) {  // now, 59 minutes ago, a day in the future
        // 3540 s is 59 minutes, just inside the limit, and -86400 s gives a modification time one
        // day ahead, which still counts as fresh.
        f.write_cache(spec_with(R"(["2026-02-01","2027-01-01"])"), age);
        auto version = vlx::resolve_vellix_version(std::nullopt, f.http);
        ASSERT_TRUE(version) << version.error().message();
        EXPECT_EQ(*version, "2026-02-01");  // the first entry, not the latest date
    }
    EXPECT_EQ(f.docs.request_count(), 0u);
}

TEST(VellixVersion, OldCacheIsFetchedAgainAndReplacedInOneRename) {
    Fixture f;
    // `substr(1)` drops the opening brace so that "z" can be put in front of the other keys. The
    // reply is therefore valid JSON with unsorted keys and extra whitespace, which shows that the
    // cache stores a re-serialized form and not the received bytes.
    f.docs.on("GET", "/openapi.json", Reply::json(200, "{ \"z\": 1,\n" + spec_with(R"(["2026-05-05"])").substr(1)));
    // At 3600 s the file is already stale, while 3540 s was still fresh in the test above.
    f.write_cache(spec_with(R"(["2025-01-01"])"), 3600s);
    struct stat before {};
    ASSERT_EQ(::stat(f.cache.c_str(), &before), 0);

    auto version = vlx::resolve_vellix_version(std::nullopt, f.http);
    ASSERT_TRUE(version) << version.error().message();
    EXPECT_EQ(*version, "2026-05-05");
    EXPECT_EQ(f.docs.requests_to("GET", "/openapi.json").size(), 1u);
    // The documentation request carries no credentials, and no version header either, since the
    // version is what is being looked up.
    EXPECT_EQ(f.docs.requests().at(0).has_header("Authorization"), false);
    EXPECT_EQ(f.docs.requests().at(0).has_header("Vellix-Version"), false);

    // Compact JSON, a new file renamed over the old one, no temporary file left.
    EXPECT_EQ(
        vlx::test::read_file(f.cache),
        R"({"components":{"parameters":{"vellixVersion":{"schema":{"enum":["2026-05-05"]}}}},"openapi":"3.1.0","z":1})");
    struct stat after {};
    ASSERT_EQ(::stat(f.cache.c_str(), &after), 0);
    // Overwriting in place would keep the inode number. A different one shows that a second file
    // was written while the old one still existed and then took its name, so a reader sees the old
    // or the new content but not half of it.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(f.cache_files(), std::vector<std::string>{f.cache.filename().string()});

    // Now fresh: no second request.
    ASSERT_TRUE(vlx::resolve_vellix_version(std::nullopt, f.http));
    // The count still includes the first fetch; the replaced file's new modification time is what
    // makes the second call use the cache.
    EXPECT_EQ(f.docs.request_count(), 1u);
}

TEST(VellixVersion, StaleCacheIsKeptWhenTheServiceIsDown) {
    Fixture f;
    f.docs.on("GET", "/openapi.json", Reply::dropped(Reply::Drop::reset));
    const std::string old = spec_with(R"(["2025-09-09"])");
    // Two days is far past the limit, so a fetch is tried first and the old file serves only once
    // that fails.
    f.write_cache(old, 2 * 86400s);

    vlx::test::CaptureFd err;
    auto version = vlx::resolve_vellix_version(std::nullopt, f.http);
    std::string warning = err.take();
    ASSERT_TRUE(version) << version.error().message();
    EXPECT_EQ(*version, "2025-09-09");
    EXPECT_EQ(warning, "warning: " + std::string(vlx::STALE_SPEC_WARNING) + "\n");
    // A failed fetch leaves the cached text as it was, so it remains available for the next
    // fallback.
    EXPECT_EQ(vlx::test::read_file(f.cache), old);

    // The same when the host answers with an error or with something that is not JSON.
    for (auto reply : {Reply::text(500, "down"), Reply::text(200, "<html>")}) {
        f.docs.on("GET", "/openapi.json", reply);
        vlx::test::CaptureFd quiet;
        auto again = vlx::resolve_vellix_version(std::nullopt, f.http);
        // The output is dropped here because the warning text was compared above.
        quiet.take();
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, "2025-09-09");
        EXPECT_EQ(vlx::test::read_file(f.cache), old);
    }
}

TEST(VellixVersion, FailuresWithoutAUsableCache) {
    struct Case {
        Reply reply;
        std::string cached;  // empty: no cache file
        std::string message;
    };
    const std::string prefix = "Failed to determine the latest Vellix-Version header: ";
    const std::vector<Case> cases = {
        {Reply::dropped(Reply::Drop::reset), "", prefix + "Failed to fetch OpenAPI spec"},
        {Reply::text(404, "nope"), "", prefix + "Failed to fetch OpenAPI spec: 404 Not Found"},
        {Reply::text(200, "{"), "", prefix + "Failed to parse OpenAPI spec"},
        {Reply::text(404, ""), "not json", prefix + "Failed to fetch OpenAPI spec: 404 Not Found"},
    };
    for (const auto& c : cases) {
        // Each case gets its own home and host, so a cache file from one cannot rescue the next.
        Fixture f;
        f.docs.on("GET", "/openapi.json", c.reply);
        // A day-old file that does not parse cannot serve as the fallback. The reported error is
        // then the fetch failure (404), not the broken cache.
        if (!c.cached.empty()) f.write_cache(c.cached, 86400s);
        auto version = vlx::resolve_vellix_version(std::nullopt, f.http);
        ASSERT_FALSE(version);
        EXPECT_EQ(version.error().kind(), CliError::Kind::Api);
        EXPECT_EQ(version.error().message(), c.message);
        EXPECT_EQ(version.error().hint(), std::string(vlx::VELLIX_VERSION_HINT));
        EXPECT_EQ(version.error().exit_code(), 5);
        // The HTTP status appears in the message text alone; the error's status field stays empty
        // even for the 404 cases.
        EXPECT_FALSE(version.error().status());
    }

    // A description without the version list is its own error, not wrapped.
    for (std::string spec : {std::string("{}"), spec_with("[]"), spec_with("[1,\"x\"]"), spec_with("\"x\"")}) {
        // The four specs have no enum, an empty one, one whose first entry is a number, and a
        // string in place of the array. In [1,"x"] the later string is not picked up: the first
        // entry decides.
        Fixture f;
        f.docs.on("GET", "/openapi.json", Reply::json(200, spec));
        auto version = vlx::resolve_vellix_version(std::nullopt, f.http);
        ASSERT_FALSE(version) << spec;
        EXPECT_EQ(version.error().message(), "OpenAPI spec is missing the Vellix-Version header enum.");
        EXPECT_FALSE(version.error().hint());
    }
}

TEST(VellixVersion, CacheProblemsNeverFailTheCommand) {
    // A fresh cache file that does not parse is fetched again and replaced.
    {
        Fixture f;
        f.docs.on("GET", "/openapi.json", Reply::json(200, spec_with(R"(["2026-01-01"])")));
        // Age 0 makes the file fresh by time, so the parse failure is the sole reason for the
        // fetch.
        f.write_cache("{broken", 0s);
        auto version = vlx::resolve_vellix_version(std::nullopt, f.http);
        ASSERT_TRUE(version);
        EXPECT_EQ(*version, "2026-01-01");
        EXPECT_EQ(vlx::test::read_file(f.cache), spec_with(R"(["2026-01-01"])"));
    }
    // The cache path taken by a directory: the rename fails, the temporary file is removed.
    {
        Fixture f;
        f.docs.on("GET", "/openapi.json", Reply::json(200, spec_with(R"(["2026-01-01"])")));
        // Writing a file below the cache path turns that path into a non-empty directory, which a
        // file cannot be renamed over.
        vlx::test::write_file(f.cache / "keep", "x");
        auto version = vlx::resolve_vellix_version(std::nullopt, f.http);
        ASSERT_TRUE(version);
        EXPECT_EQ(f.cache_files(), std::vector<std::string>{f.cache.filename().string() + "/keep"});
    }
    // No cache directory at all: fetched every time, nothing written.
    {
        Fixture f;
        // Set after the constructor ran, so `f.cache` still names a path in the old home;
        // resolution reads the new value and finds no directory.
        f.env.set("VELLIX_HOME", (f.home.root() / "missing").string());
        f.docs.on("GET", "/openapi.json", Reply::json(200, spec_with(R"(["2026-01-01"])")));
        ASSERT_TRUE(vlx::resolve_vellix_version(std::nullopt, f.http));
        ASSERT_TRUE(vlx::resolve_vellix_version(std::nullopt, f.http));
        EXPECT_EQ(f.docs.request_count(), 2u);
        EXPECT_TRUE(f.home.files().empty());
    }
}

TEST(VellixVersion, DocsBaseUrlIsUsedAsGiven) {
    Fixture f;
    f.env.set("VELLIX_API_DOCS_BASE_URL", f.docs.base_url() + "/docs/");
    f.docs.on("GET", "/docs/openapi.json", Reply::json(200, spec_with(R"(["2026-01-01"])")));
    ASSERT_TRUE(vlx::resolve_vellix_version(std::nullopt, f.http));
    EXPECT_TRUE(vlx::test::read_file(*vlx::openapi_cache_path(f.docs.base_url() + "/docs/")).size() > 0);
    // The cache name comes from the URL with its slash, although joining strips that slash for the
    // request itself.
    EXPECT_FALSE(std::filesystem::exists(*vlx::openapi_cache_path(f.docs.base_url() + "/docs")));

    // An empty value counts as unset and gives the built-in default.
    f.env.set("VELLIX_API_DOCS_BASE_URL", "");
    EXPECT_EQ(vlx::api_docs_base_url(), "https://developers.vellix.com");
}

TEST(OpenApiUrls, JoinUrlAndTrashBody) {
    // Slashes are trimmed at the seam on both sides and one is put back, so an empty base still
    // gives a leading slash.
    EXPECT_EQ(vlx::join_url("https://d/x//", "//openapi.json"), "https://d/x/openapi.json");
    EXPECT_EQ(vlx::join_url("", "a"), "/a");
    for (auto [version, member] : std::vector<std::pair<std::string, std::string>>{{"2026-03-10", "archived"},
                                                                                   {"2026", "archived"},
                                                                                   {"2026-03-11", "in_trash"},
                                                                                   {"2026-04-01", "in_trash"}}) {
        // The member changes at 2026-03-11: the day before still gives "archived". The bare "2026"
        // also falls on the older side, as a prefix sorts before longer strings. The double braces
        // build an object with one member, not an array.
        EXPECT_EQ(vlx::trash_page_body(version), nlohmann::json({{member, true}})) << version;
    }
}

}  // namespace
