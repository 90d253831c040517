/*
 * Runs an httplib server on its own thread and answers requests from routes that tests register
 * while it serves. Each request meets the pre-routing step first, which saves its headers and
 * tries the early routes; the others reach dispatch, which picks a route, records the request and
 * passes the route's reply to send. One mutex guards the routes, the recorded requests and the
 * stop flag. One condition variable wakes both tests that wait for requests and replies that are
 * being delayed, so destruction can cut a delay short.
 */
#include "support/fake_service.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/test_ca.h"

namespace vlx::test {
namespace {

// Headers of the request being handled on this server thread, as received. The pre-routing
// step keeps them here and removes Accept-Encoding from the request, so that the server never
// compresses an answer behind the test's back.
thread_local httplib::Headers t_received_headers;

// Converts to host byte order, the form of the request's port numbers; an address family without
// ports, such as a Unix socket, gives -1.
int port_of(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

// The server's descriptor of the connection a request came on, found by its two ports (the
// server library does not hand it to handlers); -1 when not found.
int connection_fd(const httplib::Request& req) {
    // Linux lists the process's open descriptors here. A client in the same process has a socket
    // on the same connection, but with the ports swapped: for a server on 8080 and a client on
    // 50000, only the server's end has 8080 as local and 50000 as peer port.
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int found = -1;
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(e->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor this listing itself uses.
        if (end == e->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        // Fails for descriptors that are not sockets; getpeername below fails for the listening
        // socket, which has no peer.
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
        if (port_of(local) == req.local_port && port_of(peer) == req.remote_port) {
            found = static_cast<int>(fd);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

void drop_connection(const httplib::Request& req, bool reset) {
    int fd = connection_fd(req);
    if (fd < 0) return;
    // A shutdown ends both directions but leaves the descriptor open, so the server library can
    // still close it as its own.
    if (!reset) {
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    // Closing with a zero linger time sends a reset. The descriptor number stays owned by the
    // server library, so it is atomically replaced by /dev/null instead of being closed.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // With nothing to put in the descriptor's place, a plain shutdown still ends the client's
    // wait.
    if (null_fd < 0) {
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    ::dup3(null_fd, fd, O_CLOEXEC);
    ::close(null_fd);
}

// Removes each Content-Type from the list and returns the value of the last one, or text/plain
// when there is none. The callers hand the type to httplib separately, so an entry left in the
// list could be sent as a second header.
std::string take_content_type(std::vector<std::pair<std::string, std::string>>& headers) {
    std::string type = "text/plain";
    for (auto it = headers.begin(); it != headers.end();) {
        if (::strcasecmp(it->first.c_str(), "Content-Type") != 0) {
            ++it;
            continue;
        }
        type = it->second;
        it = headers.erase(it);
    }
    return type;
}

// The record of a request's head (everything but its body), stamped with the time of the call.
RecordedRequest record_head(const httplib::Request& req) {
    RecordedRequest rec;
    rec.received = std::chrono::steady_clock::now();
    rec.method = req.method;
    rec.target = req.target;
    auto q = rec.target.find('?');
    // Without a '?' the position is npos and the whole target is the path. "/v1/items?limit=5"
    // gives the path "/v1/items" and the query "limit=5".
    rec.path = rec.target.substr(0, q);
    if (q != std::string::npos) rec.query = rec.target.substr(q + 1);
    rec.params = req.params;
    // Taken from the thread's copy because req.headers has already lost Accept-Encoding; this
    // relies on the pre-routing step having run on this thread for the same request.
    rec.headers = t_received_headers;
    rec.remote_port = req.remote_port;
    return rec;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    // An absent header and an empty one look the same here; has_header tells them apart.
    return it == headers.end() ? std::string() : it->second;
}

std::string RecordedRequest::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

Reply Reply::json(int status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.header("Content-Type", "application/json");
    return r;
}

Reply Reply::text(int status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.header("Content-Type", "text/plain");
    return r;
}

Reply Reply::empty(int status) {
    Reply r;
    r.status = status;
    return r;
}

Reply Reply::stream(int status, std::string content_type, std::vector<Chunk> chunks) {
    Reply r;
    r.status = status;
    // Set explicitly so that an empty chunk list is still sent as a chunked body.
    r.chunked = true;
    r.chunks = std::move(chunks);
    r.header("Content-Type", std::move(content_type));
    return r;
}

Reply Reply::dropped(Drop how) {
    Reply r;
    r.drop = how;
    return r;
}

// Returns only once the server reports that it is running, so a test can send requests at once;
// throws std::runtime_error when setup, binding or starting fails.
FakeService::FakeService(Tls tls) : tls_(tls) {
    // A dropped connection must not end the test process with SIGPIPE when the server writes.
    ::signal(SIGPIPE, SIG_IGN);
    if (tls == Tls::none) {
        server_ = std::make_unique<httplib::Server>();
    } else {
        const auto& files = TestCa::get().server(tls);
        server_ = std::make_unique<httplib::SSLServer>(files.cert.c_str(), files.key.c_str());
    }
    if (!server_->is_valid()) throw std::runtime_error("fake service: cannot set up the server");
    // An answer goes out as a head write and a body write: without TCP_NODELAY the body waits
    // for the client's delayed acknowledgement (about 40 ms per request on loopback).
    server_->set_tcp_nodelay(true);

    // This step comes before the server library reads a request's body.
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // The copy must come before the erase, or recorded requests would lack the client's
        // Accept-Encoding.
        t_received_headers = req.headers;
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        return answer_before_body(req, res) ? httplib::Server::HandlerResponse::Handled
                                            : httplib::Server::HandlerResponse::Unhandled;
    });
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    // In an ECMAScript regex "." does not match line breaks, so ".*" would miss a path that
    // decodes to one containing a newline.
    const std::string any = R"([\s\S]*)";
    // httplib also sends HEAD requests to the Get handlers, so HEAD needs no registration of its
    // own.
    server_->Get(any, handler);
    server_->Post(any, handler);
    server_->Put(any, handler);
    server_->Patch(any, handler);
    server_->Delete(any, handler);
    server_->Options(any, handler);

    // Binding before the thread starts means port_ is set before anything else can read it.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake service: cannot bind to 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server_->is_running()) {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread ends the process, so the thread is joined here.
        server_->stop();
        thread_.join();
        throw std::runtime_error("fake service: server did not start");
    }
}

FakeService::~FakeService() {
    {
        // Setting the flag under the mutex keeps a pause from missing the wake-up between testing
        // the flag and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Comes after the wake-up, since the join waits for requests still being answered and would
    // otherwise last as long as their delays.
    server_->stop();
    thread_.join();
}

std::string FakeService::base_url() const {
    return std::string(tls_ == Tls::none ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakeService::localhost_url() const {
    return std::string(tls_ == Tls::none ? "http" : "https") + "://localhost:" + std::to_string(port_);
}

void FakeService::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_.push_back(Route{method, path, std::regex(), std::move(handler)});
}

void FakeService::on(const std::string& method, const std::string& path, Reply reply) {
    // The lambda keeps its own copy and returns a fresh one per request, so send may move parts
    // out of it.
    on(method, path, [reply](const RecordedRequest&) { return reply; });
}

void FakeService::on_regex(const std::string& method, const std::string& pattern, Handler handler) {
    std::lock_guard lock(mutex_);
    // The empty exact path marks a regex route. An invalid pattern throws std::regex_error here,
    // in the test, before any request comes.
    routes_.push_back(Route{method, std::nullopt, std::regex(pattern), std::move(handler)});
}

void FakeService::on_regex(const std::string& method, const std::string& pattern, Reply reply) {
    on_regex(method, pattern, [reply](const RecordedRequest&) { return reply; });
}

void FakeService::answer_early(const std::string& method, const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    // The key is compared as a whole, so early routes know neither the "*" method nor the fallback
    // from HEAD to GET.
    early_routes_.emplace_back(method + " " + path, std::move(reply));
}

bool FakeService::answer_before_body(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec = record_head(req);
    std::optional<Reply> reply;
    {
        std::lock_guard lock(mutex_);
        for (auto it = early_routes_.rbegin(); it != early_routes_.rend() && !reply; ++it) {
            if (it->first == rec.method + " " + rec.path) reply = it->second;
        }
        // Not recorded here, because dispatch will record this request together with its body.
        if (!reply) return false;
        requests_.push_back(std::move(rec));
    }
    changed_.notify_all();
    // Only status, headers and body of an early reply are used; its delay, chunks and drop have no
    // effect.
    res.status = reply->status;
    std::string content_type = take_content_type(reply->headers);
    for (auto& [name, value] : reply->headers) res.headers.emplace(name, value);
    res.set_content(reply->body, content_type.c_str());
    return true;
}

std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeService::requests_to(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_)
        if (r.method == method && r.path == path) out.push_back(r);
    return out;
}

size_t FakeService::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool FakeService::wait_for_requests(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts what was recorded since the last clear, not since this call: with two requests
    // already there, waiting for two returns at once.
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

void FakeService::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

bool FakeService::pause(std::chrono::milliseconds d) const {
    if (d.count() <= 0) return true;
    std::unique_lock lock(mutex_);
    // wait_for returns the value of stopping_, hence the negation. A newly recorded request also
    // wakes this wait, but the predicate sends it back to sleep for the rest of the delay.
    return !changed_.wait_for(lock, d, [&] { return stopping_; });
}

void FakeService::dispatch(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec = record_head(req);
    rec.body = req.body;
    rec.form_parts = req.files;

    // Copied out under the lock and called after its release, so a handler may itself call
    // requests() or on() without deadlocking on the mutex.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        auto find = [&](const std::string& method) {
            for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
                if (it->method != method && it->method != "*") continue;
                if (it->exact) {
                    if (*it->exact != rec.path) continue;
                } else {
                    std::smatch m;
                    if (!std::regex_match(rec.path, m, it->pattern)) continue;
                    // Group 0 is the whole match and is left out: "/v1/items/([^/]+)" on
                    // "/v1/items/42" gives captures[0] "42". A group that took no part adds an
                    // empty string, which keeps the later indexes in place.
                    for (size_t i = 1; i < m.size(); ++i) rec.captures.push_back(m[i].str());
                }
                handler = it->handler;
                return true;
            }
            return false;
        };
        // GET routes are tried only when no HEAD or "*" route matches, so a "*" catch-all takes
        // HEAD requests first.
        if (!find(rec.method) && rec.method == "HEAD") find("GET");
        // Recorded before the handler runs and before any delay, so a test can see a request that
        // is still waiting for its answer.
        requests_.push_back(rec);
    }
    changed_.notify_all();

    Reply reply = handler ? handler(rec) : Reply::text(404, kNoRouteBody + rec.method + " " + rec.target + "\n");
    send(req, res, std::move(reply));
}

void FakeService::send(const httplib::Request& req, httplib::Response& res, Reply reply) {
    // The delay comes before everything else, so a drop can be delayed too.
    if (!pause(reply.delay)) {
        res.status = 503;
        return;
    }
    if (reply.drop == Reply::Drop::no_reply || reply.drop == Reply::Drop::reset) {
        drop_connection(req, reply.drop == Reply::Drop::reset);
        res.status = 500;  // written to a closed connection
        return;
    }
    res.status = reply.status;
    const bool streamed = reply.chunked || !reply.chunks.empty();
    const bool cut = reply.drop == Reply::Drop::mid_body;
    std::string content_type;
    // A plain reply keeps its Content-Type in the header list, since its body is assigned directly
    // with no type beside it.
    if (streamed || cut) content_type = take_content_type(reply.headers);
    for (auto& [name, value] : reply.headers) res.headers.emplace(name, value);

    if (streamed) {
        // The provider runs after send has returned, so it shares ownership of the chunks and of
        // its position in them.
        auto chunks = std::make_shared<std::vector<Chunk>>(std::move(reply.chunks));
        auto next = std::make_shared<size_t>(0);
        res.set_chunked_content_provider(content_type, [this, chunks, next, cut](size_t, httplib::DataSink& sink) {
            if (*next == chunks->size()) {
                // Returning false ends the connection without the final chunk that sink.done()
                // would write, which the client sees as a truncated body.
                if (cut) return false;
                sink.done();
                return true;
            }
            const Chunk& c = (*chunks)[(*next)++];
            if (!pause(c.delay)) return false;
            // An empty chunk would end the body early: it only delays.
            if (!c.data.empty() && !sink.write(c.data.data(), c.data.size())) return false;
            return true;
        });
    } else if (cut) {
        auto body = std::make_shared<std::string>(std::move(reply.body));
        // Announces the full length but sends half: of 10 bytes, 5 go out before false ends the
        // connection. A body of one byte sends none of it.
        res.set_content_provider(body->size(), content_type, [body](size_t offset, size_t, httplib::DataSink& sink) {
            size_t half = body->size() / 2;
            if (offset < half) sink.write(body->data() + offset, half - offset);
            return false;
        });
    } else {
        res.body = std::move(reply.body);
    }
}

}  // namespace vlx::test
