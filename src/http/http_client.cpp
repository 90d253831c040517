// The HTTP client: the transfers under way driven together on one libcurl multi handle, each
// set up for its request and taken on through its redirects (its callbacks are http/transfer.cpp).
#include "http/http_client.h"

#include <algorithm>
#include <deque>
#include <map>
#include <new>

#include "build_config.h"
#include "http/curl_library.h"
#include "http/transfer.h"
#include "output.h"

namespace vlx::http {

namespace {

constexpr int kMaxRedirects = 10;
constexpr std::string_view kVersion = VLX_VERSION;

// libcurl loaded and initialised, once; every later call answers as the first did.
Status global_init() {
    // Comes first because the pointers behind `curl()` are null until the library has been bound;
    // on failure the static below is not initialised.
    VLX_TRY(load_curl());
    static const CURLcode code = curl().global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        return CliError::io(
            std::string(kClientFailure),
            make_headline_cause(std::string("libcurl could not be initialised: ") + curl().easy_strerror(code)));
    }
    return {};
}

// Drops every header whose name matches one of `names`, repeats included; the rest keep their
// order.
void remove_headers(Headers& headers, std::initializer_list<std::string_view> names) {
    std::erase_if(headers, [&](const Header& h) {
        return std::any_of(names.begin(), names.end(),
                           [&](std::string_view n) { return header_name_equals(h.name, n); });
    });
}

}  // namespace

// A transfer stays in `active` until `complete` moves its result to `finished` or `cancel` drops
// it, so an id is in at most one of the two. `start` adds it; each `drive` then lets `collect`
// pass ended hops to `finish_hop` and `end_overdue` stop what ran out of time. libcurl holds raw
// pointers to the Transfer, which therefore keeps one address behind its unique_ptr.
struct HttpClient::Impl {
    CURLM* multi = nullptr;
    ProxySettings proxies;
    std::optional<std::chrono::milliseconds> timeout;
    // Easy handles no transfer holds, already reset; `start` takes one from here before it creates
    // another.
    std::vector<CURL*> idle;
    std::map<TransferId, std::unique_ptr<Transfer>> active;
    std::deque<std::pair<TransferId, Result<Response>>> finished;
    // Counts up and is not reused, so an id already taken or cancelled cannot name a later
    // transfer.
    TransferId next_id = 1;

    // The order matters: `release` detaches each handle in use and puts it in `idle`, so the
    // second loop cleans those up too, and the multi handle goes last with nothing attached.
    ~Impl() {
        for (auto& [id, t] : active) release(*t);
        for (CURL* easy : idle) curl().easy_cleanup(easy);
        if (multi != nullptr) curl().multi_cleanup(multi);
    }

    TransferId start(Request request, std::optional<ResponseSink> sink);
    void drive(std::span<WaitFd> fds, std::chrono::milliseconds timeout);
    void collect();
    // Ends the transfers past their whole-exchange limit or stalled below their low-speed limit.
    void end_overdue();
    std::chrono::milliseconds until_next_deadline(std::chrono::milliseconds wait_for) const;
    void finish_hop(Transfer& t, CURLcode code);
    void complete(Transfer& t, Result<Response> result);
    Status configure(Transfer& t);
    void release(Transfer& t);
    bool is_finished(TransferId id) const;
    Result<Response> take(TransferId id);
};

// Sets the easy handle up for one hop: `start` calls it for the first request, `finish_hop` for
// each redirect after changing the request. The handle must be outside the multi handle here, and
// the caller adds it once this succeeds. On an error the caller completes the transfer.
Status HttpClient::Impl::configure(Transfer& t) {
    VLX_TRY(check_request(t.request));
    CURL* easy = t.easy;
    curl().easy_reset(easy);
    // Freed after the reset, because libcurl keeps a pointer to the list and not a copy.
    if (t.header_list != nullptr) {
        curl().slist_free_all(t.header_list);
        t.header_list = nullptr;
    }
    // libcurl need not write here when a hop succeeds, so an earlier message would otherwise
    // remain.
    t.errbuf[0] = '\0';
    t.head_bytes = 0;
    t.connected = false;

    CurlUrl url;
    url.parse(t.request.url);
    Origin origin = url.origin();
    // Looked up for each hop, since a redirect can lead to a scheme or host with a different proxy
    // or none.
    std::optional<std::string> proxy = proxies.proxy_for(origin.scheme, origin.host);

    curl().easy_setopt(easy, CURLOPT_URL, t.request.url.c_str());
    // `collect` gets from an ended handle back to its Transfer through this pointer.
    curl().easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errbuf);
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // This is a minimum: TLS 1.2 or later.
    curl().easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl().easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx);
    curl().easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &t);
    // The trust store is ours alone: no bundle file or directory of curl's own is loaded.
    curl().easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl().easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl().easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr);
    curl().easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
    curl().easy_setopt(easy, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    curl().easy_setopt(easy, CURLOPT_NOPROXY, "");
    // Keeps a proxy's answer to CONNECT away from on_header, which would otherwise see it ahead of
    // the server's own head.
    curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // `finish_hop` follows redirects itself, so that it can drop credentials, change the method,
    // rewind the body and count the hops.
    curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_write);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_connected);
    curl().easy_setopt(easy, CURLOPT_PREREQDATA, &t);

    // Method and body.
    const std::string& method = t.request.method;
    bool has_body = !std::holds_alternative<std::monostate>(t.request.body);
    // HEAD is tested first: a body set on the request is not sent, and NOBODY keeps libcurl from
    // waiting for the body that the answer's headers may announce.
    if (method == "HEAD") {
        curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
        has_body = false;
    } else if (!has_body && (method == "GET" || method == "DELETE" || method == "OPTIONS" || method == "TRACE" ||
                             method == "CONNECT")) {
        curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        // HTTPGET selects an exchange without a request body; this changes only the method word,
        // for example to DELETE.
        if (method != "GET") curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        // POST mechanics for every method that sends a body; methods such as POST and PATCH
        // without a body send an empty one with content-length 0.
        curl().easy_setopt(easy, CURLOPT_POST, 1L);
        if (method != "POST") curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (auto* bytes = std::get_if<std::string>(&t.request.body)) {
            // The explicit size lets bytes that contain a NUL go out whole. POSTFIELDS does not
            // copy them, so the string in `t.request.body` must stay unchanged until the hop has
            // ended.
            curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes->size()));
            curl().easy_setopt(easy, CURLOPT_POSTFIELDS, bytes->data());
        } else if (auto* stream = std::get_if<BodyStream>(&t.request.body)) {
            curl().easy_setopt(easy, CURLOPT_READFUNCTION, on_read);
            curl().easy_setopt(easy, CURLOPT_READDATA, &t);
            curl().easy_setopt(easy, CURLOPT_SEEKFUNCTION, on_seek);
            curl().easy_setopt(easy, CURLOPT_SEEKDATA, &t);
            // A size of -1 means unknown: the body then ends where on_read says it does.
            curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                               stream->size ? static_cast<curl_off_t>(*stream->size) : static_cast<curl_off_t>(-1));
            // Every hop sends the stream from its beginning; `finish_hop` rewinds it before a
            // redirect comes back here.
            t.body_sent = 0;
            t.body_done = false;
        } else {
            curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl().easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        }
    }

    // Headers: the request's own in order, then the defaults it does not set. curl's own
    // additions that the program does not want are switched off with "Name:".
    const Headers& headers = t.request.headers;
    // A line libcurl has no memory for leaves the list as it was: the request is not sent short of it.
    bool all_headers = true;
    auto append = [&](const std::string& line) {
        curl_slist* longer = curl().slist_append(t.header_list, line.c_str());
        if (longer != nullptr) t.header_list = longer;
        all_headers = all_headers && longer != nullptr;
    };
    // libcurl takes "Name:" as an order to leave a header out and "Name;" as a header with an
    // empty value. So x-note with the value a becomes "x-note: a", and with an empty value
    // "x-note;".
    for (const Header& h : headers) append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    if (!find_header(headers, "accept")) append("accept: */*");
    if (!find_header(headers, "user-agent")) append("user-agent: vlx/" + std::string(kVersion));
    if (!find_header(headers, "vellix-cli-version")) append("vellix-cli-version: " + std::string(kVersion));
    // libcurl may otherwise add "Expect: 100-continue" to a large body and hold it back for the
    // server's go-ahead.
    if (!find_header(headers, "expect")) append("Expect:");
    // Otherwise libcurl would label a POST body application/x-www-form-urlencoded.
    if (has_body && !find_header(headers, "content-type")) append("Content-Type:");
    if (!all_headers) {
        return CliError::request("error sending request for url (" + display_url(t.request.url) + ")",
                                 make_headline_cause("libcurl is out of memory"));
    }
    curl().easy_setopt(easy, CURLOPT_HTTPHEADER, t.header_list);

    // Limits: curl keeps the connect time-out. The whole-exchange limit and the low-speed watch
    // are kept by `drive`: the first starts when the body has been sent and ends when the answer
    // turns out to be streamed; the second runs from the start of each hop (a long wait's from
    // its head) and sees every byte, whatever the answer's kind and however its connection came.
    curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.limits.connect.count()));
    // Clears the previous hop's window, so that its quiet time is not charged to this one.
    t.window_start.reset();
    if (t.limits.low_speed && !t.limits.low_speed->from_head) start_stall_window(t);
    return {};
}

// The transfer is put in `active` before the steps that report errors, so their failures pass
// through `complete` and reach the caller as the result of the returned id. Nothing is sent here;
// that begins with the next `drive`.
HttpClient::TransferId HttpClient::Impl::start(Request request, std::optional<ResponseSink> sink) {
    TransferId id = next_id++;
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->request = std::move(request);
    t->sink = std::move(sink);
    // Until its head arrives every answer is held to the limits of one read whole.
    t->limits = request_limits(t->request.waits_for_work ? RequestKind::LongWait : RequestKind::Whole);
    std::optional<std::chrono::milliseconds> whole = t->limits.whole_exchange;
    // The shorter limit wins: if the policy gave 300 s, a client limit of 30 s would make it 30 s
    // and one of 600 s would change nothing. With neither there is no limit.
    if (timeout && (!whole || *timeout < *whole)) whole = timeout;
    t->whole_exchange = whole;
    t->client_limit = timeout;
    if (!std::holds_alternative<BodyStream>(t->request.body)) start_answer_clock(*t);
    if (!idle.empty()) {
        t->easy = idle.back();
        idle.pop_back();
    } else {
        t->easy = curl().easy_init();
    }
    // The unique_ptr is moved into the map next, but the Transfer itself stays put, so this
    // reference is good until `complete` erases it.
    Transfer& ref = *t;
    active.emplace(id, std::move(t));
    if (ref.easy == nullptr) {
        complete(ref, CliError::request("error sending request", make_cause("failed to create a transfer")));
        return id;
    }
    if (Status status = configure(ref); !status) {
        complete(ref, std::move(status).error());
        return id;
    }
    if (curl().multi_add_handle(multi, ref.easy) != CURLM_OK) {
        complete(ref, CliError::request("error sending request", make_cause("failed to start a transfer")));
        return id;
    }
    ref.in_multi = true;
    return id;
}

// Takes back what the transfer holds of libcurl. The handle leaves the multi handle before it is
// reset, and is reset before the header list it points to is freed. A transfer without a handle is
// accepted, and a second call does nothing.
void HttpClient::Impl::release(Transfer& t) {
    if (t.easy != nullptr) {
        if (t.in_multi) curl().multi_remove_handle(multi, t.easy);
        t.in_multi = false;
        curl().easy_reset(t.easy);
        idle.push_back(t.easy);
        t.easy = nullptr;
    }
    if (t.header_list != nullptr) {
        curl().slist_free_all(t.header_list);
        t.header_list = nullptr;
    }
}

// Ends a transfer. The erase destroys `t`, so callers must not touch it afterwards, and the id is
// copied first. `result` is taken by value so that a response moved out of `t` outlives it.
void HttpClient::Impl::complete(Transfer& t, Result<Response> result) {
    TransferId id = t.id;
    release(t);
    finished.emplace_back(id, std::move(result));
    active.erase(id);
}

// Turns the end of one hop into a result, an error or the next hop. What was recorded in `t` is
// looked at before `code`: a transfer ended on purpose at its head succeeds whatever libcurl
// reports, and a recorded error is returned in place of libcurl's.
void HttpClient::Impl::finish_hop(Transfer& t, CURLcode code) {
    if (t.out_of_memory) throw std::bad_alloc();
    // Needed before a redirect too: `configure` resets the handle, and libcurl refuses to add one
    // that is still attached.
    curl().multi_remove_handle(multi, t.easy);
    t.in_multi = false;
    if (t.ended_at_head) {
        complete(t, std::move(t.response));
        return;
    }
    if (t.error) {
        complete(t, std::move(*t.error));
        return;
    }
    if (code != CURLE_OK) {
        complete(t, transport_error(t, code));
        return;
    }
    if (!t.follow) {
        // libcurl can report success without a head having been delivered, and then there is no
        // response to hand out.
        if (!t.head_delivered) {
            complete(t, CliError::request("error sending request for url (" + display_url(t.request.url) + ")",
                                          make_cause("the server sent no complete response head")));
            return;
        }
        complete(t, std::move(t.response));
        return;
    }
    // Counts the redirects already followed: at 9 one more is allowed, at 10 the eleventh fails.
    if (t.redirects >= kMaxRedirects) {
        complete(t, CliError::request("error following redirect for url (" + display_url(t.request.url) + ")",
                                      make_headline_cause("there were too many redirects (more than " +
                                                          std::to_string(kMaxRedirects) + ")")));
        return;
    }

    // Follow the redirect.
    CurlUrl from;
    from.parse(t.request.url);
    CurlUrl to;
    to.parse(t.redirect_url);
    Origin a = from.origin();
    Origin b = to.origin();
    // Credentials meant for one host and port do not go to another; a new path on the same origin
    // keeps them. They are removed from the stored request, so a later hop back does not regain
    // them.
    if (a.host != b.host || a.port != b.port) {
        remove_headers(t.request.headers,
                       {"authorization", "cookie", "cookie2", "proxy-authorization", "www-authenticate"});
    }
    std::uint16_t status = t.response.status;
    // A POST answered with 303 goes on as a GET without a body, so the headers that describe the
    // body go as well; HEAD stays HEAD. Other statuses, such as 307, keep method and body.
    if (status == 301 || status == 302 || status == 303) {
        if (t.request.method != "GET" && t.request.method != "HEAD") t.request.method = "GET";
        t.request.body = std::monostate{};
        remove_headers(t.request.headers, {"content-type", "content-length", "content-encoding", "transfer-encoding"});
    } else if (auto* stream = std::get_if<BodyStream>(&t.request.body)) {
        // The finished hop may have read some or all of the stream, and the next has to send it
        // from the start.
        if (Status rewound = stream->rewind(); !rewound) {
            complete(t, std::move(rewound).error());
            return;
        }
    }
    // Everything recorded about the old answer is cleared for the new one. `deadline` is left
    // alone, because the whole-exchange limit spans the redirects.
    t.redirects += 1;
    t.request.url = t.redirect_url;
    t.response = Response{};
    t.head_delivered = false;
    t.follow = false;
    t.action = BodyAction::Buffer;
    t.body_received = 0;
    if (t.deadline && Clock::now() >= *t.deadline) {
        complete(t, CliError::request("error following redirect for url (" + display_url(t.request.url) + ")",
                                      make_headline_cause(timed_out_text(t))));
        return;
    }
    if (Status status_ok = configure(t); !status_ok) {
        complete(t, std::move(status_ok).error());
        return;
    }
    if (curl().multi_add_handle(multi, t.easy) != CURLM_OK) {
        complete(t, CliError::request("error sending request", make_cause("failed to start a transfer")));
        return;
    }
    t.in_multi = true;
}

// Lets libcurl do what it can without waiting, then handles the hops it reports as ended. A
// redirect re-adds its handle inside this loop.
void HttpClient::Impl::collect() {
    int running = 0;
    curl().multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl().multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        // The result is passed as a value because `msg` is no longer valid once `finish_hop` has
        // removed the handle.
        if (t != nullptr) finish_hop(*t, msg->data.result);
    }
}

void HttpClient::Impl::end_overdue() {
    const auto now = Clock::now();
    // The whole-exchange limit and the low-speed window may end together: the limit names it.
    const auto together = std::chrono::milliseconds(20);
    // Gathered first and ended afterwards, since `complete` erases from the map being walked.
    // Erasing one entry leaves the pointers to the others good.
    std::vector<std::pair<Transfer*, bool>> overdue;  // and whether it stalled
    for (auto& [id, t] : active) {
        if (!t->in_multi) continue;
        // If the stall fell due at 1000 ms, the deadline is at 1010 ms and now is 1001 ms, then
        // 1021 is past 1010 and the error names the deadline.
        const bool past_deadline = t->deadline && now + together >= *t->deadline;
        if (t->deadline && now >= *t->deadline) {
            overdue.emplace_back(t.get(), false);
        } else if (auto due = stall_due(*t); due && now >= *due) {
            overdue.emplace_back(t.get(), !past_deadline);
        }
    }
    for (auto [t, stalled] : overdue) complete(*t, stalled ? stall_error(*t) : deadline_error(*t));
}

std::chrono::milliseconds HttpClient::Impl::until_next_deadline(std::chrono::milliseconds wait_for) const {
    const auto now = Clock::now();
    auto until = [&](Clock::time_point when) {
        // The cast drops the fraction, so 1 ms is added to wake after the moment and not just
        // before it: 2.7 ms left gives 3 ms. A moment already past gives 0.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - now) + std::chrono::milliseconds(1);
        wait_for = std::min(wait_for, std::max(left, std::chrono::milliseconds(0)));
    };
    for (const auto& [id, t] : active) {
        if (!t->in_multi) continue;
        if (t->deadline) until(*t->deadline);
        if (auto due = stall_due(*t)) until(*due);
    }
    return wait_for;
}

// One round: handle what is ready, wait at most once, handle again. `collect` runs before
// `end_overdue`, so an answer that is already complete is not reported as late. The flags are
// cleared first because the early return skips the poll.
void HttpClient::Impl::drive(std::span<WaitFd> fds, std::chrono::milliseconds wait_for) {
    for (WaitFd& fd : fds) fd.readable = false;
    collect();
    end_overdue();
    if (!finished.empty()) return;
    wait_for = until_next_deadline(wait_for);
    std::vector<curl_waitfd> extra(fds.size());
    for (size_t i = 0; i < fds.size(); ++i) extra[i] = curl_waitfd{fds[i].fd, CURL_WAIT_POLLIN, 0};
    int ready = 0;
    // multi_poll takes an int, so the wait is held between 0 and 24 hours, which is 86400000 ms
    // and fits. libcurl's own timers or a wake-up can end it sooner.
    curl().multi_poll(multi, extra.data(), static_cast<unsigned>(extra.size()),
                      static_cast<int>(std::clamp<long long>(wait_for.count(), 0, 24LL * 3600 * 1000)), &ready);
    for (size_t i = 0; i < fds.size(); ++i) fds[i].readable = (extra[i].revents & CURL_WAIT_POLLIN) != 0;
    collect();
    end_overdue();
}

bool HttpClient::Impl::is_finished(TransferId id) const {
    return std::any_of(finished.begin(), finished.end(), [&](const auto& entry) { return entry.first == id; });
}

// Removes the result as it hands it out, so a second call with the same id gets the error at the
// end, as does a cancelled id.
Result<Response> HttpClient::Impl::take(TransferId id) {
    for (auto it = finished.begin(); it != finished.end(); ++it) {
        if (it->first == id) {
            Result<Response> result = std::move(it->second);
            finished.erase(it);
            return result;
        }
    }
    return CliError::request("error sending request", make_cause("the transfer is unknown"));
}

// ---------------------------------------------------------------------------
// HttpClient

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

// The one-second wait is only the longest single round; the loop goes on until this id has a
// result, which `complete` provides for failures too.
Result<Response> HttpClient::send(Request request) {
    TransferId id = impl_->start(std::move(request), std::nullopt);
    while (!impl_->is_finished(id)) impl_->drive({}, std::chrono::milliseconds(1000));
    return impl_->take(id);
}

Result<Response> HttpClient::send(Request request, ResponseSink sink) {
    TransferId id = impl_->start(std::move(request), std::move(sink));
    while (!impl_->is_finished(id)) impl_->drive({}, std::chrono::milliseconds(1000));
    return impl_->take(id);
}

std::vector<Result<Response>> HttpClient::send_all(std::vector<Request> requests) {
    std::vector<TransferId> ids;
    ids.reserve(requests.size());
    // All are started before the first `drive`, so they run side by side. One that fails fills its
    // own place in the results and does not stop the others.
    for (Request& request : requests) ids.push_back(impl_->start(std::move(request), std::nullopt));
    auto all_done = [&] {
        return std::all_of(ids.begin(), ids.end(), [&](TransferId id) { return impl_->is_finished(id); });
    };
    while (!all_done()) impl_->drive({}, std::chrono::milliseconds(1000));
    std::vector<Result<Response>> results;
    results.reserve(ids.size());
    for (TransferId id : ids) results.push_back(impl_->take(id));
    return results;
}

HttpClient::TransferId HttpClient::start(Request request, std::optional<ResponseSink> sink) {
    return impl_->start(std::move(request), std::move(sink));
}

void HttpClient::wait(std::span<WaitFd> fds, std::chrono::milliseconds timeout) { impl_->drive(fds, timeout); }

// libcurl allows this call from another thread; if no poll is running, the next one returns at
// once.
void HttpClient::wake() { curl().multi_wakeup(impl_->multi); }

std::optional<std::pair<HttpClient::TransferId, Result<Response>>> HttpClient::take_finished() {
    if (impl_->finished.empty()) return std::nullopt;
    auto entry = std::move(impl_->finished.front());
    impl_->finished.pop_front();
    return entry;
}

// The look into `active` ends the loop for an id that is not known, and `take` then returns its
// error.
Result<Response> HttpClient::finish(TransferId id) {
    while (!impl_->is_finished(id) && impl_->active.count(id) != 0) impl_->drive({}, std::chrono::milliseconds(1000));
    return impl_->take(id);
}

// A running transfer gives its handle back for reuse; one already finished only has its result
// dropped. An unknown id changes nothing.
void HttpClient::cancel(TransferId id) {
    if (auto it = impl_->active.find(id); it != impl_->active.end()) {
        impl_->release(*it->second);
        impl_->active.erase(it);
    }
    std::erase_if(impl_->finished, [&](const auto& entry) { return entry.first == id; });
}

std::size_t HttpClient::pending() const { return impl_->active.size() + impl_->finished.size(); }

std::optional<std::chrono::milliseconds> HttpClient::timeout() const { return impl_->timeout; }

Result<HttpClient> build_http_client(std::optional<std::chrono::milliseconds> timeout, const EnvLookup& env) {
    // Must come before multi_init, which needs both the bound functions and an initialised
    // libcurl.
    VLX_TRY(global_init());
    auto impl = std::make_unique<HttpClient::Impl>();
    impl->multi = curl().multi_init();
    if (impl->multi == nullptr) {
        return CliError::io(std::string(kClientFailure),
                            make_headline_cause("libcurl could not set up its transfers: out of memory"));
    }
    impl->proxies = ProxySettings::from_env(env);
    impl->timeout = timeout;
    return HttpClient(std::move(impl));
}

}  // namespace vlx::http
