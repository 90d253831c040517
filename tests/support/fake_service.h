// A fake Vellix service for end-to-end tests: an HTTP(S) server on 127.0.0.1 (a free port) that
// runs in threads of the test process until the object is destroyed.
//
//   vlx::test::FakeService svc;                       // or FakeService svc(Tls::trusted);
//   svc.on("GET", "/v1/me", Reply::json(200, R"({"id":"u1"})"));
//   svc.on_regex("DELETE", "/v1/items/([^/]+)", [](const RecordedRequest& r) {
//       return Reply::json(200, "{\"deleted\":\"" + r.captures[0] + "\"}");
//   });
//   auto env = home.env();
//   env["VELLIX_API_BASE_URL"] = svc.base_url();
//   ... run vlx ...
//   auto reqs = svc.requests();                       // every request, in arrival order
//   EXPECT_EQ(reqs.at(0).header("Authorization"), "Bearer t");
//
// Routing: a request's method and raw path (the request target before '?', percent-encoding left
// as sent) are matched against the routes; the route registered LAST wins, so a test can
// override an earlier default (so register catch-alls such as on_regex("*", ".*", ...) first).
// The query never takes part in matching. Method "*" matches any method; HEAD requests fall back
// to GET routes (the server then sends no body). A request that matches nothing gets 404 with
// the body "fake service: no route for <METHOD> <target>\n" (kNoRouteBody prefix) and is recorded
// too. Requests the server library refuses before routing (a method other than GET, HEAD, POST,
// PUT, PATCH, DELETE, OPTIONS; over-long request or header lines) are answered by it and not
// recorded.
//
// Replies: any status, headers (repeats allowed, in order) and body. Content-Length,
// Transfer-Encoding and Connection are written by the server; Content-Type defaults to
// text/plain when there is a body and none is given. Response bodies are never compressed.
// A reply can be delayed, streamed in chunks (chunked transfer encoding, a delay before each
// chunk), or the connection can be dropped: before any answer (clean close or reset), or in the
// middle of the body. Delays end early when the service is destroyed. `answer_early` routes
// answer before the request's body is read.
//
// Recording: method, raw target, path, query, headers, body and the client's port of every
// request (a body sent with Content-Encoding gzip/deflate is recorded decompressed). Accessors
// are thread-safe. Handlers run on the server's threads: they must not use gtest ASSERT_* (record
// what you need and assert in the test body).
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace vlx::test {

inline constexpr const char* kNoRouteBody = "fake service: no route for ";

struct RecordedRequest {
    std::string method;
    std::string target;        // request target as sent: raw path and query
    std::string path;          // raw path: target before '?'
    std::string query;         // raw query: target after '?'; empty when none
    httplib::Params params;    // query parameters, decoded (multimap)
    httplib::Headers headers;  // case-insensitive multimap
    std::string body;
    std::vector<std::string> captures;  // groups of the matching regex route
    // The parts of a multipart/form-data body, as the server library parsed them (it keeps no
    // such body in `body`), by name.
    std::multimap<std::string, httplib::MultipartFormData> form_parts;
    // When the whole request had arrived.
    std::chrono::steady_clock::time_point received{};
    // The client's port: requests with the same port came on one connection.
    int remote_port = 0;

    // First value of a header (case-insensitive name); empty when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const { return headers.count(name) != 0; }
    std::string param(const std::string& name) const;
};

struct Chunk {
    std::string data;
    std::chrono::milliseconds delay{0};  // wait before sending this chunk
};

struct Reply {
    enum class Drop {
        none,
        no_reply,  // close the connection without answering (the client sees an empty reply)
        reset,     // reset the connection without answering
        mid_body,  // send status, headers and part of the body, then close: with `chunks`, all
                   // chunks but no final chunk; otherwise Content-Length of the whole `body`
                   // but only its first half
    };

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delay{0};  // wait before answering
    bool chunked = false;                // send `chunks` with chunked transfer encoding
    std::vector<Chunk> chunks;
    Drop drop = Drop::none;

    static Reply json(int status, std::string body);  // Content-Type: application/json
    static Reply text(int status, std::string body);  // Content-Type: text/plain
    static Reply empty(int status);                   // no body
    static Reply stream(int status, std::string content_type, std::vector<Chunk> chunks);
    static Reply dropped(Drop how = Drop::no_reply);

    Reply& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    Reply& after(std::chrono::milliseconds d) {
        delay = d;
        return *this;
    }
};

using Handler = std::function<Reply(const RecordedRequest&)>;

// Which certificate an HTTPS service presents (see test_ca.h).
enum class Tls {
    none,        // plain HTTP
    trusted,     // signed by the test CA, for 127.0.0.1 and localhost
    wrong_name,  // signed by the test CA, for another name only
    untrusted,   // for 127.0.0.1 and localhost, signed by a CA that nobody trusts
};

class FakeService {
public:
    explicit FakeService(Tls tls = Tls::none);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    std::string base_url() const;
    // The same with "localhost" as host name.
    std::string localhost_url() const;
    // base_url() + path.
    std::string url(const std::string& path) const { return base_url() + path; }

    void on(const std::string& method, const std::string& path, Handler handler);
    void on(const std::string& method, const std::string& path, Reply reply);
    void on_regex(const std::string& method, const std::string& pattern, Handler handler);
    void on_regex(const std::string& method, const std::string& pattern, Reply reply);
    // Answers requests with this method and raw path as soon as their head has arrived, without
    // reading their body: a service that answers an upload before taking it. Such a request is
    // recorded without its body; the reply's status, headers and body are sent at once.
    void answer_early(const std::string& method, const std::string& path, Reply reply);

    std::vector<RecordedRequest> requests() const;
    // Requests with this method and raw path.
    std::vector<RecordedRequest> requests_to(const std::string& method, const std::string& path) const;
    size_t request_count() const;
    // Waits until at least `n` requests were recorded; false on time-out.
    bool wait_for_requests(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clear_requests();

private:
    struct Route {
        std::string method;
        std::optional<std::string> exact;
        std::regex pattern;
        Handler handler;
    };

    void dispatch(const httplib::Request& req, httplib::Response& res);
    // Answers a request whose body is still unread when it has an early route; false otherwise.
    bool answer_before_body(const httplib::Request& req, httplib::Response& res);
    void send(const httplib::Request& req, httplib::Response& res, Reply reply);
    // Sleeps unless the service stops first; false when it stops.
    bool pause(std::chrono::milliseconds d) const;

    Tls tls_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<Route> routes_;
    std::vector<std::pair<std::string, Reply>> early_routes_;  // by "<METHOD> <path>"
    std::vector<RecordedRequest> requests_;
};

}  // namespace vlx::test
