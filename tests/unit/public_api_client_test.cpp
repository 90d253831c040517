// The public API client against the fake service: URLs, headers, bodies, error mapping, the
// trace and streamed answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output.h"
#include "public_api/client.h"
#include "records/pages.h"
#include "support/fake_service.h"
#include "support/raw_capture.h"
#include "util/url.h"

namespace {

using vlx::CliError;
using vlx::PublicApiRequest;
using vlx::PublicApiResponse;
using vlx::test::FakeService;
using vlx::test::Reply;

// Answers each environment lookup with nothing, so the HTTP client under test does not depend on
// the settings of the machine that runs it.
std::optional<std::string> no_env(std::string_view) { return std::nullopt; }

// Collects trace output. The writer holds a pointer to this object, so a Capture must stay in
// place and outlive the call that uses its writer.
struct Capture {
    std::string raw;
    vlx::TraceWriter writer() {
        return [this](const vlx::HumanText& line) { raw += line.bytes(); };
    }
    // Removes colour codes so that searches match the words alone; `raw` keeps them.
    std::string plain() const { return vlx::strip_ansi_escapes(raw); }
};

// The order of the members matters: they are initialised from top to bottom, `base` needs the
// running service, and `client` takes the address of `http`. That address also means a Fixture
// must not be copied or moved while its client is in use.
struct Fixture {
    FakeService svc;
    vlx::http::HttpClient http = vlx::http::build_http_client(std::nullopt, no_env).value();
    std::string base = svc.base_url();
    vlx::PublicApiClient client{&http, base, "tok", "2026-01-01", false, false};
};

// Sends through the fixture's HTTP client and throws the trace away. The request is taken by
// value, so a caller that needs it again has to build another.
vlx::Result<PublicApiResponse> run(Fixture& f, PublicApiRequest request) {
    Capture ignored;
    return vlx::execute_public_request_to(f.http, std::move(request), ignored.writer(), false);
}

TEST(PublicApiUrl, JoinsNormalisesAndEncodes) {
    struct Case {
        std::string base, path;
        vlx::TextPairs query;
        std::string url;
    };
    // Extra slashes at the joint and at the end go away, and a path of slashes alone leaves the
    // base path as it is. Dot segments are resolved, so `/v1/a/../b c` becomes `/v1/b%20c`, while
    // a segment encoded beforehand is not encoded twice. Query pairs use form encoding: a space
    // turns into `+`, `~` into `%7E`, and `*-._` stay. Repeated names keep their order, and pairs
    // are added with `&` when the path already has a query.
    const std::vector<Case> cases = {
        {"http://h///", "v1/pages//", {}, "http://h/v1/pages"},
        {"http://h/api/", "  /v1/x  ", {}, "http://h/api/v1/x"},
        {"http://h", "/", {}, "http://h/"},
        {"http://h/api", "///", {}, "http://h/api"},
        {"http://h", "/v1/a/../b c", {}, "http://h/v1/b%20c"},
        {"http://h", "/v1/pages/" + vlx::encode_path_segment("a/b?c"), {}, "http://h/v1/pages/a%2Fb%3Fc"},
        {"http://h",
         "/v1/x",
         {{"a", "x y"}, {"a", "1&2=3"}, {"é", "*-._~"}},
         "http://h/v1/x?a=x+y&a=1%262%3D3&%C3%A9=*-._%7E"},
        {"http://h", "/v1/x?keep=1", {{"b", "2"}}, "http://h/v1/x?keep=1&b=2"},
    };
    for (const auto& c : cases) {
        auto url = vlx::public_api_request_url(c.base, c.path, c.query);
        ASSERT_TRUE(url) << c.path << ": " << url.error().message();
        EXPECT_EQ(*url, c.url) << c.base << " + " << c.path;
    }
    EXPECT_EQ(vlx::normalize_api_path(""), "/");
    // Trimming covers Unicode spaces, here a no-break and an ideographic one. It has to come
    // before the slash handling, because the trailing slash is only at the end once the space
    // after it is gone.
    EXPECT_EQ(vlx::normalize_api_path("\u00a0v1/x/\u3000"), "/v1/x");

    auto bad = vlx::public_api_request_url("not a url", "/v1/x", {});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), CliError::Kind::Api);
    EXPECT_TRUE(bad.error().message().starts_with("Failed to construct the public API request URL: "));
    // No request went out, so this Api error carries no HTTP status, unlike those made from an
    // answer.
    EXPECT_FALSE(bad.error().status());
}

TEST(PublicApiClient, SendsTokenVersionHeadersAndJsonBody) {
    Fixture f;
    f.svc.on("POST", "/v1/pages", Reply::json(200, R"({"id":"p1"})"));
    // The route is registered as `/v1/pages`; the path given here reaches it only after
    // normalisation.
    auto request = f.client.request("POST", "v1/pages/");
    // The repeated name must arrive as two headers, neither merged nor overwritten.
    request.headers = {{"X-One", "1"}, {"X-One", "2"}, {"Vellix-Beta", "b"}};
    request.body = nlohmann::json{{"title", "T"}, {"archived", false}};
    auto response = run(f, std::move(request));
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"id":"p1"})");

    auto sent = f.svc.requests().at(0);
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    EXPECT_EQ(sent.header("Vellix-Version"), "2026-01-01");
    EXPECT_EQ(sent.headers.count("X-One"), 2u);
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // nlohmann::json keeps object keys sorted, so `archived` comes before `title` whatever the
    // order they were written in.
    EXPECT_EQ(sent.body, R"({"archived":false,"title":"T"})");

    // An empty token still sends the header; a caller's content type is the only one.
    vlx::test::RawCapture raw;
    // The raw request is captured here because the checks below depend on exact bytes: the letter
    // case of header names and the blank after an empty `Bearer`.
    std::string raw_base = raw.url("");
    f.client.base_url = raw_base;
    f.client.token.clear();
    auto own_type = f.client.request("POST", "/v1/pages");
    own_type.headers = {{"content-type", "application/merge-patch+json"}};
    own_type.body = nlohmann::json::object();
    ASSERT_TRUE(run(f, std::move(own_type)));
    std::string bytes = raw.request();
    EXPECT_NE(bytes.find("\r\nAuthorization: Bearer \r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\r\ncontent-type: application/merge-patch+json\r\n"), std::string::npos) << bytes;
    // Leaving out the first letter catches both `Content-Type` and `content-Type`. The caller's
    // all lower-case header does not match, so a hit would mean that the client had added its own.
    EXPECT_EQ(bytes.find("ontent-Type"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("application/json"), std::string::npos) << bytes;
}

TEST(PublicApiClient, BuildAndSendFailures) {
    Fixture f;
    auto request = f.client.request("GET", "/v1/x");
    // A blank is not allowed in a header name, so the request fails while it is being built, and
    // the service must see nothing.
    request.headers = {{"Bad Name", "v"}};
    auto built = run(f, std::move(request));
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind(), CliError::Kind::RequestWithHint);
    EXPECT_EQ(built.error().message(), "Failed to build public API request");
    EXPECT_NE(built.error().cause(), nullptr);
    EXPECT_EQ(f.svc.request_count(), 0u);

    // A reset connection has the same error kind as the build failure above; only the message
    // tells the two apart.
    f.svc.on("GET", "/v1/x", Reply::dropped(Reply::Drop::reset));
    auto sent = run(f, f.client.request("GET", "/v1/x"));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind(), CliError::Kind::RequestWithHint);
    EXPECT_EQ(sent.error().message(), "Failed to execute public API request");
    EXPECT_EQ(sent.error().exit_code(), 5);
}

TEST(PublicApiErrors, EveryMappingRow) {
    const std::string hint(vlx::PUBLIC_API_TOKEN_HINT);
    struct Case {
        int status;
        std::string body;
        std::string message;
        int exit_code;
    };
    // A 401 shows the answer's message, or `unauthorized` when the body offers none. For other
    // statuses a string `message` gives the short form, with the code in the brackets only if it
    // is a string too: code 42 yields `(400 Bad Request)`. Without a string message the body
    // follows the status as it came, line breaks included. An empty body adds nothing, 599 has no
    // known reason phrase, and the invalid byte 0xff is replaced by U+FFFD.
    const std::vector<Case> cases = {
        {401, R"({"code":"unauthorized","message":"Token expired"})", "Public API request failed: Token expired", 4},
        {401, "", "Public API request failed: unauthorized", 4},
        {401, "<html>no</html>", "Public API request failed: unauthorized", 4},
        {404, R"({"code":"object_not_found","message":"Page gone"})",
         "Public API request failed (404 Not Found object_not_found): Page gone", 5},
        {400, R"( {"code":42,"message":"Bad title"} )", "Public API request failed (400 Bad Request): Bad title", 5},
        {409, R"({"code":"c","message":1})", "Public API request failed: 409 Conflict {\"code\":\"c\",\"message\":1}",
         5},
        {500, "<html>\n<b>oops</b>\n</html>\n",
         "Public API request failed: 500 Internal Server Error <html>\n<b>oops</b>\n</html>\n", 5},
        {502, "", "Public API request failed: 502 Bad Gateway", 5},
        {599, "", "Public API request failed: 599 <unknown status code>", 5},
        {422, R"(["a"])", "Public API request failed: 422 Unprocessable Entity [\"a\"]", 5},
        {503, "\"down\"", "Public API request failed: 503 Service Unavailable \"down\"", 5},
        {500, "bad \xff byte", "Public API request failed: 500 Internal Server Error bad \xef\xbf\xbd byte", 5},
    };
    Fixture f;
    for (const auto& c : cases) {
        // Registering the same route again replaces the reply, so one service can run through all
        // the rows.
        f.svc.on("GET", "/v1/e", Reply::text(c.status, c.body));
        auto result = run(f, f.client.request("GET", "/v1/e"));
        ASSERT_FALSE(result) << c.status;
        const CliError& e = result.error();
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.exit_code(), c.exit_code) << c.message;
        // Only a 401 is an Auth error with the token hint. Other refusals keep their status for
        // the caller and have no hint.
        if (c.status == 401) {
            EXPECT_EQ(e.kind(), CliError::Kind::Auth);
            EXPECT_EQ(e.hint(), hint);
        } else {
            EXPECT_EQ(e.kind(), CliError::Kind::Api);
            EXPECT_EQ(e.status(), c.status);
            EXPECT_FALSE(e.hint());
        }
    }

    // Any 2xx comes back unread, whatever it says.
    f.svc.on("GET", "/v1/ok", Reply::json(202, R"({"code":"x","message":"y"})"));
    f.svc.on("DELETE", "/v1/ok", Reply::empty(204));
    EXPECT_TRUE(run(f, f.client.request("GET", "/v1/ok")));
    auto deleted = run(f, f.client.request("DELETE", "/v1/ok"));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 204);
}

TEST(PublicApiResponses, ReadsExactlyOneJsonValue) {
    // Builds the answer by hand, so these cases test the reading alone, with no service involved.
    auto with_body = [](std::string body) {
        PublicApiResponse r;
        r.status = 200;
        r.body = std::move(body);
        return r;
    };
    // Blanks and line ends after the value are accepted; anything else after it is refused in the
    // cases below.
    auto ok = vlx::read_public_answer<vlx::json::RawValue>(with_body("{\"a\":[1]}\n\r\n\t "), "ctx", false);
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(ok->value(), nlohmann::json({{"a", {1}}}));

    // An empty body, a second value, trailing text and invalid UTF-8 inside a string each count as
    // a parse failure. The caller's context becomes the message and the parser's detail goes into
    // the cause.
    for (std::string bad : {"", "{} {}", "{}x", "\"\xff\""}) {
        auto r = vlx::read_public_answer<vlx::json::RawValue>(with_body(bad), "Failed to parse page", false);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().kind(), CliError::Kind::Json);
        EXPECT_EQ(r.error().message(), "Failed to parse page");
        EXPECT_EQ(r.error().exit_code(), 1);
        EXPECT_NE(r.error().cause(), nullptr);
    }

    auto cut = with_body("{\"a\"");
    // The cut body is also invalid JSON. The transfer error has to be looked at first, or the user
    // would be told of a parse failure instead of the broken connection.
    cut.body_error = CliError::request("transfer closed", vlx::make_cause("connection reset"));
    auto r = vlx::read_public_answer<vlx::json::RawValue>(cut, "Failed to parse page", false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), CliError::Kind::RequestWithHint);
    EXPECT_EQ(r.error().message(), "Failed to read the public API response body");
    EXPECT_EQ(r.error().exit_code(), 5);
}

TEST(PublicApiClient, FetchesAnAnswerAsItsRecordOrItsText) {
    Fixture f;
    // The reply repeats `id`; the last one wins, so `p1` is the ID expected from both the record
    // and the text form.
    f.svc.on("PATCH", "/v1/pages/p1", Reply::json(200, R"({"id":"a","id":"p1"})"));
    auto page = vlx::fetch_public_answer<vlx::PageAnswerId>(f.client, "PATCH", "/v1/pages/p1", nlohmann::json{{"a", 1}},
                                                            "Failed to parse page", {{"filter_properties", "title"}});
    ASSERT_TRUE(page) << page.error().message();
    EXPECT_EQ(page->id, "p1");
    auto sent = f.svc.requests().at(0);
    EXPECT_EQ(sent.query, "filter_properties=title");
    EXPECT_EQ(sent.body, R"({"a":1})");
    // The second call to the same route gets the same reply, this time with no body sent and no
    // query given.
    auto text = vlx::fetch_public_answer<vlx::json::RawValue>(f.client, "PATCH", "/v1/pages/p1", std::nullopt, "ctx");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->compact(), R"({"id":"p1"})");  // as its tree prints it

    // A refusal is the client's error; a body that is not JSON, or an ID that breaks its check,
    // fails with the context.
    f.svc.on("GET", "/v1/gone", Reply::json(404, R"({"code":"object_not_found","message":"No"})"));
    auto gone = vlx::fetch_public_answer<vlx::PageAnswerId>(f.client, "GET", "/v1/gone", std::nullopt, "ctx");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind(), CliError::Kind::Api);
    EXPECT_EQ(gone.error().status(), 404);
    // The first body is valid JSON whose ID would act as a parent directory in a path; the second
    // has text after the value. Both must surface as the same Json error.
    for (std::string body : {R"({"id":".."})", R"({"id":"p1"} x)"}) {
        f.svc.on("GET", "/v1/odd", Reply::json(200, body));
        auto odd = vlx::fetch_public_answer<vlx::PageAnswerId>(f.client, "GET", "/v1/odd", std::nullopt,
                                                               "Failed to parse page");
        ASSERT_FALSE(odd) << body;
        EXPECT_EQ(odd.error().kind(), CliError::Kind::Json) << body;
        EXPECT_EQ(odd.error().message(), "Failed to parse page") << body;
    }
}

TEST(PublicApiClient, TracesLinesAndBodiesAsAsked) {
    Fixture f;
    // The reply is a refusal, so each call below fails, and the checks show that the trace is
    // written all the same.
    f.svc.on("POST", "/v1/tools/search", Reply::json(400, R"({"code":"bad","message":"No"})"));
    // Makes a fresh request for each run, since a request is moved into the call that sends it.
    auto request = [&] {
        auto r = f.client.request("POST", "/v1/tools/search");
        r.verbose = true;
        r.body = nlohmann::json{{"query", "secret words"}};
        return r;
    };

    Capture all;
    ASSERT_FALSE(vlx::execute_public_request_to(f.http, request(), all.writer(), true));
    std::string text = all.plain();
    EXPECT_NE(text.find("> POST " + f.base + "/v1/tools/search"), std::string::npos) << text;
    EXPECT_NE(text.find("> authorization: <redacted>"), std::string::npos) << text;
    // The token must not appear anywhere in the trace, not just be missing from the authorization
    // line.
    EXPECT_EQ(text.find("tok"), std::string::npos) << text;
    EXPECT_NE(text.find("secret words"), std::string::npos) << text;
    EXPECT_NE(text.find("< 400"), std::string::npos) << text;
    EXPECT_NE(text.find("No"), std::string::npos) << text;

    // Tool calls: lines only, unless --unsafe-verbose as well.
    Capture lines;
    // The same request through the sensitive route keeps the request and status lines but drops
    // both bodies.
    ASSERT_FALSE(vlx::execute_sensitive_public_request(f.http, request(), lines.writer()));
    text = lines.plain();
    EXPECT_NE(text.find("> POST "), std::string::npos) << text;
    EXPECT_NE(text.find("< 400"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret words"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"No\""), std::string::npos) << text;

    Capture unsafe;
    auto r = request();
    // With this flag on top of `verbose`, the sensitive route shows the bodies again and the token
    // unredacted.
    r.unsafe_verbose = true;
    ASSERT_FALSE(vlx::execute_sensitive_public_request(f.http, std::move(r), unsafe.writer()));
    text = unsafe.plain();
    EXPECT_NE(text.find("Bearer tok"), std::string::npos) << text;
    EXPECT_NE(text.find("secret words"), std::string::npos) << text;

    Capture quiet;
    auto silent = request();
    silent.verbose = false;
    ASSERT_FALSE(vlx::execute_public_request_to(f.http, std::move(silent), quiet.writer(), true));
    // Compared with `raw` rather than `plain()`, so that even a stray colour code would fail the
    // test.
    EXPECT_EQ(quiet.raw, "");
}

TEST(PublicApiClient, StreamsSuccessfulBodiesToTheSink) {
    Fixture f;
    // The large last chunk makes the test cover a body of 100006 bytes, which must reach the sink
    // whole and in order.
    f.svc.on("GET", "/v1/files/f/content",
             Reply::stream(200, "application/octet-stream", {{"abc"}, {"def"}, {std::string(100000, 'x')}}));
    f.svc.on("GET", "/v1/files/missing/content", Reply::json(404, R"({"code":"nf","message":"Missing"})"));
    std::string received;
    // Appends to `received` by reference, which is why the same sink serves both requests, with a
    // clear between them.
    vlx::PublicBodySink sink = [&](std::string_view chunk) -> vlx::Status {
        received.append(chunk);
        return {};
    };
    auto ok = vlx::execute_public_request(f.http, f.client.request("GET", "/v1/files/f/content"), sink);
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(received, "abcdef" + std::string(100000, 'x'));
    // A streamed body goes to the sink only; the response keeps no second copy.
    EXPECT_TRUE(ok->body.empty());
    EXPECT_FALSE(ok->body_error);

    received.clear();
    // The body of a refusal is used for the error message and must not reach the sink, or an error
    // text could end up in a downloaded file.
    auto missing = vlx::execute_public_request(f.http, f.client.request("GET", "/v1/files/missing/content"), sink);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Public API request failed (404 Not Found nf): Missing");
    EXPECT_EQ(received, "");

    // A sink that fails ends the transfer; its error is kept on the response.
    vlx::PublicBodySink failing = [](std::string_view) -> vlx::Status { return CliError::other("disk full"); };
    auto cut = vlx::execute_public_request(f.http, f.client.request("GET", "/v1/files/f/content"), failing);
    // The service answered 200, so the call itself succeeds. A caller that streams must therefore
    // check `body_error` as well, or it would take a partial download for a complete one.
    ASSERT_TRUE(cut);
    ASSERT_TRUE(cut->body_error);
}

TEST(PublicApiClient, FetchCurrentUser) {
    Fixture f;
    // The extra slashes must not show up in the target, which is checked below as `/v1/users/me`.
    f.client.base_url = f.base + "//";
    f.svc.on("GET", "/v1/users/me", Reply::json(200, R"({"id":"u1","type":"person"})"));
    auto user = vlx::fetch_current_user(f.client);
    ASSERT_TRUE(user) << user.error().message();
    // The user comes back as the text of the answer.
    EXPECT_EQ(*user, R"({"id":"u1","type":"person"})");
    auto sent = f.svc.requests().at(0);
    EXPECT_EQ(sent.target, "/v1/users/me");
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    EXPECT_EQ(sent.header("Vellix-Version"), "2026-01-01");

    // This call has its own prefix, `Failed to fetch /v1/users/me`, but keeps the exit code and
    // the token hint of other 401 answers.
    f.svc.on("GET", "/v1/users/me", Reply::json(401, R"({"message":"Bad token"})"));
    auto denied = vlx::fetch_current_user(f.client);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().message(), "Failed to fetch /v1/users/me: Bad token");
    EXPECT_EQ(denied.error().hint(), std::string(vlx::PUBLIC_API_TOKEN_HINT));
    EXPECT_EQ(denied.error().exit_code(), 4);

    // A 200 is not enough: the body is also checked to be JSON before it is returned.
    f.svc.on("GET", "/v1/users/me", Reply::text(200, "not json"));
    auto garbled = vlx::fetch_current_user(f.client);
    ASSERT_FALSE(garbled);
    EXPECT_EQ(garbled.error().message(), "Failed to parse the /v1/users/me response");

    f.svc.on("GET", "/v1/users/me", Reply::dropped());
    auto down = vlx::fetch_current_user(f.client);
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().message(), "Failed to fetch /v1/users/me");
    EXPECT_EQ(down.error().kind(), CliError::Kind::RequestWithHint);
}

}  // namespace
