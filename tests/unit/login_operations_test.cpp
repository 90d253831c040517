// The login operations against the fake service: starting a session, and waiting for its
// confirmation within the redemption window.
#include <gtest/gtest.h>

#include <chrono>

#include "http/http_client.h"
#include "records/login.h"
#include "rpc/login_operations.h"
#include "scoped_env.h"
#include "support/fake_service.h"

namespace vlx {
namespace {

using namespace std::chrono_literals;
using test::FakeService;
using test::Reply;

// The tests run the login calls against a local fake service, with proxy settings cleared so that
// requests reach it directly. Each one registers a reply for a path, builds a client with a time
// limit, makes the call, and then checks the decoded value or the error along with the requests
// the service recorded. Table-driven tests share one service between their cases, so a case that
// counts requests clears the record first.
struct LoginService {
    FakeService svc;
    test::ScopedEnv env;
    LoginService() { env.without_proxies(); }
};

constexpr const char* kInit = "/api/v3/workersCliLoginInit";
constexpr const char* kRedeem = "/api/v3/workersCliLoginRedeem";

// The URL is built before gone is destroyed on return, so the caller gets an address whose
// listener has just shut down and connections to it are refused.
std::string closed_port_url() {
    FakeService gone;
    return gone.base_url();
}

const RedeemWindow kShortWindow{.window = 400ms, .pause = 50ms};

TEST(CliLoginInit, SendsAnEmptyObjectAndDecodesTheSession) {
    struct Case {
        std::string name;
        std::string answer;
    };
    // The object form is matched by key, so order and unknown keys do not matter. The array form
    // is matched by position: session id, verification code, browser URL.
    const std::vector<Case> cases = {
        {"object, other order, extra keys",
         R"({"browserUrl":"https://app/x","extra":{"a":[1]},"verificationCode":"AB-12","sessionId":"s1"})"},
        {"array form", R"(["s1","AB-12","https://app/x"])"},
    };
    LoginService service;
    auto client = http::build_http_client(15s).value();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.svc.clear_requests();
        service.svc.on("POST", kInit, Reply::json(200, c.answer));
        auto session = cli_login_init(client, service.svc.base_url());
        ASSERT_TRUE(session) << session.error().message();
        EXPECT_EQ(session->session_id, "s1");
        EXPECT_EQ(session->verification_code, "AB-12");
        EXPECT_EQ(session->browser_url, "https://app/x");
        auto requests = service.svc.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].path, kInit);
        EXPECT_EQ(requests[0].body, "{}");
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
        // No token exists before login, so the request must go out without credentials.
        EXPECT_FALSE(requests[0].has_header("Authorization"));
    }
}

TEST(CliLoginInit, Failures) {
    // The status line arrives but the body breaks off. The expected message therefore still has
    // the 503 and its phrase, with nothing after the final space.
    Reply cut = Reply::text(503, "partial body that never ends");
    cut.drop = Reply::Drop::mid_body;
    struct Case {
        std::string name;
        std::optional<Reply> reply;  // none: nothing listens
        std::string message;
        CliError::Kind kind;
        bool has_cause;
    };
    // Failures fall into two groups. With no answer, or a 200 that cannot be decoded, the message
    // is a fixed text and the underlying error is kept as the cause. With an error status, the
    // message is built from code, phrase and body, and there is no cause. The body keeps its
    // spaces and line breaks, an invalid byte such as \xff becomes the three bytes of U+FFFD, and
    // 499, which has no phrase, gets a placeholder.
    const std::vector<Case> cases = {
        {"connection refused", std::nullopt, "Failed to start login", CliError::Kind::RequestWithHint, true},
        {"time-out", Reply::json(200, "{}").after(2s), "Failed to start login", CliError::Kind::RequestWithHint, true},
        {"error status, body unchanged", Reply::text(503, "  down\n for maintenance "),
         "Login init failed: 503 Service Unavailable   down\n for maintenance ", CliError::Kind::Api, false},
        {"error status, body not UTF-8", Reply::text(400, "bad \xff byte"),
         "Login init failed: 400 Bad Request bad \xef\xbf\xbd byte", CliError::Kind::Api, false},
        {"error status, unreadable body", cut, "Login init failed: 503 Service Unavailable ", CliError::Kind::Api,
         false},
        {"status without a phrase", Reply::empty(499), "Login init failed: 499 <unknown status code> ",
         CliError::Kind::Api, false},
        {"missing browserUrl", Reply::json(200, R"({"sessionId":"s1","verificationCode":"c"})"),
         "Failed to parse login init response", CliError::Kind::RequestWithHint, true},
        {"not JSON", Reply::text(200, "<html>"), "Failed to parse login init response", CliError::Kind::RequestWithHint,
         true},
    };
    LoginService service;
    // The service is already listening at this point, so the port given up here cannot be the one
    // it holds.
    std::string refused = closed_port_url();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) service.svc.on("POST", kInit, *c.reply);
        // The 200 ms limit runs out well before the reply delayed by 2 s. The other cases get 15 s
        // so that a slow machine does not turn them into time-outs.
        auto client = http::build_http_client(c.name == "time-out" ? 200ms : 15s).value();
        auto session = cli_login_init(client, c.reply ? service.svc.base_url() : refused);
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().message(), c.message);
        EXPECT_EQ(session.error().kind(), c.kind);
        EXPECT_EQ(session.error().hint(), std::nullopt);
        // The status stays unset even for the Api errors; the code appears only in the message
        // text.
        EXPECT_EQ(session.error().status(), std::nullopt);
        EXPECT_EQ(session.error().exit_code(), 5);
        EXPECT_EQ(session.error().cause() != nullptr, c.has_cause);
    }
}

TEST(CliLoginRedeem, WaitsWhilePendingAndReturnsTheAnswer) {
    LoginService service;
    int calls = 0;
    // The counter rises before the comparison: calls 1 and 2 answer pending and call 3 confirms,
    // which gives the three requests expected below.
    service.svc.on("POST", kRedeem, [&calls](const test::RecordedRequest&) {
        return ++calls < 3 ? Reply::json(200, R"({"status":"pending"})")
                           : Reply::json(200, R"({"token":"t","status":"confirmed","spaceId":"w","spaceName":"W"})");
    });
    auto client = http::build_http_client(15s).value();
    // Two pauses of 10 ms are tiny beside the 10 s window, so the confirmation ends the wait and
    // not the window.
    auto reply = cli_login_redeem(client, service.svc.base_url(), "s1", {.window = 10s, .pause = 10ms});
    ASSERT_TRUE(reply) << reply.error().message();
    auto* confirmed = std::get_if<LoginRedeemResponse::Confirmed>(&reply->value);
    ASSERT_NE(confirmed, nullptr);
    EXPECT_EQ(confirmed->token, "t");
    EXPECT_EQ(confirmed->space_name, "W");
    auto requests = service.svc.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.body, R"({"sessionId":"s1"})");
        EXPECT_FALSE(r.has_header("Authorization"));
    }

    service.svc.clear_requests();
    service.svc.on("POST", kRedeem, Reply::json(200, R"({"status":"expired"})"));
    reply = cli_login_redeem(client, service.svc.base_url(), "s1", kShortWindow);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(std::holds_alternative<LoginRedeemResponse::Expired>(reply->value));
    // A window that runs out also yields Expired, so the single request is what shows that the
    // service's own answer ended the wait at once.
    EXPECT_EQ(service.svc.request_count(), 1u);
}

TEST(CliLoginRedeem, ExpiresWhenTheWindowPasses) {
    struct Case {
        std::string name;
        Reply reply;
    };
    // Pending answers and time-outs are both retried until the window closes, and the result is
    // then an Expired value, not an error. The confirmed reply of the second case is sent too late
    // for the client to receive it.
    const std::vector<Case> cases = {
        {"pending forever", Reply::json(200, R"({"status":"pending"})")},
        {"every attempt times out", Reply::json(200, R"({"status":"confirmed"})").after(2s)},
    };
    LoginService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.svc.clear_requests();
        service.svc.on("POST", kRedeem, c.reply);
        // With this limit a timed-out attempt and its pause take about 150 ms, so attempts start
        // near 0, 150 and 300 ms within the 400 ms window. The check below asks for only two,
        // which leaves room for a slow machine.
        auto client = http::build_http_client(100ms).value();
        auto started = std::chrono::steady_clock::now();
        auto reply = cli_login_redeem(client, service.svc.base_url(), "s1", kShortWindow);
        auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(reply) << reply.error().message();
        EXPECT_TRUE(std::holds_alternative<LoginRedeemResponse::Expired>(reply->value));
        // Only the lower bound is checked: giving up early would be wrong, while an upper bound
        // would depend on the machine's load.
        EXPECT_GE(took, kShortWindow.window);
        EXPECT_GE(service.svc.request_count(), 2u);
    }
}

TEST(CliLoginRedeem, FailuresAreNotRetried) {
    struct Case {
        std::string name;
        std::optional<Reply> reply;
        std::string message;
        CliError::Kind kind;
    };
    // Unlike a time-out, a refused connection ends the wait at once. So does a status word the
    // decoder does not know, which is not taken for pending.
    const std::vector<Case> cases = {
        {"connection refused", std::nullopt, "Login redeem request failed", CliError::Kind::RequestWithHint},
        {"error status", Reply::text(500, "boom"), "Login redeem failed: 500 Internal Server Error boom",
         CliError::Kind::Api},
        {"undecodable answer", Reply::json(200, R"({"status":"unknown"})"), "Failed to parse login redeem response",
         CliError::Kind::RequestWithHint},
    };
    LoginService service;
    std::string refused = closed_port_url();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.svc.clear_requests();
        if (c.reply) service.svc.on("POST", kRedeem, *c.reply);
        auto client = http::build_http_client(15s).value();
        auto reply = cli_login_redeem(client, c.reply ? service.svc.base_url() : refused, "s1", kShortWindow);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().message(), c.message);
        EXPECT_EQ(reply.error().kind(), c.kind);
        EXPECT_EQ(reply.error().exit_code(), 5);
        // One request shows that the failure was not retried. In the refused case the call goes to
        // the closed port, so the service must have seen none.
        EXPECT_EQ(service.svc.request_count(), c.reply ? 1u : 0u);
    }
}

}  // namespace
}  // namespace vlx
