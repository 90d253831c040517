// The HTTP client against the fake service on 127.0.0.1 (plain HTTP; TLS runs in
// processes of its own, see tests/e2e/http_transport_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "build_config.h"
#include "http/http_client.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/raw_capture.h"
#include "support/temp_home.h"
#include "util/unique_fd.h"

namespace {

using namespace std::chrono_literals;
using vlx::http::BodyAction;
using vlx::http::build_http_client;
using vlx::http::Request;
using vlx::http::Response;
using vlx::http::ResponseSink;
using vlx::test::Chunk;
using vlx::test::FakeService;
using vlx::test::RawCapture;
using vlx::test::Reply;

// An environment without proxies, whatever the test process has.
std::optional<std::string> no_env(std::string_view) { return std::nullopt; }

// Builds a lookup that owns its variables, so it stays valid after the map it was made from is
// gone. A name that is not in the map counts as unset, which differs from one set to "".
vlx::http::EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Joins the texts of the whole cause chain, one per line, from the outermost inwards. The error's
// own message is not part of it, and an error without a cause gives "".
std::string cause_text(const vlx::CliError& error) {
    std::string out;
    for (auto c = error.cause(); c; c = c->source) out += c->text + "\n";
    return out;
}

// The first request sets no headers and shows the defaults; the second overrides two of them. What
// went out is judged by what the service recorded.
TEST(HttpClient, SendsDefaultHeadersUnlessTheRequestSetsThem) {
    FakeService svc;
    svc.on("GET", "/h", Reply::text(200, "ok"));
    // nullopt means no time limit, and no_env keeps proxies set on the test machine out of the
    // exchange.
    auto client = build_http_client(std::nullopt, no_env).value();

    auto plain = client.send(Request::get(svc.base_url() + "/h"));
    ASSERT_TRUE(plain) << plain.error().message();
    EXPECT_EQ(plain->status, 200);
    EXPECT_EQ(plain->body, "ok");
    EXPECT_EQ(plain->header("Content-Type"), "text/plain");

    auto own = client.send(
        Request::get(svc.base_url() + "/h").header("Accept", "application/json").header("User-Agent", "mine"));
    ASSERT_TRUE(own);

    auto reqs = svc.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].header("accept"), "*/*");
    EXPECT_EQ(reqs[0].header("user-agent"), "vlx/" VLX_VERSION);
    EXPECT_EQ(reqs[0].header("vellix-cli-version"), VLX_VERSION);
    // The client does not announce compression, so a body arrives as the server stores it.
    EXPECT_FALSE(reqs[0].has_header("accept-encoding"));
    // Exactly one: the request's own value replaces the default instead of being sent beside it.
    EXPECT_EQ(reqs[1].headers.count("accept"), 1u);
    EXPECT_EQ(reqs[1].header("accept"), "application/json");
    EXPECT_EQ(reqs[1].headers.count("user-agent"), 1u);
    EXPECT_EQ(reqs[1].header("user-agent"), "mine");
    // A default that the request does not set stays, even when others are overridden.
    EXPECT_EQ(reqs[1].header("vellix-cli-version"), VLX_VERSION);
}

// curl's own defaults that differ from what the program sends.
TEST(HttpClient, OverridesCurlDefaults) {
    FakeService svc;
    svc.on("*", "/echo", Reply::text(200, "0123456789"));
    auto client = build_http_client(std::nullopt, no_env).value();

    // A large body goes without "Expect: 100-continue" and, without a content type of the
    // request's own, without curl's form content type.
    Request big = Request::post(svc.base_url() + "/echo");
    // 2 MiB is above the size from which curl adds "Expect: 100-continue" to a post by itself.
    big.body = std::string(2 * 1024 * 1024, 'x');
    ASSERT_TRUE(client.send(std::move(big)));

    // An empty header value is sent as an empty value, not dropped.
    {
        // The exact bytes of the head matter here, which parsed headers would not show. libcurl
        // takes a plain "X-Empty:" as an order to remove the header, so an empty value needs its
        // own treatment.
        RawCapture raw;
        ASSERT_TRUE(client.send(Request::get(raw.url("/e")).header("X-Empty", "").header("X-Next", "n")));
        EXPECT_NE(raw.request().find("\r\nX-Empty:\r\nX-Next: n\r\n"), std::string::npos);
    }

    // HEAD reads no body even though the answer announces one.
    auto head = client.send(Request::with_method("HEAD", svc.base_url() + "/echo"));
    ASSERT_TRUE(head) << cause_text(head.error());
    EXPECT_EQ(head->status, 200);
    // The ten bytes of "0123456789" are announced but never follow, so a client that waited for
    // them would hang or fail.
    EXPECT_EQ(head->header("content-length"), "10");
    EXPECT_EQ(head->body, "");

    // Methods with and without bodies.
    Request patch = Request::with_method("PATCH", svc.base_url() + "/echo");
    patch.set_json_body(R"({"a":1})");
    ASSERT_TRUE(client.send(std::move(patch)));
    ASSERT_TRUE(client.send(Request::with_method("DELETE", svc.base_url() + "/echo")));

    auto reqs = svc.requests();
    // The request with the empty header went to the raw capture, so four of the five reached this
    // service.
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_FALSE(reqs[0].has_header("expect"));
    EXPECT_FALSE(reqs[0].has_header("content-type"));
    EXPECT_EQ(reqs[0].body.size(), 2u * 1024 * 1024);
    EXPECT_EQ(reqs[1].method, "HEAD");
    EXPECT_EQ(reqs[2].method, "PATCH");
    EXPECT_EQ(reqs[2].header("content-type"), "application/json");
    EXPECT_EQ(reqs[2].body, R"({"a":1})");
    EXPECT_EQ(reqs[3].method, "DELETE");
    // A request without a body carries no length, not even zero.
    EXPECT_FALSE(reqs[3].has_header("content-length"));
}

TEST(HttpClient, RefusesInvalidRequestsBeforeSending) {
    // A real service stands behind the valid URLs, so a request that slipped past the check would
    // be counted below.
    FakeService svc;
    auto client = build_http_client(std::nullopt, no_env).value();
    struct Case {
        std::string method, url, name, value;
    };
    std::string url = svc.base_url() + "/x";
    // Each row breaks one rule: the header name, its value, the method or the URL's scheme. The
    // value with a NUL needs its explicit length 3, since a string built from the literal alone
    // would end at "a". The long value has 65537 bytes, one over the limit.
    const Case cases[] = {
        {"GET", url, "Bad Name", "v"},
        {"GET", url, "", "v"},
        {"GET", url, "X-A", "one\r\ntwo"},
        {"GET", url, "X-A", "line\n"},
        {"GET", url, "X-A", std::string("a\0b", 3)},
        {"GET", url, "X-A", std::string(64 * 1024 + 1, 'a')},
        {"GE T", url, "X-A", "v"},
        {"GET", "ftp://127.0.0.1/x", "X-A", "v"},
        {"GET", "not a url", "X-A", "v"},
        {"GET", "file:///etc/passwd", "X-A", "v"},
    };
    for (const Case& c : cases) {
        Request r = Request::with_method(c.method, c.url).header(c.name, c.value);
        EXPECT_FALSE(vlx::http::check_request(r)) << c.method << " " << c.url << " " << c.name;
        // send() must refuse on its own, with the same verdict as check_request(), because a
        // caller may not have asked first.
        auto sent = client.send(std::move(r));
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().kind(), vlx::CliError::Kind::Request);
        EXPECT_EQ(sent.error().message(), "builder error");
    }
    EXPECT_EQ(svc.request_count(), 0u);
    // A tab and bytes beyond ASCII are allowed in values, and 65536 bytes is the longest length
    // accepted.
    EXPECT_TRUE(vlx::http::check_request(Request::get(url).header("X-Tab", "a\tb").header("X-Utf8", "é")));
    EXPECT_TRUE(vlx::http::check_request(Request::get(url).header("X-Long", std::string(64 * 1024, 'a'))));
}

TEST(HttpClient, TransportFailureIsARequestErrorWithoutTheQuery) {
    auto client = build_http_client(std::nullopt, no_env).value();
    // Nothing is expected to listen on port 1, so the connection is refused at once. The query
    // stands for a signed URL, whose signature must not end up in the message.
    auto r = client.send(Request::get("http://127.0.0.1:1/x?signature=secret"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), vlx::CliError::Kind::Request);
    EXPECT_EQ(r.error().exit_code(), 5);
    EXPECT_EQ(r.error().message(), "error sending request for url (http://127.0.0.1:1/x)");
    EXPECT_NE(cause_text(r.error()).find("127.0.0.1"), std::string::npos);
    // This cause chain starts with the error's own message, where cause_text() starts one level
    // below it.
    EXPECT_EQ(vlx::http::client_error_cause(r.error())->text, r.error().message());
}

TEST(HttpClient, UsesProxiesOfItsEnvironment) {
    // The fake service stands in for the proxy: a proxied request reaches it with the absolute
    // URL as target. Nothing listens on 127.0.0.2 at its port, so a direct request fails.
    FakeService proxy;
    // The target has the proxy's port but another loopback address, so the port alone cannot make
    // a direct request succeed.
    std::string port = std::to_string(proxy.port());
    std::string target = "http://127.0.0.2:" + port + "/p";
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        bool proxied;
    };
    const Case cases[] = {
        {"upper", {{"HTTP_PROXY", proxy.base_url()}}, true},
        {"lower", {{"http_proxy", proxy.base_url()}}, true},
        {"all", {{"ALL_PROXY", proxy.base_url()}}, true},
        {"cgi", {{"HTTP_PROXY", proxy.base_url()}, {"REQUEST_METHOD", "GET"}}, false},
        {"excluded", {{"HTTP_PROXY", proxy.base_url()}, {"NO_PROXY", "localhost,127.0.0.2"}}, false},
        {"excluded_by_network", {{"http_proxy", proxy.base_url()}, {"no_proxy", "127.0.0.0/8"}}, false},
        {"other_scheme_only", {{"HTTPS_PROXY", proxy.base_url()}}, false},
    };
    for (const Case& c : cases) {
        // The service is shared by all rows, so the counts below hold only if each row starts from
        // zero.
        proxy.clear_requests();
        auto client = build_http_client(std::nullopt, env_of(c.env)).value();
        auto r = client.send(Request::get(target));
        if (c.proxied) {
            ASSERT_TRUE(r) << c.name << ": " << cause_text(r.error());
            auto reqs = proxy.requests();
            ASSERT_EQ(reqs.size(), 1u) << c.name;
            EXPECT_EQ(reqs[0].target, target) << c.name;
        } else {
            // A direct request has to fail, and the proxy must not have seen it either; the
            // failure alone could also come from a broken proxy exchange.
            EXPECT_FALSE(r) << c.name;
            EXPECT_EQ(proxy.request_count(), 0u) << c.name;
        }
    }
}

TEST(HttpClient, FollowsTenRedirectsAndFailsOnTheEleventh) {
    FakeService svc;
    // /r/N redirects to /r/N-1 and /r/0 answers, so the number in the path is the number of
    // redirects. Odd steps use 302 and even ones 307, so both kinds count towards the same limit.
    svc.on_regex("GET", "/r/([0-9]+)", [](const vlx::test::RecordedRequest& r) {
        int n = std::stoi(r.captures[0]);
        if (n == 0) return Reply::text(200, "end");
        return Reply::empty(n % 2 ? 302 : 307).header("Location", "/r/" + std::to_string(n - 1));
    });
    auto client = build_http_client(std::nullopt, no_env).value();

    auto ten = client.send(Request::get(svc.base_url() + "/r/10"));
    ASSERT_TRUE(ten) << cause_text(ten.error());
    EXPECT_EQ(ten->body, "end");
    // The response carries the URL that finally answered, not the one asked for.
    EXPECT_EQ(ten->url, svc.base_url() + "/r/0");

    auto eleven = client.send(Request::get(svc.base_url() + "/r/11"));
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().kind(), vlx::CliError::Kind::Request);
    EXPECT_EQ(cause_text(eleven.error()), "there were too many redirects (more than 10)\n");
    // From /r/11 ten redirects lead to /r/1, whose answer would be the eleventh; the error
    // therefore names /r/1 and not the first URL.
    EXPECT_EQ(eleven.error().headline(), "error following redirect for url (" + svc.base_url() +
                                             "/r/1): there were too many redirects (more than 10)");
}

TEST(HttpClient, RedirectToAnotherHostDropsCredentials) {
    FakeService target;
    target.on("*", "/landing", Reply::text(400, "echo"));
    FakeService origin;
    // Same host and port: credentials stay. 127.0.0.1 to localhost: another host.
    origin.on("GET", "/same", Reply::empty(302).header("Location", "/landing"));
    origin.on("GET", "/landing", Reply::text(200, "here"));
    origin.on("GET", "/away", Reply::empty(302).header("Location", target.localhost_url() + "/landing"));
    auto client = build_http_client(std::nullopt, no_env).value();

    // Carries five headers that hold credentials or belong to authentication, and one ordinary
    // header as the control.
    auto with_secrets = [&](std::string path) {
        return Request::get(origin.base_url() + path)
            .header("Authorization", "Bearer tok")
            .header("Cookie", "c=1")
            .header("Cookie2", "c=2")
            .header("Proxy-Authorization", "Basic x")
            .header("WWW-Authenticate", "y")
            .header("X-Kept", "k");
    };
    ASSERT_TRUE(client.send(with_secrets("/same")));
    auto same = origin.requests_to("GET", "/landing");
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].header("authorization"), "Bearer tok");

    auto away = client.send(with_secrets("/away"));
    ASSERT_TRUE(away);
    // An error status is still an answer: send() succeeds and hands over the 400.
    EXPECT_EQ(away->status, 400);
    auto landed = target.requests();
    ASSERT_EQ(landed.size(), 1u);
    for (const char* name : {"authorization", "cookie", "cookie2", "proxy-authorization", "www-authenticate"}) {
        EXPECT_FALSE(landed[0].has_header(name)) << name;
    }
    // Only the listed headers are dropped; without this check a client that lost every header
    // would pass.
    EXPECT_EQ(landed[0].header("x-kept"), "k");
}

TEST(HttpClient, RedirectsRewriteOrKeepMethodAndBody) {
    vlx::test::TempDir dir;
    auto file = dir.path() / "body.bin";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the file is opened as a body.
    std::ofstream(file) << "streamed body";
    FakeService svc;
    svc.on("POST", "/see-other", Reply::empty(303).header("Location", "/dest"));
    svc.on("POST", "/temporary", Reply::empty(307).header("Location", "/dest"));
    svc.on("*", "/dest", Reply::text(200, "ok"));
    auto client = build_http_client(std::nullopt, no_env).value();

    // After a 303 the client asks for the new place with GET, so the JSON body and its content
    // type must both be gone.
    Request see_other = Request::post(svc.base_url() + "/see-other");
    see_other.set_json_body("{}");
    ASSERT_TRUE(client.send(std::move(see_other)));

    Request temporary = Request::post(svc.base_url() + "/temporary");
    auto stream = vlx::http::file_body_stream(file);
    ASSERT_TRUE(stream);
    // A 307 repeats the method and the body. The file was already read for the first request, so
    // the stream has to be rewound to send "streamed body" again.
    temporary.body = std::move(*stream);
    ASSERT_TRUE(client.send(std::move(temporary)));

    auto dest = svc.requests_to("GET", "/dest");
    ASSERT_EQ(dest.size(), 1u);
    EXPECT_EQ(dest[0].body, "");
    EXPECT_FALSE(dest[0].has_header("content-type"));
    auto posted = svc.requests_to("POST", "/dest");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].body, "streamed body");

    // A body that cannot be sent twice ends at the 307 itself.
    Request once = Request::post(svc.base_url() + "/temporary");
    vlx::http::BodyStream one_shot = vlx::http::borrowed_body_stream("x");
    // Without a rewind function the body cannot be produced a second time. The client then returns
    // the 307 as the answer instead of following it with an empty or partial body.
    one_shot.rewind = nullptr;
    once.body = std::move(one_shot);
    auto r = client.send(std::move(once));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 307);
}

TEST(HttpClient, AnAnswerAnnouncedOverTheCapIsRefusedAtItsHead) {
    // The head announces 300000000 bytes, more than 256 MiB (268435456), and no body follows. A
    // refusal can therefore rest on the announced length alone.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\nConnection: close\r\n\r\n";
    auto client = build_http_client(std::nullopt, no_env).value();
    {
        RawCapture raw(head);
        auto r = client.send(Request::get(raw.url("/big")));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().headline(),
                  "error reading the answer for url (" + raw.url("/big") + "): the answer is larger than 256 MiB");
    }
    {
        // A HEAD answer has no body, whatever length it announces.
        RawCapture raw(head);
        auto r = client.send(Request::with_method("HEAD", raw.url("/big")));
        ASSERT_TRUE(r) << r.error().headline();
        EXPECT_EQ(r->status, 200);
    }
    {
        // A body handed on piece by piece is not kept, so the cap is not its concern.
        RawCapture raw(head);
        // Choosing Stream in the head callback hands the body to the second callback, so nothing
        // accumulates in memory.
        ResponseSink streamed{[](const Response&) -> vlx::Result<BodyAction> { return BodyAction::Stream; },
                              [](std::string_view) -> vlx::Status { return {}; }};
        auto r = client.send(Request::get(raw.url("/big")), std::move(streamed));
        ASSERT_FALSE(r);
        // The request gets past the cap and fails later for another reason: the connection closes
        // before the first of the announced bytes.
        EXPECT_EQ(r.error().headline(), "error sending request for url (" + raw.url("/big") +
                                            "): the connection closed after 0 of 300000000 bytes");
    }
}

TEST(HttpClient, TotalTimeOutCoversTheBody) {
    FakeService svc;
    // The head and the first byte come at once and the second byte 1500 ms later, so a limit of
    // 300 ms can only strike while the body is being read.
    svc.on("GET", "/slow", Reply::stream(200, "text/plain", {Chunk{"a", 0ms}, Chunk{"b", 1500ms}}));

    auto limited = build_http_client(300ms, no_env).value();
    EXPECT_EQ(limited.timeout(), 300ms);
    auto r = limited.send(Request::get(svc.base_url() + "/slow"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().headline(),
              "error sending request for url (" + svc.base_url() + "/slow): the request timed out after 300 ms");

    auto unlimited = build_http_client(std::nullopt, no_env).value();
    auto whole = unlimited.send(Request::get(svc.base_url() + "/slow"));
    ASSERT_TRUE(whole) << cause_text(whole.error());
    // The same answer arrives whole without a limit, which shows that the limit ended the first
    // request and not the service.
    EXPECT_EQ(whole->body, "ab");
}

// The whole-exchange limit bounds the answer of a request: it starts once the body has been sent
// (a slow link may take long to send).
TEST(HttpClient, WholeExchangeLimitCountsFromTheSentBody) {
    FakeService svc;
    svc.on("POST", "/upload", Reply::json(200, "{}"));
    // The two pauses add up to 500 ms, well over the 200 ms limit, though the first byte arrives
    // early.
    svc.on("GET", "/slow", Reply::stream(200, "text/plain", {Chunk{"a", 0ms}, Chunk{"b", 250ms}, Chunk{"c", 250ms}}));
    auto client = build_http_client(200ms, no_env).value();

    // Three pieces, 150 ms apart: the body takes longer to send than the limit.
    auto pieces = std::make_shared<int>(0);
    // The stream has a size of 3, a read function and no rewind. Each read sleeps 150 ms and
    // returns one byte, about 450 ms in all, so a limit counted from the start of the request
    // would end it.
    vlx::http::BodyStream slow_body{3,
                                    [pieces](char* buffer, std::size_t) -> vlx::Result<std::size_t> {
                                        // Zero bytes mark the end of the body.
                                        if (*pieces == 3) return std::size_t{0};
                                        std::this_thread::sleep_for(150ms);
                                        // Counting up from '0' makes the three pieces spell "012",
                                        // so a lost or repeated piece would show.
                                        buffer[0] = static_cast<char>('0' + (*pieces)++);
                                        return std::size_t{1};
                                    },
                                    nullptr};
    Request upload = Request::post(svc.base_url() + "/upload");
    upload.body = std::move(slow_body);
    auto sent = client.send(std::move(upload));
    ASSERT_TRUE(sent) << cause_text(sent.error());
    EXPECT_EQ(svc.requests().at(0).body, "012");

    auto buffered = client.send(Request::get(svc.base_url() + "/slow"));
    ASSERT_FALSE(buffered);
    EXPECT_NE(buffered.error().headline().find("the request timed out after 200 ms"), std::string::npos);

    // A streamed answer leaves the policy's limit behind (shown end to end), not the client's own.
    auto streamed =
        client.send(Request::get(svc.base_url() + "/slow"),
                    ResponseSink{[](const Response&) -> vlx::Result<BodyAction> { return BodyAction::Stream; },
                                 [](std::string_view) -> vlx::Status { return {}; }});
    ASSERT_FALSE(streamed);
    EXPECT_NE(streamed.error().headline().find("the request timed out after 200 ms"), std::string::npos);
    // The control without a limit: all three chunks reach the callback in order.
    auto unlimited = build_http_client(std::nullopt, no_env).value();
    std::string received;
    auto whole =
        unlimited.send(Request::get(svc.base_url() + "/slow"),
                       ResponseSink{[](const Response&) -> vlx::Result<BodyAction> { return BodyAction::Stream; },
                                    [&](std::string_view chunk) -> vlx::Status {
                                        received += chunk;
                                        return {};
                                    }});
    ASSERT_TRUE(whole) << cause_text(whole.error());
    EXPECT_EQ(received, "abc");
}

// Failures that name their cause in the message itself, without the trace.
TEST(HttpClient, BrokenExchangesNameTheirCause) {
    FakeService svc;
    svc.on("GET", "/reset", Reply::dropped(Reply::Drop::reset));
    Reply flood = Reply::text(200, "x");
    // 400 headers with values of 1000 bytes make at least 400000 bytes, above the 256 KiB (262144)
    // a head may have.
    for (int i = 0; i < 400; ++i) flood.header("x-filler-" + std::to_string(i), std::string(1000, 'f'));
    svc.on("GET", "/flood", flood);
    auto client = build_http_client(std::nullopt, no_env).value();

    auto reset = client.send(Request::get(svc.base_url() + "/reset"));
    ASSERT_FALSE(reset);
    // The leading colon makes sure that the reason follows the general message in the headline
    // itself, not just in the cause chain.
    EXPECT_NE(reset.error().headline().find(": the connection was reset"), std::string::npos)
        << reset.error().headline();

    auto flooded = client.send(Request::get(svc.base_url() + "/flood"));
    ASSERT_FALSE(flooded);
    EXPECT_NE(flooded.error().headline().find(": the answer's head is longer than 256 KiB"), std::string::npos)
        << flooded.error().headline();
}

// The low-speed watch is the client's own: a stall is named as a stall on a connection an earlier
// request left open too (where no connect time is counted), whether the answer goes silent after
// its head or trickles below the rate. The probe runs with the test hook's one-second window.
TEST(HttpClient, AStallOnAReusedConnectionIsNamedAsAStall) {
    FakeService svc;
    svc.on("GET", "/first", Reply::text(200, "ok"));
    // An empty chunk with a 60 s pause sends the head and then stays silent far longer than the
    // one-second window.
    svc.on("GET", "/silent", Reply::stream(200, "text/plain", {Chunk{"", 60s}}));
    std::vector<Chunk> trickle;
    // One byte every 1500 ms is less than 1 byte/s, so the answer is never fully silent yet stays
    // below the rate. All 30 would take 45 s, longer than the probe may run.
    for (int i = 0; i < 30; ++i) trickle.push_back(Chunk{"t", 1500ms});
    svc.on("GET", "/trickle", Reply::stream(200, "text/plain", trickle));

    for (const std::string path : {"/silent", "/trickle"}) {
        SCOPED_TRACE(path);
        // Leaves just this round's two requests for the port comparison.
        svc.clear_requests();
        vlx::test::RunOptions o;
        o.program = VLX_HTTP_PROBE_PATH;
        // Both URLs go to one process: the first leaves a connection open and the second is meant
        // to stall on it.
        o.args = {"--stream", svc.url("/first"), svc.url(path)};
        o.env = {{"PATH", "/usr/bin:/bin"}, {"VLX_TEST_REQUEST_LIMITS", "1"}};
        o.timeout = 30s;
        vlx::test::RunResult r = vlx::test::run(o);
        EXPECT_FALSE(r.timed_out) << r.describe();
        EXPECT_EQ(r.exit_code, 5) << r.describe();
        EXPECT_EQ(r.err, "error: Request failed: the transfer stalled: less than 1 byte/s for 1 s\n") << r.describe();
        // The first answer was delivered and nothing of the second.
        EXPECT_EQ(r.out, "ok") << r.describe();
        auto requests = svc.requests();
        ASSERT_EQ(requests.size(), 2u);
        // The client's port identifies its connection. If the ports differed, the case of a reused
        // connection would not have been tested at all.
        EXPECT_EQ(requests[0].remote_port, requests[1].remote_port) << "the second request came on a new connection";
    }
}

// A long wait is silent until its work has ended: no low-speed abort before its head, where an
// ordinary request ends by its limits; the abort from its head on is shown end to end. The probe
// runs with the test hook: every limit one second, the long wait's whole exchange three.
TEST(HttpClient, ALongWaitHasNoLowSpeedAbortBeforeItsHead) {
    FakeService svc;
    // 1500 ms lies between the ordinary limit of one second and the three seconds a long wait
    // gets, so the same answer is too late for one request and in time for the other.
    svc.on("POST", "/run", Reply::json(200, R"({"result":1})").after(1500ms));
    auto probe = [&](std::vector<std::string> args) {
        vlx::test::RunOptions o;
        o.program = VLX_HTTP_PROBE_PATH;
        o.args = std::move(args);
        // The URL goes last, after the options, and both runs use the same one; they differ only
        // in the flag.
        o.args.push_back(svc.url("/run"));
        o.env = {{"PATH", "/usr/bin:/bin"}, {"VLX_TEST_REQUEST_LIMITS", "1"}};
        o.timeout = 30s;
        return vlx::test::run(o);
    };
    vlx::test::RunResult waited = probe({"-d", "{}", "--waits-for-work"});
    EXPECT_EQ(waited.exit_code, 0) << waited.describe();
    EXPECT_EQ(waited.out, R"({"result":1})") << waited.describe();
    vlx::test::RunResult ordinary = probe({"-d", "{}"});
    // The same request without the flag ends with the exit code of a failed request, which shows
    // that the limits were in force.
    EXPECT_EQ(ordinary.exit_code, 5) << ordinary.describe();
}

// An answer whose head is all that is used ends with its head: a body that then stalls is not
// waited for, and its connection is not reused; one that announces no body keeps its connection.
TEST(HttpClient, AHeadOnlyAnswerEndsWithItsHead) {
    FakeService svc;
    // The second byte would come after 60 s, so a client that waited for the body would miss the
    // 30 s bound below.
    svc.on("POST", "/part", Reply::stream(200, "text/plain", {Chunk{"x", 0ms}, Chunk{"y", 60s}}));
    svc.on("POST", "/empty", Reply::empty(200).header("ETag", "\"e1\""));
    svc.on("POST", "/refused", Reply::text(403, "no"));
    auto client = build_http_client(std::nullopt, no_env).value();
    // The choice falls once the head is known: a success ends there, anything else is buffered.
    // Neither choice passes chunks on, so the second callback may be null.
    auto head_only = [] {
        return ResponseSink{[](const Response& head) -> vlx::Result<BodyAction> {
                                return head.is_success() ? BodyAction::HeadOnly : BodyAction::Buffer;
                            },
                            nullptr};
    };

    auto started = std::chrono::steady_clock::now();
    auto part = client.send(Request::post(svc.url("/part")), head_only());
    ASSERT_TRUE(part) << cause_text(part.error());
    EXPECT_EQ(part->status, 200);
    EXPECT_EQ(part->body, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);

    // Sent twice so that the second request can show whether the first left its connection usable.
    for (int i = 0; i < 2; ++i) {
        auto empty = client.send(Request::post(svc.url("/empty")), head_only());
        ASSERT_TRUE(empty) << cause_text(empty.error());
        EXPECT_EQ(empty->header("etag"), "\"e1\"");
    }
    // An answer that is not a success is read whole, for its message.
    auto refused = client.send(Request::post(svc.url("/refused")), head_only());
    ASSERT_TRUE(refused) << cause_text(refused.error());
    EXPECT_EQ(refused->body, "no");

    auto requests = svc.requests();
    ASSERT_EQ(requests.size(), 4u);
    // The requests are recorded in order: part, empty, empty, refused. The connection of the first
    // still has a body under way and cannot carry the next request, while the first empty answer
    // leaves its connection clean for the second.
    EXPECT_NE(requests[0].remote_port, requests[1].remote_port);
    EXPECT_EQ(requests[1].remote_port, requests[2].remote_port);
}

// A success that comes while a streamed body is still being sent, sized or chunked, fails the
// request and stops the body there; a refusal that comes early is delivered, and a body the
// server takes whole is not affected.
TEST(HttpClient, ASuccessBeforeTheBodyIsSentFails) {
    FakeService svc;
    // These two routes answer while the client is still sending, while /taken reads the whole body
    // first.
    svc.answer_early("POST", "/early", Reply::json(200, "{}"));
    svc.answer_early("POST", "/refused", Reply::text(413, "too large"));
    svc.on("POST", "/taken", Reply::json(200, "{}"));
    auto client = build_http_client(std::nullopt, no_env).value();
    // Far more than the socket buffers take before the server's answer is read.
    const std::string body(8 * 1024 * 1024, 'b');
    // The stream only borrows `body`, which outlives every send here. Removing the size makes the
    // client send the same bytes in chunks.
    auto post = [&](const std::string& path, bool sized) {
        Request request = Request::post(svc.url(path));
        vlx::http::BodyStream stream = vlx::http::borrowed_body_stream(body);
        if (!sized) stream.size.reset();
        request.body = std::move(stream);
        return client.send(std::move(request));
    };

    for (bool sized : {true, false}) {
        auto early = post("/early", sized);
        ASSERT_FALSE(early) << "sized " << sized;
        EXPECT_EQ(early.error().kind(), vlx::CliError::Kind::Request);
        EXPECT_EQ(early.error().headline(), "error sending request for url (" + svc.url("/early") +
                                                "): the server answered 200 OK before the whole request body was sent");
        // The total (8 MiB is 8388608 bytes) can only be told when the size was known. The number
        // sent varies with the socket buffers, so just the text after it is checked.
        const std::string told =
            sized ? " of 8388608 bytes of the body had been sent" : " bytes of the body had been sent";
        EXPECT_NE(cause_text(early.error()).find(told), std::string::npos) << cause_text(early.error());
    }

    auto refused = post("/refused", true);
    // A refusal explains why the body was not wanted, so it is passed on as an answer although the
    // upload was cut short.
    ASSERT_TRUE(refused) << cause_text(refused.error());
    EXPECT_EQ(refused->status, 413);
    EXPECT_EQ(refused->body, "too large");

    auto taken = post("/taken", true);
    ASSERT_TRUE(taken) << cause_text(taken.error());
    EXPECT_EQ(taken->status, 200);
    ASSERT_EQ(svc.requests_to("POST", "/taken").size(), 1u);
    // Every byte arrived, so the check for an early success does not cut off an ordinary upload.
    EXPECT_EQ(svc.requests_to("POST", "/taken")[0].body.size(), body.size());
}

TEST(HttpClient, SavesDownloadsWithinTheirLimit) {
    FakeService svc;
    svc.on("GET", "/small", Reply::text(200, std::string(10, 'a')));
    // With a limit of 10 this is one byte too many, and its Content-Length tells so before the
    // body starts.
    svc.on("GET", "/announced", Reply::text(200, std::string(11, 'b')));
    // Chunks carry no total length. The first 6 bytes fit and the second 6 make 12, so the limit
    // is noticed only during the transfer.
    svc.on("GET", "/chunked",
           Reply::stream(200, "text/plain", {Chunk{std::string(6, 'c'), 0ms}, Chunk{std::string(6, 'c'), 0ms}}));
    svc.on("GET", "/missing", Reply::text(404, "gone"));
    auto client = build_http_client(std::nullopt, no_env).value();
    vlx::test::TempHome home;

    // Saves one path to a file named after it, without the leading slash, and returns the result,
    // the byte count and the content. The file is read after send() has returned, when nothing
    // more is written.
    auto save = [&](const std::string& path) {
        std::string file = (home.root() / path.substr(1)).string();
        // O_EXCL makes the open fail if the file exists, so no path can be judged by the content
        // of an earlier download.
        vlx::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        std::uint64_t written = 0;
        auto r = client.send(Request::get(svc.base_url() + path), vlx::http::save_to(fd.get(), 10, &written));
        return std::make_tuple(std::move(r), written, home.read(path.substr(1)));
    };
    auto [small, small_written, small_content] = save("/small");
    ASSERT_TRUE(small) << cause_text(small.error());
    EXPECT_EQ(small_written, 10u);
    EXPECT_EQ(small_content, std::string(10, 'a'));
    for (const std::string path : {"/announced", "/chunked"}) {
        auto [r, written, content] = save(path);
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error().headline(), "error reading the answer for url (" + svc.base_url() + path +
                                            "): the download is larger than 10 bytes");
        // The part before the limit may stay in the file, but never more than the limit.
        EXPECT_LE(content.size(), 10u) << path;
    }
    auto [missing, missing_written, missing_content] = save("/missing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // The text of an error answer is not part of the download and must not land in the file.
    EXPECT_EQ(missing_content, "");
}

TEST(HttpClient, StreamsResponseBodiesToASink) {
    FakeService svc;
    svc.on("GET", "/lines",
           Reply::stream(200, "application/x-ndjson", {Chunk{"{\"a\":1}\n{\"b\"", 0ms}, Chunk{":2}\n", 20ms}}));
    svc.on("GET", "/bad", Reply::text(500, "broken"));
    auto client = build_http_client(std::nullopt, no_env).value();

    std::string streamed;
    std::uint16_t seen_status = 0;
    // Builds a new sink for each request, as one is given away with every send; they all write to
    // the same two variables.
    auto sink = [&] {
        return ResponseSink{[&](const Response& head) -> vlx::Result<BodyAction> {
                                seen_status = head.status;
                                // Only a success is streamed. An error answer is buffered, so its
                                // text ends up in the response's body.
                                return head.is_success() ? BodyAction::Stream : BodyAction::Buffer;
                            },
                            [&](std::string_view chunk) -> vlx::Status {
                                streamed += chunk;
                                return {};
                            }};
    };
    auto r = client.send(Request::get(svc.base_url() + "/lines"), sink());
    ASSERT_TRUE(r);
    EXPECT_EQ(seen_status, 200);
    EXPECT_EQ(streamed, "{\"a\":1}\n{\"b\":2}\n");
    // A streamed body is not kept a second time in the response.
    EXPECT_EQ(r->body, "");

    streamed.clear();
    auto bad = client.send(Request::get(svc.base_url() + "/bad"), sink());
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 500);
    EXPECT_EQ(bad->body, "broken");
    // The error text went to the body alone, so a consumer of the stream never sees it as data.
    EXPECT_EQ(streamed, "");

    // An error of the sink ends the transfer with that error.
    auto stopped = client.send(
        Request::get(svc.base_url() + "/lines"),
        ResponseSink{nullptr, [](std::string_view) -> vlx::Status { return vlx::CliError::other("sink full"); }});
    ASSERT_TRUE(stopped);  // without on_head the body is buffered
    auto refused =
        client.send(Request::get(svc.base_url() + "/lines"),
                    ResponseSink{[](const Response&) -> vlx::Result<BodyAction> { return BodyAction::Stream; },
                                 [](std::string_view) -> vlx::Status { return vlx::CliError::other("sink full"); }});
    ASSERT_FALSE(refused);
    // The sink's own error comes back unchanged, not wrapped as a failed request.
    EXPECT_EQ(refused.error().message(), "sink full");
}

TEST(HttpClient, ConnectionDroppedMidBodyFails) {
    FakeService svc;
    Reply cut = Reply::text(200, std::string(1000, 'z'));
    // The head promises 1000 bytes, but the connection ends before they have all been sent.
    cut.drop = Reply::Drop::mid_body;
    svc.on("GET", "/cut", cut);
    auto client = build_http_client(std::nullopt, no_env).value();
    auto r = client.send(Request::get(svc.base_url() + "/cut"));
    // A shortened body must be an error; returned as a success, it would pass for the complete
    // answer.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), vlx::CliError::Kind::Request);
}

TEST(HttpClient, UploadsMultipartFormsFromDiskWithTheirLength) {
    vlx::test::TempDir dir;
    auto file = dir.path() / "archive.tar.gz";
    // 3 MiB and 17 bytes need many reads and leave a remainder, so the last, partly filled buffer
    // is tested too.
    std::string content(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, which fits no power-of-two buffer size, so a lost or
    // swapped block changes the content. For i = 9 it gives 279 % 251 = 28.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 251);
    std::ofstream(file, std::ios::binary) << content;

    FakeService svc;
    svc.on("POST", "/upload", Reply::empty(204));
    // Multipart framing is compared byte by byte, so this request goes to the raw capture and not
    // to the fake service.
    RawCapture raw;
    auto client = build_http_client(std::nullopt, no_env).value();

    vlx::http::MultipartForm form;
    form.add_text("key", "uploads/a \"b\"");
    form.add_text("policy", "p");
    auto stream = vlx::http::file_body_stream(file);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(form.add_stream("file", std::move(*stream), "archive.tar.gz", "application/gzip"));
    // Boundary and length have to be read now, because the form is moved into the request below.
    std::string boundary = form.boundary();
    auto length = form.content_length();
    Request request = Request::post(raw.url("/upload"));
    request.set_multipart(std::move(form));
    ASSERT_TRUE(length);
    // The length is known before the file is read, so the form need not go out in chunks.
    EXPECT_EQ(vlx::http::find_header(request.headers, "content-length"), std::to_string(*length));
    auto r = client.send(std::move(request));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 204);

    std::string received = raw.request();
    size_t head_end = received.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    // Keeps the CRLF of the last header line, so that each header can be looked up with a CRLF on
    // both sides.
    std::string head = received.substr(0, head_end + 2);
    EXPECT_NE(head.find("\r\ncontent-type: multipart/form-data; boundary=" + boundary + "\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\ncontent-length: " + std::to_string(*length) + "\r\n"), std::string::npos);
    // The client's own header names are lower-case and curl's are capitalised, and find() is
    // case-sensitive: this sees only headers curl would have added.
    EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos);
    EXPECT_EQ(head.find("Content-Length"), std::string::npos);  // no second one of curl's own
    // Quotes in a value are sent as they are; only names are escaped. The closing boundary has two
    // more dashes at its end.
    std::string expected = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nuploads/a \"b\"\r\n"
                           "--" +
                           boundary +
                           "\r\nContent-Disposition: form-data; name=\"policy\"\r\n\r\np\r\n"
                           "--" +
                           boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"archive.tar.gz\"\r\n"
                           "Content-Type: application/gzip\r\n\r\n" +
                           content + "\r\n--" + boundary + "--\r\n";
    std::string body = received.substr(head_end + 4);
    EXPECT_EQ(body.size(), *length);
    // Compared as a plain truth value, so a mismatch does not print megabytes of binary content.
    EXPECT_TRUE(body == expected);

    // A stream of unknown size goes in chunks.
    vlx::http::BodyStream unknown = vlx::http::borrowed_body_stream("chunked body");
    unknown.size.reset();
    Request chunked = Request::post(svc.base_url() + "/upload");
    chunked.body = std::move(unknown);
    ASSERT_TRUE(client.send(std::move(chunked)));
    // The multipart request went to the raw capture, so the chunked one is the first this service
    // saw.
    auto second = svc.requests().at(0);
    EXPECT_EQ(second.header("transfer-encoding"), "chunked");
    EXPECT_EQ(second.body, "chunked body");
}

TEST(HttpClient, MultipartNamesAreEscapedAndContentTypesChecked) {
    vlx::http::MultipartForm form;
    // The three refused types lack a slash, a subtype and a parameter's value, in that order; a
    // quoted parameter value is accepted.
    EXPECT_FALSE(form.add_stream("f", vlx::http::borrowed_body_stream(""), "a", "nonsense"));
    EXPECT_FALSE(form.add_stream("f", vlx::http::borrowed_body_stream(""), "a", "text/"));
    EXPECT_FALSE(form.add_stream("f", vlx::http::borrowed_body_stream(""), "a", "text/plain; charset"));
    EXPECT_TRUE(form.add_stream("f", vlx::http::borrowed_body_stream(""), "a", "text/plain; charset=\"utf-8\""));
    // A quote or a line break in a name would end the header early, so they are written as %22,
    // %0D and %0A.
    form.add_text("a\"b\r\nc", "v");
    auto stream = std::move(form).into_stream();
    std::string all;
    // A buffer this small splits boundaries, headers and values over many reads, so the stream has
    // to remember its place within each piece.
    char buffer[7];
    for (;;) {
        auto n = stream.read(buffer, sizeof buffer);
        ASSERT_TRUE(n);
        if (*n == 0) break;
        all.append(buffer, *n);
    }
    // The announced size must match the bytes produced, since it is what a Content-Length is made
    // from.
    EXPECT_EQ(all.size(), *stream.size);
    EXPECT_NE(all.find("Content-Disposition: form-data; name=\"a%22b%0D%0Ac\"\r\n\r\nv\r\n"), std::string::npos);
    EXPECT_NE(all.find("Content-Type: text/plain; charset=\"utf-8\"\r\n"), std::string::npos);
}

TEST(HttpClient, SendAllRunsRequestsAtOnce) {
    FakeService svc;
    // Each answer waits until all three requests have arrived: only concurrent requests pass.
    svc.on_regex("GET", "/together/([0-9])", [&svc](const vlx::test::RecordedRequest& r) {
        // If the requests went out one after another, the first would wait its 5 s in vain and
        // answer "1 alone".
        bool all = svc.wait_for_requests(3, 5s);
        return Reply::text(200, r.captures[0] + (all ? " together" : " alone"));
    });
    auto client = build_http_client(std::nullopt, no_env).value();
    std::vector<Request> batch;
    for (int i = 1; i <= 3; ++i) batch.push_back(Request::get(svc.base_url() + "/together/" + std::to_string(i)));
    // One request that fails to connect must not spoil the others. The results keep the order of
    // the batch, so the failure is at index 3.
    batch.push_back(Request::get("http://127.0.0.1:1/refused"));
    auto results = client.send_all(std::move(batch));
    ASSERT_EQ(results.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(results[i]);
        EXPECT_EQ(results[i]->body, std::to_string(i + 1) + " together");
    }
    EXPECT_FALSE(results[3]);
}

TEST(HttpClient, EventLoopWaitsOnTransfersAndDescriptors) {
    FakeService svc;
    // The delay leaves time for the pipe to be reported while the transfer is still running.
    svc.on("GET", "/later", Reply::text(200, "done").after(300ms));
    auto client = build_http_client(std::nullopt, no_env).value();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    auto id = client.start(Request::get(svc.base_url() + "/later"));
    EXPECT_EQ(client.pending(), 1u);

    // The byte is in the pipe before the first wait, so the descriptor is readable from the start.
    ASSERT_EQ(::write(fds[1], "k", 1), 1);
    vlx::http::WaitFd watched{fds[0]};
    bool saw_fd = false;
    std::optional<std::pair<vlx::http::HttpClient::TransferId, vlx::Result<Response>>> done;
    // At most 200 waits of 100 ms each, so a transfer that never finishes fails the test after
    // about 20 s instead of hanging it.
    for (int round = 0; round < 200 && !done; ++round) {
        client.wait(std::span(&watched, 1), 100ms);
        if (watched.readable) {
            saw_fd = true;
            char c;
            // Taking the byte out makes the pipe quiet again. Left in, it would keep the
            // descriptor readable, and the waits could return at once and use up the rounds before
            // the answer came.
            ASSERT_EQ(::read(fds[0], &c, 1), 1);
        }
        done = client.take_finished();
    }
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_TRUE(saw_fd);
    ASSERT_TRUE(done);
    // A finished transfer is matched to its start by this id.
    EXPECT_EQ(done->first, id);
    ASSERT_TRUE(done->second);
    EXPECT_EQ(done->second->body, "done");
    // Taking the result leaves nothing pending.
    EXPECT_EQ(client.pending(), 0u);
}

TEST(HttpClient, CancelledTransferIsGoneAndNeverFinishes) {
    // The answer to the cancelled request is held until after the cancel; the transfer started
    // next is answered only once that answer has gone out, so the loop is driven past it.
    std::mutex mutex;
    // This and the other shared variables are declared before the service, so they are destroyed
    // after it and its handlers can still refer to them.
    std::condition_variable released_cv;
    bool released = false;
    // Written by one handler and read by another and by the test itself, without the mutex, hence
    // atomic.
    std::atomic<bool> held_answered{false};
    FakeService svc;
    svc.on("GET", "/held", [&](const vlx::test::RecordedRequest&) {
        std::unique_lock lock(mutex);
        // The 20 s bound keeps a failed test from leaving this handler waiting forever.
        released_cv.wait_for(lock, 20s, [&] { return released; });
        held_answered = true;
        return Reply::text(200, "late");
    });
    svc.on("GET", "/next", [&](const vlx::test::RecordedRequest&) {
        for (auto until = std::chrono::steady_clock::now() + 20s;
             !held_answered && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(1ms);
        return Reply::text(200, "next");
    });
    auto client = build_http_client(std::nullopt, no_env).value();

    auto cancelled = client.start(Request::get(svc.base_url() + "/held"));
    // Cancelling is meant to hit a request that is already under way, so the loop runs until the
    // service has seen it.
    for (auto until = std::chrono::steady_clock::now() + 20s;
         svc.request_count() == 0 && std::chrono::steady_clock::now() < until;) {
        client.wait({}, 10ms);
    }
    ASSERT_EQ(svc.request_count(), 1u) << "the request never reached the service";
    client.cancel(cancelled);
    // The cancelled transfer is no longer counted at once, before its answer exists.
    EXPECT_EQ(client.pending(), 0u);
    {
        // The flag changes under the mutex the handler waits with; otherwise the notification
        // could fall between its check and its sleep and be missed.
        std::lock_guard lock(mutex);
        released = true;
    }
    released_cv.notify_all();

    auto next = client.start(Request::get(svc.base_url() + "/next"));
    std::vector<vlx::http::HttpClient::TransferId> finished;
    for (auto until = std::chrono::steady_clock::now() + 20s;
         client.pending() > 0 && std::chrono::steady_clock::now() < until;) {
        // Collects every transfer that finishes, not just the expected one, so a result of the
        // cancelled request would be noticed.
        client.wait({}, 50ms);
        while (auto done = client.take_finished()) finished.push_back(done->first);
    }
    // One more round after the last pending transfer, in case a late result of the cancelled one
    // still turns up.
    client.wait({}, 50ms);
    while (auto done = client.take_finished()) finished.push_back(done->first);
    EXPECT_TRUE(held_answered);
    // Exactly one id may be there. A cancelled transfer is not reported as finished, not even with
    // an error.
    EXPECT_EQ(finished, std::vector<vlx::http::HttpClient::TransferId>{next});
    EXPECT_EQ(client.pending(), 0u);
}

}  // namespace
