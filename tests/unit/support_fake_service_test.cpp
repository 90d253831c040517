// The fake service, seen through a plain HTTP client.
#include <gtest/gtest.h>

#include "support/fake_service.h"
#include "support/test_ca.h"

namespace vlx::test {
namespace {

using namespace std::chrono_literals;

// Drives FakeService through real httplib connections, over plain HTTP and over TLS. Each test
// registers its routes with canned replies before sending the requests that need them, then
// compares what the client received with what the service recorded. Together the tests cover route
// matching, raw and decoded request parts, timed chunks, delayed answers, connections cut on
// purpose and certificate checks. A failed transfer shows up as an empty client result, while an
// unmatched route is an ordinary 404.
TEST(FakeService, AnswersAndRecordsRequests) {
    FakeService svc;
    svc.on("GET", "/v1/items", Reply::json(200, R"({"a":1})").header("X-Trace", "t1").header("X-Trace", "t2"));
    svc.on("POST", "/v1/items", Reply::json(201, "{}"));
    // Registering the same method and path again replaces the earlier answer, so the POST below
    // gets 409 and not 201.
    svc.on("POST", "/v1/items", Reply::json(409, "later wins"));
    // The path is matched while still percent-encoded: `a%2Fb` fits `[^/]+` and is captured as
    // sent, whereas a decoded `a/b` would not match.
    svc.on_regex("*", R"(/v1/items/([^/]+))",
                 [](const RecordedRequest& r) { return Reply::text(200, r.method + " " + r.captures.at(0)); });

    httplib::Client cli(svc.base_url());
    auto res = cli.Get("/v1/items?x=1&y=a%20b", {{"Accept-Encoding", "gzip"}, {"Authorization", "Bearer t"}});
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, R"({"a":1})");
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(res->get_header_value_count("X-Trace"), 2u);
    // The client offered gzip, yet the body has to come back unencoded, so replies are exactly the
    // bytes a test registered.
    EXPECT_FALSE(res->has_header("Content-Encoding"));

    // The length is given because of the embedded NUL: 3 + 1 + 4 = 8 bytes, where a plain C string
    // would end after `raw`.
    res = cli.Post("/v1/items", std::string("raw\0body", 8), "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 409);
    res = cli.Delete("/v1/items/a%2Fb");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "DELETE a%2Fb");
    res = cli.Get("/nowhere");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body, std::string(kNoRouteBody) + "GET /nowhere\n");

    // Four requests count here, including the one to `/nowhere`: requests without a route are
    // recorded too.
    ASSERT_TRUE(svc.wait_for_requests(4, 1s));
    auto reqs = svc.requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/v1/items?x=1&y=a%20b");
    EXPECT_EQ(reqs[0].path, "/v1/items");
    EXPECT_EQ(reqs[0].query, "x=1&y=a%20b");
    // Only `param` decodes; `target`, `query` and `path` keep the escapes, as the checks around
    // this one show.
    EXPECT_EQ(reqs[0].param("y"), "a b");
    EXPECT_EQ(reqs[0].header("authorization"), "Bearer t");
    EXPECT_EQ(reqs[0].header("Accept-Encoding"), "gzip");
    EXPECT_EQ(reqs[1].body, std::string("raw\0body", 8));
    EXPECT_EQ(reqs[1].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(reqs[2].path, "/v1/items/a%2Fb");
    EXPECT_EQ(svc.requests_to("POST", "/v1/items").size(), 1u);
    svc.clear_requests();
    EXPECT_EQ(svc.request_count(), 0u);
    EXPECT_FALSE(svc.wait_for_requests(1, 10ms));
}

TEST(FakeService, StreamsChunksWithDelays) {
    FakeService svc;
    // The delays add up to 0 + 20 + 30 = 50 ms. The piece with empty text contributes only its
    // delay, since a zero-length chunk would end a chunked body.
    svc.on("GET", "/events",
           Reply::stream(200, "text/event-stream", {{"data: 1\n\n", 0ms}, {"", 20ms}, {"data: 2\n\n", 30ms}}));
    httplib::Client cli(svc.base_url());
    std::vector<std::string> pieces;
    auto start = std::chrono::steady_clock::now();
    auto res = cli.Get("/events", [&](const char* data, size_t n) {
        pieces.emplace_back(data, n);
        return true;
    });
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/event-stream");
    // Exactly two pieces: the chunks reach the client unmerged, and the empty one is not delivered
    // at all.
    EXPECT_EQ(pieces, (std::vector<std::string>{"data: 1\n\n", "data: 2\n\n"}));
}

TEST(FakeService, DelaysAnAnswer) {
    FakeService svc;
    svc.on("GET", "/slow", Reply::text(200, "late").after(100ms));
    httplib::Client cli(svc.base_url());
    auto start = std::chrono::steady_clock::now();
    auto res = cli.Get("/slow");
    ASSERT_TRUE(res);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(res->body, "late");
}

TEST(FakeService, DropsConnections) {
    FakeService svc;
    svc.on("GET", "/close", Reply::dropped());
    svc.on("GET", "/reset", Reply::dropped(Reply::Drop::reset));
    auto cut = Reply::text(200, std::string(1000, 'x'));
    // The cut comes halfway through the body: of 1000 bytes the client gets 500 before the
    // connection ends.
    cut.drop = Reply::Drop::mid_body;
    svc.on("GET", "/cut", cut);
    auto cut_stream = Reply::stream(200, "text/plain", {{"one", 0ms}});
    // For a stream, the chunks are delivered and the connection then ends without completing the
    // body, so the client sees `one` and still reports failure.
    cut_stream.drop = Reply::Drop::mid_body;
    svc.on("GET", "/cut-stream", cut_stream);
    svc.on("GET", "/ok", Reply::text(200, "fine"));

    for (const char* path : {"/close", "/reset", "/cut", "/cut-stream"}) {
        SCOPED_TRACE(path);
        // A fresh client for each path keeps one dropped connection from affecting the next
        // request.
        httplib::Client cli(svc.base_url());
        cli.set_read_timeout(5s);
        std::string got;
        auto res = cli.Get(path, [&](const char* d, size_t n) {
            got.append(d, n);
            return true;
        });
        EXPECT_FALSE(res);
        if (std::string(path) == "/cut") {
            EXPECT_EQ(got, std::string(500, 'x'));
        }
        if (std::string(path) == "/cut-stream") {
            EXPECT_EQ(got, "one");
        }
    }
    // The service goes on answering other connections.
    httplib::Client cli(svc.base_url());
    auto res = cli.Get("/ok/" + std::string(8000, 'p'));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    res = cli.Get("/ok");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "fine");
    // Four dropped requests plus the two just sent: a request is recorded even when its connection
    // is cut.
    EXPECT_EQ(svc.request_count(), 6u);
}

TEST(FakeService, ServesHttpsWithTheTestCa) {
    const auto& ca = TestCa::get();
    EXPECT_NE(ca.ca_pem().find("BEGIN CERTIFICATE"), std::string::npos);
    FakeService good(Tls::trusted), wrong(Tls::wrong_name), untrusted(Tls::untrusted);
    for (auto* svc : {&good, &wrong, &untrusted}) svc->on("GET", "/", Reply::text(200, "secure"));
    EXPECT_EQ(good.base_url().rfind("https://127.0.0.1:", 0), 0u);

    auto get = [&](const std::string& url, bool by_dir) {
        httplib::Client cli(url);
        // The second argument is a directory of CA certificates and the first a single file, so
        // the empty string here leaves the directory as the only source given.
        if (by_dir) cli.set_ca_cert_path("", ca.ca_dir().c_str());
        else cli.set_ca_cert_path(ca.ca_file().c_str());
        cli.enable_server_certificate_verification(true);
        return cli.Get("/");
    };
    for (bool by_dir : {false, true}) {
        SCOPED_TRACE(by_dir ? "CA directory" : "CA file");
        auto res = get(good.base_url(), by_dir);
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->body, "secure");
        res = get(good.localhost_url(), by_dir);
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_FALSE(get(wrong.base_url(), by_dir));
        EXPECT_FALSE(get(untrusted.base_url(), by_dir));
    }
    // Two rounds with two successful requests each, by address and by localhost name.
    EXPECT_EQ(good.request_count(), 4u);
}

}  // namespace
}  // namespace vlx::test
