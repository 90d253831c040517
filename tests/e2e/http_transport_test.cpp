// The HTTP client over HTTPS and through a real proxy. Each request runs in a process of its own
// (the probe driver), since the trust store is built once per process from its environment.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/fake_service.h"
#include "support/installed.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/test_ca.h"

// Runs an HTTP probe program as a child process against servers on loopback and checks its exit
// status, its output and which requests arrived. A test registers the replies first, passes a URL
// and the variables under test to probe(), then compares what the client reported with what the
// servers recorded. The trust tests vary the certificate variables, the proxy test puts a spawned
// tinyproxy in between, and the last test resets a raw socket during an upload. The proxy has to
// accept connections before its URL is handed out, so its constructor waits for that.
extern char** environ;

namespace {

using vlx::test::FakeService;
using vlx::test::Reply;
using vlx::test::Tls;

// emplace adds PATH only when the map has none, so a test that passes its own PATH keeps it.
vlx::test::RunResult probe(std::vector<std::string> args, std::map<std::string, std::string> env) {
    env.emplace("PATH", "/usr/bin:/bin");
    vlx::test::RunOptions options;
    options.program = VLX_HTTP_PROBE_PATH;
    options.args = std::move(args);
    options.env = std::move(env);
    return vlx::test::run(options);
}

TEST(HttpsTrust, AcceptedThroughSslCertFileAndSslCertDir) {
    FakeService svc(Tls::trusted);
    svc.on("GET", "/v1/ping", Reply::json(200, R"({"ok":true})"));
    const auto& ca = vlx::test::TestCa::get();

    auto by_file = probe({svc.base_url() + "/v1/ping"}, {{"SSL_CERT_FILE", ca.ca_file()}});
    EXPECT_EQ(by_file.exit_code, 0) << by_file.describe();
    EXPECT_EQ(by_file.out, R"({"ok":true})");

    // SSL_CERT_DIR is a colon-separated list. The missing first directory must be passed over
    // rather than end the search, since only the second one holds the authority.
    auto by_dir = probe({svc.localhost_url() + "/v1/ping"}, {{"SSL_CERT_DIR", "/nonexistent:" + ca.ca_dir()}});
    EXPECT_EQ(by_dir.exit_code, 0) << by_dir.describe();
    EXPECT_EQ(by_dir.out, R"({"ok":true})");
    // One request for each of the two runs, so neither was repeated.
    EXPECT_EQ(svc.request_count(), 2u);
}

TEST(HttpsTrust, RedirectFromHttpsToPlainHttpIsNotFollowed) {
    const auto& ca = vlx::test::TestCa::get();
    FakeService plain;
    plain.on("GET", "/landing", Reply::text(200, "downgraded"));
    FakeService secure(Tls::trusted);
    // An absolute http Location given over https: the client has to stop here and report the 302
    // itself as the error.
    secure.on("GET", "/down", Reply::empty(302).header("Location", plain.base_url() + "/landing"));
    secure.on("GET", "/up", Reply::empty(302).header("Location", "/end"));
    secure.on("GET", "/end", Reply::text(200, "secure"));

    auto down = probe({secure.base_url() + "/down"}, {{"SSL_CERT_FILE", ca.ca_file()}});
    EXPECT_NE(down.exit_code, 0) << down.describe();
    EXPECT_NE(down.err.find("302"), std::string::npos) << down.describe();
    // The exit status alone would not show whether the plain server had been contacted. Its count
    // of zero does.
    EXPECT_EQ(plain.request_count(), 0u);

    // The counterpart: a relative Location keeps the https scheme and is followed. Without it, a
    // client that follows no redirects at all would pass this test.
    auto same = probe({secure.base_url() + "/up"}, {{"SSL_CERT_FILE", ca.ca_file()}});
    EXPECT_EQ(same.exit_code, 0) << same.describe();
    EXPECT_EQ(same.out, "secure");
}

TEST(HttpsTrust, RefusedWithoutTheAuthorityOrForAnotherName) {
    const auto& ca = vlx::test::TestCa::get();
    FakeService trusted(Tls::trusted);
    FakeService wrong_name(Tls::wrong_name);
    FakeService untrusted(Tls::untrusted);
    struct Case {
        const char* name;
        std::string url;
        std::map<std::string, std::string> env;
    };
    // The first two cases use the server that is accepted in the other tests and change only the
    // environment, so the refusal must come from the client's trust store. The last two give the
    // right authority file and change the server's certificate instead.
    const Case cases[] = {
        {"no authority given", trusted.base_url() + "/", {}},
        {"authority file missing", trusted.base_url() + "/", {{"SSL_CERT_FILE", "/nonexistent.pem"}}},
        {"name does not match", wrong_name.base_url() + "/", {{"SSL_CERT_FILE", ca.ca_file()}}},
        {"signed by another authority", untrusted.base_url() + "/", {{"SSL_CERT_FILE", ca.ca_file()}}},
    };
    for (const Case& c : cases) {
        auto r = probe({"-v", c.url}, c.env);
        EXPECT_EQ(r.exit_code, 5) << c.name << "\n" << r.describe();
        EXPECT_EQ(r.out, "") << c.name;
        // Only the start of the message is compared. The text after the second line, with the
        // deeper causes, is left open.
        EXPECT_TRUE(
            r.err.starts_with("error: Request failed\n  caused by: error sending request for url (" + c.url + ")\n"))
            << c.name << "\n"
            << r.err;
    }
    // Refused during the handshake: no request reached any of them.
    EXPECT_EQ(trusted.request_count() + wrong_name.request_count() + untrusted.request_count(), 0u);
}

// A free port on 127.0.0.1 for a server started by the test.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays zero, which asks the kernel to pick a free port. getsockname then reads back
    // the number it picked.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port is stored in network byte order: the bytes 0x1F 0x90 come back as 8080.
    return ntohs(addr.sin_port);
}

// Used as the readiness check: connect fails until something listens on the port. The connection
// is closed at once, with nothing sent.
bool accepts_connections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// tinyproxy on a loopback port, in the foreground of a child process, stopped by the destructor.
class Tinyproxy {
public:
    // posix_spawn does not search PATH, so this has to be a full path.
    static constexpr const char* kBinary = "/usr/bin/tinyproxy";

    // Writes the configuration, spawns the proxy and returns once it accepts connections, or gives
    // up after the wait below. Nothing is thrown on failure, so callers must ask running() before
    // they use the proxy.
    explicit Tinyproxy(const std::filesystem::path& dir) : log_(dir / "tinyproxy.log") {
        port_ = free_port();
        auto conf = dir / "tinyproxy.conf";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the proxy is started to read it.
        std::ofstream(conf) << "Port " << port_ << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\n"
                            << "MaxClients 8\nLogLevel Connect\nLogFile \"" << log_.string() << "\"\n";
        std::string conf_path = conf.string();
        // With -d tinyproxy stays in the foreground, so pid_ is the server itself and the
        // destructor can stop and reap it. argv points into conf_path, which must live until the
        // spawn call returns.
        const char* argv[] = {kBinary, "-d", "-c", conf_path.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawn returns its error instead of setting errno, and pid_ has no defined value
        // after a failure, so it is put back to -1.
        if (posix_spawn(&pid_, kBinary, &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // At most 500 pauses of 10 ms, about 5 seconds. A failed spawn leaves pid_ at -1 and skips
        // the wait.
        for (int i = 0; i < 500 && pid_ > 0 && !accepts_connections(port_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Tinyproxy() {
        // The check matters: kill with -1 would signal every process this user may signal. Waiting
        // for the child leaves no zombie and ends its use of the log directory before that is
        // removed.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // A valid pid is not enough, because the child may have exited over its configuration. The
    // port is tried as well.
    bool running() const { return pid_ > 0 && accepts_connections(port_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Reads the file afresh on each call, so later calls see newer lines. A log that does not
    // exist yet gives an empty string.
    std::string log() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path log_;
    int port_ = 0;
    pid_t pid_ = -1;
};

TEST(HttpProxy, RequestsGoThroughARealProxy) {
    VLX_SKIP_UNLESS_INSTALLED("tinyproxy");
    vlx::test::TempDir dir;
    // Declared after dir, so it is destroyed first and the proxy is gone before its directory.
    Tinyproxy proxy(dir.path());
    ASSERT_TRUE(proxy.running()) << proxy.log();

    FakeService plain;
    plain.on("GET", "/v1/plain", Reply::text(200, "plain through proxy"));
    auto http = probe({plain.base_url() + "/v1/plain"}, {{"http_proxy", proxy.url()}});
    EXPECT_EQ(http.exit_code, 0) << http.describe() << proxy.log();
    EXPECT_EQ(http.out, "plain through proxy");
    ASSERT_EQ(plain.request_count(), 1u);
    // The Via header added on the way is the evidence that the request did not go direct.
    EXPECT_NE(plain.requests()[0].header("via").find("tinyproxy"), std::string::npos);

    // HTTPS is tunnelled with CONNECT and still verified against the trust store.
    FakeService tls(Tls::trusted);
    tls.on("GET", "/v1/secure", Reply::text(200, "tunnelled"));
    const auto& ca = vlx::test::TestCa::get();
    auto https =
        probe({tls.base_url() + "/v1/secure"}, {{"HTTPS_PROXY", proxy.url()}, {"SSL_CERT_FILE", ca.ca_file()}});
    EXPECT_EQ(https.exit_code, 0) << https.describe() << proxy.log();
    EXPECT_EQ(https.out, "tunnelled");
    // Inside the tunnel the proxy cannot add a header to the request, so here its own log is the
    // evidence.
    EXPECT_NE(proxy.log().find("CONNECT 127.0.0.1:" + std::to_string(tls.port())), std::string::npos) << proxy.log();

    // With REQUEST_METHOD set the proxy variables are ignored: the request goes direct.
    std::string before = proxy.log();
    // REQUEST_METHOD is a variable that a CGI server sets for its scripts. There HTTP_PROXY can
    // stem from a request header named Proxy, so it is no setting to rely on.
    auto direct = probe({plain.base_url() + "/v1/plain"}, {{"HTTP_PROXY", proxy.url()}, {"REQUEST_METHOD", "GET"}});
    EXPECT_EQ(direct.exit_code, 0) << direct.describe();
    ASSERT_EQ(plain.request_count(), 2u);
    EXPECT_FALSE(plain.requests()[1].has_header("via"));
}

TEST(HttpTransport, UploadToAClosedConnectionIsARequestErrorNotASignal) {
    // The probe keeps SIGPIPE at its default: writing to a connection that the server reset in
    // the middle of the upload must not kill it.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // Reads the chosen port back into addr before the thread starts. The URL below is built from
    // it.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::thread server([listener] {
        int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) return;
        // Takes at most 4 KiB of the upload and leaves the rest unread.
        char buffer[4096];
        ssize_t got = ::read(conn, buffer, sizeof buffer);
        (void)got;
        // Lingering switched on with a time of zero makes close send a reset instead of an orderly
        // end, which is what the client's next writes run into.
        linger l{1, 0};
        ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(conn);
    });
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/upload";
    // 64 MiB is 67,108,864 bytes, far more than the server reads, so the probe is still sending
    // when the reset arrives.
    auto r = probe({"--data-size", std::to_string(64 * 1024 * 1024), url}, {});
    // The thread uses the listener, so it is joined before the socket is closed.
    server.join();
    ::close(listener);
    // A probe killed by SIGPIPE would show up as a signal. Status 5 is the one the refused TLS
    // connections end with too.
    EXPECT_EQ(r.signal, 0) << r.describe();
    EXPECT_EQ(r.exit_code, 5) << r.describe();
}

}  // namespace
