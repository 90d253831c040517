/*
 * Checks fetch_latest_version against a fake service: the version text it returns, the request it
 * sends and the errors it gives. Each test first builds a ReleaseHost, which points the release
 * base URL at the service, then registers a reply for /latest.txt and calls the fetch. Failures
 * fall into two kinds: an error status gives an Api error carrying the answer, while a lost
 * connection or a body cut short gives a RequestWithHint error.
 */
#include <gtest/gtest.h>

#include "build_config.h"
#include "commands/shared/release/release.h"

#include "commands/context.h"
#include "scoped_env.h"
#include "support/fake_service.h"

namespace {

using vlx::test::FakeService;
using vlx::test::Reply;

// The release host is the fake service; no proxy of the test machine gets in the way.
struct ReleaseHost {
    // Declared before env, so the service is already running when the constructor body asks for
    // its URL, and it is destroyed after env.
    FakeService svc;
    vlx::test::ScopedEnv env;
    ReleaseHost() {
        env.set("VLX_TEST_RELEASE_BASE_URL", svc.base_url());
        env.without_proxies();
    }
};

TEST(FetchLatestVersion, CleansTheVersionText) {
    struct Case {
        std::string body;
        std::string version;
    };
    // Blanks at both ends, Unicode ones included, go first and then the leading lowercase v's: "
    // vv1.0" becomes "vv1.0", then "1.0". Nothing is trimmed after that, so "v 1.0" keeps its
    // inner blank as " 1.0".
    const Case cases[] = {
        {"v0.24.0\n", "0.24.0"},  {"  vv1.0", "1.0"},
        {"0.25.1\r\n", "0.25.1"}, {"\xC2\xA0v2.0\xE3\x80\x80", "2.0"},  // no-break space and ideographic space
        {" \n\t ", ""},           {"vvv", ""},
        {"V1.0", "V1.0"},         {"v 1.0", " 1.0"},
    };
    ReleaseHost host;
    for (const Case& c : cases) {
        host.svc.on("GET", "/latest.txt", Reply::text(200, c.body));
        auto version = vlx::shared::release::fetch_latest_version(vlx::CommandContext{});
        ASSERT_TRUE(version) << c.body;
        EXPECT_EQ(*version, c.version) << c.body;
    }
    auto reqs = host.svc.requests();
    EXPECT_FALSE(reqs.at(0).has_header("authorization"));
    EXPECT_EQ(reqs.at(0).header("vellix-cli-version"), VLX_VERSION);
}

TEST(FetchLatestVersion, ReportsErrorAnswersAndTransportFailures) {
    ReleaseHost host;
    struct Case {
        Reply reply;
        std::string message;
    };
    // The message is the status, its reason phrase and the body. An empty body leaves the trailing
    // blank, and the invalid byte FF comes out as U+FFFD.
    const Case cases[] = {
        {Reply::empty(404), "Failed to check for updates: 404 Not Found "},
        {Reply::text(503, "down\nfor maintenance"),
         "Failed to check for updates: 503 Service Unavailable down\nfor maintenance"},
        {Reply::text(599, "\xFF"), "Failed to check for updates: 599 <unknown status code> \xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        host.svc.on("GET", "/latest.txt", c.reply);
        auto r = vlx::shared::release::fetch_latest_version(vlx::CommandContext{});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), vlx::CliError::Kind::Api);
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(r.error().status(), std::nullopt);
        EXPECT_EQ(r.error().exit_code(), 5);
    }

    // Nothing is expected to listen on port 1, so no status ever arrives and the transport error
    // is kept as the cause.
    host.env.set("VLX_TEST_RELEASE_BASE_URL", "http://127.0.0.1:1");
    auto refused = vlx::shared::release::fetch_latest_version(vlx::CommandContext{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), vlx::CliError::Kind::RequestWithHint);
    EXPECT_EQ(refused.error().message(), "Failed to check for updates");
    EXPECT_EQ(refused.error().hint(), std::nullopt);
    ASSERT_TRUE(refused.error().cause());
    EXPECT_EQ(refused.error().cause()->text, "error sending request for url (http://127.0.0.1:1/latest.txt)");
}

TEST(FetchLatestVersion, BodyCutShortIsAReadFailure) {
    ReleaseHost host;
    Reply cut = Reply::text(200, "0.24.0-and-some-more-text");
    // The 200 status arrives before the connection drops, so the failure belongs to reading the
    // body and has its own message.
    cut.drop = Reply::Drop::mid_body;
    host.svc.on("GET", "/latest.txt", cut);
    auto r = vlx::shared::release::fetch_latest_version(vlx::CommandContext{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), vlx::CliError::Kind::RequestWithHint);
    EXPECT_EQ(r.error().message(), "Failed to read update response");
}

}  // namespace
