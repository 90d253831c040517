// The internal RPC client against the fake service: the request it builds, the mapping of
// failed answers to errors, and the verbose trace.
#include <gtest/gtest.h>

#include "fd_capture.h"
#include "internal_service.h"
#include "output.h"
#include "rpc/client.h"
#include "scoped_env.h"
#include "support/fake_service.h"

namespace vlx {
namespace {

using test::FakeService;
using test::Reply;

using Service = test::InternalService;

// workersListWorkers sent the way every operation sends its request.
Result<RpcResponse> list_workers(InternalApiClient& client) {
    http::Request request = client.post("/api/v3/workersListWorkers");
    request.set_json_body("{}");
    // The last argument is the context that opens the error messages expected in the tests below.
    return send_rpc_request(std::move(request), client, "Failed to list workers");
}

TEST(InternalApiClient, UsesTheBaseUrlUnchanged) {
    Service service;
    // The base URL ends in a slash and the path begins with one. The client joins them as they
    // are, so the fake service has to be given the route with the doubled slash.
    InternalApiClient client(service.svc.base_url() + "/", "tok", false, false, http::build_http_client().value());
    service.svc.on("POST", "//api/v3/workersListWorkers", Reply::json(200, R"({"workers":[]})"));
    auto sent = list_workers(client);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->response.body, R"({"workers":[]})");
    EXPECT_EQ(service.svc.requests().at(0).header("Authorization"), "Bearer tok");
    EXPECT_EQ(service.svc.requests().at(0).path, "//api/v3/workersListWorkers");
}

// The request is only built, never sent, so nothing needs to listen at this address.
TEST(InternalApiClient, RequestsKeepTheWholeAnswerLimitsByDefault) {
    InternalApiClient client("http://127.0.0.1:9", "tok", false, false, http::build_http_client().value());
    EXPECT_FALSE(client.post("/api/v3/workersListWorkers").waits_for_work);
}

// One failed answer and the whole error expected from it. An absent hint or status is checked as
// absent, not skipped; the 401 row, for example, expects no status although the service sent one.
struct ErrorCase {
    std::string name;
    Reply reply;
    std::string message;
    std::optional<std::string> hint;
    int exit_code;
    std::optional<std::uint16_t> status;
    CliError::Kind kind = CliError::Kind::Api;
};

constexpr const char* kPermissionHint =
    "Ask a workspace owner to give you permission to create Workers, then run `vlx login` or create a new personal "
    "access token with Workers access.";

TEST(InternalApiClient, MapsFailedAnswers) {
    using K = CliError::Kind;
    // A body with a string name and message gives "context (status name): message"; the array form
    // holds the message first and the name second, so ["Taken","Conflict"] ends in "Conflict):
    // Taken". Other bodies follow the status as text, with each run of blanks made one space, and
    // an HTML page is left out. A body of blanks still leaves a trailing space. The missing
    // capability gets its own text and hint only with 403; with 400 the same name takes the
    // general form.
    const std::vector<ErrorCase> cases = {
        {"401 with any body", Reply::json(401, R"({"name":"X","message":"Y"})"), "Failed to list workers: unauthorized",
         "run `vlx login` to authenticate", 4, std::nullopt, K::Auth},
        {"403 capability missing", Reply::json(403, R"({"name":"WorkersCapabilityMissing","message":"whatever"})"),
         "Failed to list workers: This token does not have permission to manage Workers.", kPermissionHint, 5, 403},
        {"400 capability missing", Reply::json(400, R"({"message":"m","name":"WorkersCapabilityMissing"})"),
         "Failed to list workers (400 Bad Request WorkersCapabilityMissing): m", std::nullopt, 5, 400},
        {"403 other error body", Reply::json(403, R"({"name":"Other","message":"Nope","extra":1})"),
         "Failed to list workers (403 Forbidden Other): Nope", std::nullopt, 5, 403},
        {"error body in array form", Reply::json(409, R"( ["Taken","Conflict"] )"),
         "Failed to list workers (409 Conflict Conflict): Taken", std::nullopt, 5, 409},
        {"500 html page", Reply::text(500, "  \n<html><body>oops</body></html>"),
         "Failed to list workers: 500 Internal Server Error", std::nullopt, 5, 500},
        {"502 plain text", Reply::text(502, "upstream\n  connect error"),
         "Failed to list workers: 502 Bad Gateway upstream connect error", std::nullopt, 5, 502},
        {"404 empty", Reply::empty(404), "Failed to list workers: 404 Not Found", std::nullopt, 5, 404},
        {"404 blanks only", Reply::text(404, " \n \n"), "Failed to list workers: 404 Not Found ", std::nullopt, 5, 404},
        {"499 unknown status", Reply::empty(499), "Failed to list workers: 499 <unknown status code>", std::nullopt, 5,
         499},
        {"json body without message", Reply::json(422, "{\"name\":\n\"Bad\"}"),
         "Failed to list workers: 422 Unprocessable Entity {\"name\": \"Bad\"}", std::nullopt, 5, 422},
        {"message not a string", Reply::json(400, R"({"name":"N","message":5})"),
         "Failed to list workers: 400 Bad Request {\"name\":\"N\",\"message\":5}", std::nullopt, 5, 400},
        {"connection dropped", Reply::dropped(), "Failed to list workers", std::nullopt, 5, std::nullopt,
         K::RequestWithHint},
        {"connection reset", Reply::dropped(Reply::Drop::reset), "Failed to list workers", std::nullopt, 5,
         std::nullopt, K::RequestWithHint},
    };
    Service service;
    auto client = service.client();
    // All rows share one service and one client, so registering the route again must replace the
    // reply of the row before, and a failed answer must leave the client usable.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        service.svc.on("POST", "/api/v3/workersListWorkers", c.reply);
        auto result = list_workers(client);
        // Stops here if the call succeeded, since error() below is valid only for a failure.
        ASSERT_FALSE(result);
        const CliError& error = result.error();
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.hint(), c.hint);
        EXPECT_EQ(error.exit_code(), c.exit_code);
        EXPECT_EQ(error.status(), c.status);
        // When the connection breaks there is no status or body to report. The message is then
        // just the context, and the reason is kept in the cause.
        if (c.kind == K::RequestWithHint) {
            EXPECT_NE(error.cause(), nullptr);
        }
    }
}

TEST(InternalApiClient, RequestsThatCannotBeSent) {
    {
        // The text cannot be parsed as a URL, yet the failure comes back from sending as a result,
        // in the same form as a broken connection.
        InternalApiClient client("not a url", "tok", false, false, http::build_http_client().value());
        auto result = list_workers(client);
        EXPECT_EQ(result.error().kind(), CliError::Kind::RequestWithHint);
        EXPECT_EQ(result.error().message(), "Failed to list workers");
        ASSERT_NE(result.error().cause(), nullptr);
    }
    {
        Service service;
        // A line break in the token would end the Authorization header and begin another. The
        // request count of zero shows that the call fails before anything reaches the service.
        InternalApiClient client(service.svc.base_url(), "tok\nInjected: yes", false, false,
                                 http::build_http_client().value());
        EXPECT_EQ(list_workers(client).error().message(), "Failed to list workers");
        EXPECT_EQ(service.svc.request_count(), 0u);
    }
    {
        // The inner scope starts a service only to learn a port and then shuts it down, so the
        // later connection goes to a port where that service no longer listens.
        int port = 0;
        {
            FakeService gone;
            port = gone.port();
        }
        InternalApiClient client("http://127.0.0.1:" + std::to_string(port), "tok", false, false,
                                 http::build_http_client().value());
        auto result = list_workers(client);
        EXPECT_EQ(result.error().message(), "Failed to list workers");
        EXPECT_EQ(result.error().exit_code(), 5);
        // The report for the user adds the underlying reason under "caused by:", which the short
        // message leaves out.
        EXPECT_NE(format_error_report(result.error(), true, false).find("caused by:"), std::string::npos);
    }
}

TEST(InternalApiClient, WritesTheTraceOnlyWhenVerbose) {
    Service service;
    service.svc.on("POST", "/api/v3/workersListWorkers", Reply::json(200, R"({"workers":[]})"));
    // The client is built before the capture begins, so the captured text covers the call itself.
    // The single reply registered above serves all three runs.
    auto run = [&](bool verbose, bool unsafe) {
        auto client = service.client(verbose, unsafe);
        test::CaptureFd err;
        EXPECT_TRUE(list_workers(client));
        return err.take();
    };
    // The unsafe flag alone prints nothing; it only changes what a verbose trace shows.
    EXPECT_EQ(run(false, true), "");
    std::string redacted = run(true, false);
    EXPECT_NE(redacted.find("> POST " + service.svc.url("/api/v3/workersListWorkers")), std::string::npos);
    EXPECT_NE(redacted.find("> authorization: <redacted>"), std::string::npos) << redacted;
    EXPECT_NE(redacted.find("> content-type: application/json"), std::string::npos) << redacted;
    EXPECT_NE(redacted.find("< 200 OK"), std::string::npos);
    // Searches the whole trace, not just the header line, so the token may not appear anywhere in
    // it, not even as part of another word.
    EXPECT_EQ(redacted.find("tok"), std::string::npos);
    EXPECT_EQ(redacted.find("workers"), redacted.find("workersListWorkers"));  // no body
    // With both flags set the Authorization value is printed in full instead of being redacted.
    EXPECT_NE(run(true, true).find("Bearer tok"), std::string::npos);
}

}  // namespace
}  // namespace vlx
