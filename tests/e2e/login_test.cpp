// vlx login against the fake service: the two-step login (start, poll while pending, confirmed,
// expired, failed), the browser login with a fake xdg-open first on PATH, the workspace picker on
// a pseudo-terminal, and the operating system's credential store for real.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "output.h"
#include "signin_fixture.h"
#include "support/installed.h"
#include "support/process.h"
#include "support/sleep_log.h"
#include "support/temp_home.h"
#include "support/tree_state.h"

namespace vlx::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kInitPath = "/api/v3/workersCliLoginInit";
constexpr const char* kRedeemPath = "/api/v3/workersCliLoginRedeem";
constexpr const char* kBrowserUrl = "https://app.example/cli-login?s=sess-1";

const std::string kPending = R"({"status":"pending"})";
const std::string kExpired = R"({"status":"expired"})";
const std::string kConfirmed =
    std::string(R"({"status":"confirmed","token":")") + kToken + R"(","spaceId":"w1","spaceName":"Acme"})";

const std::string kTwoStepOut = "Open this URL in your browser to log in:\n\n"
                                "  " +
                                std::string(kBrowserUrl) +
                                "\n\n"
                                "Confirm that this verification code matches what you see in the browser:\n\n"
                                "  WXYZ-1234\n\n"
                                "Then run this command to complete login:\n\n"
                                "  vlx login poll\n\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LoginE2E : public SignInE2E {
protected:
    // The service starts sessions with `browser_url` and answers redemptions with `redeem` in
    // turn, the last one for ever after.
    void serve_login(std::vector<std::string> redeem, std::string browser_url = kBrowserUrl) {
        svc.on("POST", kInitPath,
               Reply::json(200, R"({"sessionId":"sess-1","verificationCode":"WXYZ-1234","browserUrl":")" + browser_url +
                                    "\"}"));
        redeemed_ = 0;
        svc.on("POST", kRedeemPath, [this, redeem](const RecordedRequest&) {
            std::size_t n = redeemed_++;
            return Reply::json(200, redeem[std::min(n, redeem.size() - 1)]);
        });
    }

    // A fake xdg-open first on PATH: it appends its argument count and arguments, one per line,
    // to a log and exits with `status`.
    std::map<std::string, std::string> env_with_browser(int status = 0) {
        write_file(home.root() / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"" +
                                                     (home.root() / "xdg-open.log").string() + "\"\nexit " +
                                                     std::to_string(status) + "\n");
        ::chmod((home.root() / "bin/xdg-open").c_str(), 0755);
        auto e = env();
        e["PATH"] = (home.root() / "bin").string() + ":/usr/bin:/bin";
        return e;
    }
    std::string browser_log() const { return home.exists("xdg-open.log") ? home.read("xdg-open.log") : ""; }

    // `vlx login` with standard input and standard error on a terminal.
    RunResult login_at_terminal(std::map<std::string, std::string> e, std::vector<TerminalStep> script = {}) {
        RunOptions o;
        o.args = {"login"};
        o.env = std::move(e);
        o.cwd = home.root().string();
        o.pty_stdin = o.pty_stderr = true;
        o.script = std::move(script);
        auto r = run(o);
        record(r);
        return r;
    }

    // A sign-in the service confirms at once, then the shell `steps` in a keyring session whose
    // daemon is up and unlocked, with the keychain as the token store; $VLX is the program and
    // $TOKEN the token the service hands out. The steps compare tokens themselves, so that no
    // token reaches the output.
    RunResult with_credential_store(const std::string& steps) {
        serve_login({kConfirmed});
        auto e = env();
        e.erase("VELLIX_KEYRING");
        e["VLX"] = VLX_BINARY_PATH;
        e["TOKEN"] = kToken;
        return in_keyring_session(
            "echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 90\n" + steps, e);
    }

    std::atomic<std::size_t> redeemed_{0};
};

TEST_F(LoginE2E, TwoStepLoginThenTheAccountCommands) {
    serve_login({kPending, kConfirmed});

    auto start = vlx({"login", "--no-browser"});
    EXPECT_EQ(start.out, kTwoStepOut) << start.describe();
    EXPECT_EQ(start.err,
              "  hint: For agents: You must show the URL above to the user to click, then run `vlx login poll`. The "
              "poll command will wait for the user to confirm in the browser and exit once login is complete. Do not "
              "ask the user before polling \xe2\x80\x94 they have already requested to log in.\n");
    EXPECT_EQ(start.exit_code, 0);
    auto init = svc.requests_to("POST", kInitPath);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].body, "{}");
    EXPECT_FALSE(init[0].has_header("Authorization"));
    EXPECT_TRUE(contains(home.read("vellix/cache/pending-login.json"), "\"sessionId\": \"sess-1\""));
    EXPECT_FALSE(home.exists("vellix/auth.json"));

    // The pause before the second redemption is cut short: the poll ends on the confirmation.
    auto cut = env();
    cut_sleeps(cut);
    auto poll = vlx({"login", "poll"}, cut);
    EXPECT_EQ(poll.err, "✔ Logged in to workspace Acme\n") << poll.describe();
    EXPECT_EQ(poll.out, "");
    EXPECT_EQ(poll.exit_code, 0);
    auto redeem = svc.requests_to("POST", kRedeemPath);
    ASSERT_EQ(redeem.size(), 2u);  // pending, then confirmed
    EXPECT_EQ(redeem[1].body, R"({"sessionId":"sess-1"})");
    EXPECT_FALSE(home.exists("vellix/cache/pending-login.json"));
    EXPECT_EQ(home.read("vellix/auth.json"), "{\n  \"w1\": \"" + std::string(kToken) + "\"\n}");
    EXPECT_TRUE(
        contains(home.read("vellix/workspaces.json"), "\"w1\": {\n        \"id\": \"w1\",\n        \"name\": \"Acme\""))
        << home.read("vellix/workspaces.json");
    EXPECT_TRUE(contains(home.read("vellix/config.json"), "\"prod\": \"w1\""));
    struct stat st {};
    ASSERT_EQ(::stat((home.vellix_home() / "auth.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto again = vlx({"login", "poll"});
    EXPECT_EQ(again.err, "error: No pending login session found.\n"
                         "  hint: Run 'vlx login' first to start a new login session.\n");
    EXPECT_EQ(again.exit_code, 4);

    svc.on("GET", "/v1/users/me", Reply::json(200, R"({"object":"user","id":"u-1","name":"Ann","type":"person"})"));
    auto whoami = vlx({"whoami"});
    EXPECT_EQ(whoami.out, "u-1\tAnn\tperson\t\t\t\t\t\t\n") << whoami.describe();
    EXPECT_EQ(svc.requests_to("GET", "/v1/users/me").at(0).header("Authorization"), std::string("Bearer ") + kToken);

    auto token = vlx_showing_token({"auth", "token"});
    EXPECT_EQ(token.out, std::string(kToken) + "\n") << token.describe();

    auto logout = vlx({"logout"});
    EXPECT_EQ(logout.err, "✔ Logged out\n") << logout.describe();
    EXPECT_EQ(home.read("vellix/auth.json"), "{}");

    serve_login({kConfirmed});
    ASSERT_EQ(vlx({"login", "--no-browser"}).exit_code, 0);
    ASSERT_EQ(vlx({"login", "poll"}).exit_code, 0);
    auto nuke = vlx({"nuke", "--yes"});
    EXPECT_EQ(nuke.err, "✔ All Vellix CLI data removed\n") << nuke.describe();
    EXPECT_EQ(home.files(), std::vector<std::string>{});
}

// Thirty polls of one login at once, in the four environments, each redeemed for a workspace of
// its own: every workspace a poll reports signed in is in auth.json with its token and in
// workspaces.json under its environment, the two files name the same workspaces, and config.json
// has a default, one of them, for every environment signed in to. The first answers wait until
// eight redemptions are in, so that many polls save their sign-in at the same moment.
TEST_F(LoginE2E, ConcurrentPollsLoseNoSignInAndTheFilesAgree) {
    serve_login({kPending});
    struct Gate {
        std::mutex mutex;
        std::condition_variable arrived;
        int count = 0;
    };
    auto gate = std::make_shared<Gate>();
    svc.on("POST", kRedeemPath, [gate](const RecordedRequest&) {
        std::unique_lock lock(gate->mutex);
        std::string n = std::to_string(gate->count++);
        gate->arrived.notify_all();
        gate->arrived.wait_for(lock, 10s, [&] { return gate->count >= 8; });
        return Reply::json(200, R"({"status":"confirmed","token":"tok-)" + n + R"(","spaceId":"w)" + n +
                                    R"(","spaceName":"Acme)" + n + "\"}");
    });
    ASSERT_EQ(vlx({"login", "--no-browser"}).exit_code, 0);

    const std::vector<std::string> environments = {"prod", "dev", "stg", "local"};
    std::vector<RunOptions> polls;
    for (std::size_t i = 0; i < 30; ++i) {
        RunOptions poll;
        poll.args = {"login", "poll", "--env", environments[i % environments.size()]};
        poll.env = env();
        polls.push_back(std::move(poll));
    }
    std::vector<RunResult> results = run_all(polls);
    std::map<std::string, std::set<std::string>> reported;  // environment to workspace IDs
    std::size_t signed_in = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const RunResult& r = results[i];
        record(r);
        const std::string prefix = "✔ Logged in to workspace Acme";
        if (r.exit_code == 0) {
            ASSERT_TRUE(r.err.starts_with(prefix)) << r.describe();
            reported[polls[i].args[3]].insert("w" + r.err.substr(prefix.size(), r.err.find('\n') - prefix.size()));
            ++signed_in;
        } else {
            // Too late for the session: another poll collected it.
            EXPECT_TRUE(contains(r.err, "No pending login session found.")) << r.describe();
        }
    }
    EXPECT_GE(signed_in, 8u);

    auto auth = nlohmann::json::parse(home.read("vellix/auth.json"));
    auto workspaces = nlohmann::json::parse(home.read("vellix/workspaces.json"))["environments"];
    auto defaults = nlohmann::json::parse(home.read("vellix/config.json"))["defaultWorkspaceIds"];
    std::set<std::string> with_token;
    std::set<std::string> listed;
    for (const auto& [id, token] : auth.items()) with_token.insert(id);
    for (const auto& [environment, entries] : workspaces.items()) {
        for (const auto& [id, entry] : entries.items()) listed.insert(id);
    }
    EXPECT_EQ(with_token, listed);
    // The string at a JSON pointer of a file; "" when there is none.
    auto text_at = [](const nlohmann::json& file, const std::string& pointer) {
        auto at = nlohmann::json::json_pointer(pointer);
        return file.contains(at) && file[at].is_string() ? file[at].get<std::string>() : std::string();
    };
    for (const auto& [environment, ids] : reported) {
        SCOPED_TRACE(environment);
        for (const std::string& id : ids) {
            EXPECT_EQ(text_at(auth, "/" + id), "tok-" + id.substr(1)) << id;
            EXPECT_EQ(text_at(workspaces, "/" + environment + "/" + id + "/name"), "Acme" + id.substr(1)) << id;
        }
        EXPECT_TRUE(ids.count(text_at(defaults, "/" + environment))) << defaults.dump();
    }
}

// A login started while a poll waits for the service keeps its session: the poll removes only the
// session it redeemed, and the later one can still be redeemed.
TEST_F(LoginE2E, ALoginStartedWhileAPollWaitsKeepsItsSession) {
    auto sessions = std::make_shared<std::atomic<int>>(0);
    svc.on("POST", kInitPath, [sessions](const RecordedRequest&) {
        const std::string id = "sess-" + std::to_string(++*sessions);
        return Reply::json(
            200, R"({"sessionId":")" + id + R"(","verificationCode":"WXYZ-1234","browserUrl":")" + kBrowserUrl + "\"}");
    });
    // A's redemption answers after B has started.
    svc.on("POST", kRedeemPath, [this](const RecordedRequest& r) {
        const bool first = r.body.find("sess-1") != std::string::npos;
        if (first) write_file(home.root() / "redeem-seen", "");
        return Reply::json(200, R"({"status":"confirmed","token":")" + std::string(kToken) +
                                    R"(","spaceId":"w1","spaceName":"Acme"})")
            .after(first ? 1500ms : 0ms);
    });
    ASSERT_EQ(vlx({"login", "--no-browser"}).exit_code, 0);  // A

    RunOptions poll;
    poll.args = {"login", "poll"};
    poll.env = env();
    RunOptions second;  // B, once A's poll waits for its answer
    second.program = "/bin/sh";
    second.args = {"-c", "while [ ! -e \"$1\" ]; do sleep 0.05; done; exec \"$0\" login --no-browser", VLX_BINARY_PATH,
                   (home.root() / "redeem-seen").string()};
    second.env = env();
    std::vector<RunResult> results = run_all({poll, second});
    for (const RunResult& r : results) {
        record(r);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
    }
    EXPECT_TRUE(contains(home.read("vellix/cache/pending-login.json"), "\"sess-2\""));
    auto b = vlx({"login", "poll"});
    EXPECT_EQ(b.exit_code, 0) << b.describe();
    EXPECT_FALSE(home.exists("vellix/cache/pending-login.json"));
}

TEST_F(LoginE2E, TwoStepStartWithoutATerminalAndThePollCommandPerEnvironment) {
    serve_login({kPending});
    struct Case {
        std::vector<std::string> args;
        std::string poll;
    };
    const Case cases[] = {
        {{"login"}, "vlx login poll"},
        {{"--env", "dev", "login"}, "vlx login poll --env dev"},
        {{"login", "--env", "staging"}, "vlx login poll --env stg"},
        {{"--env", "local", "login", "--no-browser"}, "vlx login poll --env local"},
    };
    // The start stores no token, so a token in the environment is not worth a warning yet.
    auto e = env();
    e["VELLIX_API_TOKEN"] = "other-token";
    for (const auto& c : cases) {
        // Standard input from a file: no terminal, so the two-step flow.
        auto r = run_vlx(c.args, e, std::string("input from a file\n"));
        record(r);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_TRUE(contains(r.out, "Then run this command to complete login:\n\n  " + c.poll + "\n\n"))
            << r.describe();
        EXPECT_TRUE(contains(r.err, "then run `" + c.poll + "`.")) << r.describe();
        EXPECT_FALSE(contains(r.err, "warning:")) << r.describe();
    }
}

TEST_F(LoginE2E, PollEndings) {
    // The service says the session expired: the record goes.
    serve_login({kExpired});
    ASSERT_EQ(vlx({"login", "--no-browser"}).exit_code, 0);
    auto expired = vlx({"login", "poll"});
    EXPECT_EQ(expired.err, "error: Login session expired.\n  hint: Run 'vlx login' to start a new one.\n")
        << expired.describe();
    EXPECT_EQ(expired.exit_code, 4);
    EXPECT_FALSE(home.exists("vellix/cache/pending-login.json"));

    // A record older than ten minutes is expired without asking the service.
    svc.clear_requests();
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    home.write("vellix/cache/pending-login.json",
               R"({"sessionId":"sess-1","issuedAt":)" + std::to_string(now.count() - 601) + "}");
    auto stale = vlx({"login", "poll"});
    EXPECT_EQ(stale.err, "error: Login session expired.\n  hint: Run 'vlx login' to start a new one.\n")
        << stale.describe();
    EXPECT_EQ(svc.request_count(), 0u);
    EXPECT_FALSE(home.exists("vellix/cache/pending-login.json"));

    // A failed redemption keeps the record for another poll.
    svc.on("POST", kRedeemPath, Reply::text(500, "boom"));
    ASSERT_EQ(vlx({"login", "--no-browser"}).exit_code, 0);
    auto failed = vlx({"login", "poll"});
    EXPECT_EQ(failed.err, "error: Login redeem failed: 500 Internal Server Error boom\n"
                          "  hint: Run 'vlx login poll' to try again, or 'vlx login' to start a new session.\n")
        << failed.describe();
    EXPECT_EQ(failed.exit_code, 5);
    EXPECT_TRUE(home.exists("vellix/cache/pending-login.json"));

    // The variables that will override the new login are pointed out.
    serve_login({kConfirmed});
    auto e = env();
    e["VELLIX_API_TOKEN"] = "other-token";
    e["VELLIX_WORKSPACE_ID"] = "w9";
    auto overridden = vlx({"login", "poll"}, e);
    EXPECT_EQ(overridden.err,
              "✔ Logged in to workspace Acme\n"
              "warning: Default workspace set to Acme (w1), but VELLIX_WORKSPACE_ID is set to w9. Commands will use "
              "w9 until the variable is unset.\n"
              "warning: VELLIX_API_TOKEN is set and takes precedence over saved credentials.\n")
        << overridden.describe();
    EXPECT_EQ(overridden.exit_code, 0);

    // A failed start saves and prints nothing.
    home.write("vellix/cache/pending-login.json", "old");
    svc.on("POST", kInitPath, Reply::text(503, "down"));
    auto init = vlx({"login", "--no-browser"});
    EXPECT_EQ(init.out, "");
    EXPECT_EQ(init.err, "error: Login init failed: 503 Service Unavailable down\n") << init.describe();
    EXPECT_EQ(init.exit_code, 5);
    EXPECT_EQ(home.read("vellix/cache/pending-login.json"), "old");
}

// A token that is not visible ASCII is refused where it enters the program: the login answer, the
// saved token and VELLIX_API_TOKEN. Nothing is stored, printed or sent.
TEST_F(LoginE2E, TokensThatAreNotVisibleAsciiAreRefusedWhereTheyEnter) {
    const std::string refused = " holds characters that are not visible ASCII.\n";
    const std::string saved_err = "error: The token in auth.json for workspace w1" + refused +
                                  "  hint: Run `vlx logout`, then `vlx login` to save a new token.\n";
    const std::string env_err = "error: The token in VELLIX_API_TOKEN" + refused +
                                "  hint: Set VELLIX_API_TOKEN to the token alone, without spaces or line breaks.\n";
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::vector<std::string> args;
        std::string env_token;  // VELLIX_API_TOKEN when not empty
        std::string err;
    };
    const Case cases[] = {
        {"login answer",
         [&] {
             serve_login({R"({"status":"confirmed","token":"tok\u001b[2Jen","spaceId":"w1","spaceName":"Acme"})"});
             ASSERT_EQ(vlx({"login", "--no-browser"}).exit_code, 0);
         },
         {"login", "poll"},
         "",
         "error: The token in the login answer" + refused +
             "  hint: Run 'vlx login poll' to try again, or 'vlx login' to start a new session.\n"},
        {"saved token printed",
         [&] { save_file_login("prod", "w1", "Acme", "saved token"); },
         {"auth", "token"},
         "",
         saved_err},
        {"saved token sent",
         [&] { save_file_login("prod", "w1", "Acme", "saved\xc2\x9btoken"); },
         {"whoami"},
         "",
         saved_err},
        {"VELLIX_API_TOKEN printed", [] {}, {"auth", "token"}, "env\x7ftoken", env_err},
        {"VELLIX_API_TOKEN sent", [] {}, {"whoami"}, "env token", env_err},
    };
    svc.on("GET", "/v1/users/me", Reply::json(200, R"({"object":"user","id":"u-1","name":"Ann","type":"person"})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.vellix_home());
        std::filesystem::create_directories(home.vellix_home());
        c.setup();
        svc.clear_requests();
        TreeState before = tree_state(home.vellix_home());
        auto e = env();
        if (!c.env_token.empty()) e["VELLIX_API_TOKEN"] = c.env_token;
        auto r = vlx(c.args, e);
        EXPECT_EQ(r.exit_code, 4) << r.describe();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(tree_state(home.vellix_home()), before);
        EXPECT_EQ(svc.requests_to("GET", "/v1/users/me").size(), 0u);
    }
}

TEST_F(LoginE2E, BrowserLoginOpensThePageAndSavesTheLogin) {
    serve_login({kPending, kConfirmed});
    auto e = env_with_browser();
    cut_sleeps(e);  // the pause between the two redemptions
    auto r = login_at_terminal(e);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(browser_log(), "1\n" + std::string(kBrowserUrl) + "\n");
    std::string screen = strip_ansi_escapes(r.terminal);
    EXPECT_TRUE(contains(screen, "\r\n  Opening browser to log in. Confirm that this verification code matches\r\n"
                                 "  what you see in the browser:\r\n\r\n    WXYZ-1234\r\n\r\n"))
        << screen;
    EXPECT_TRUE(contains(screen, "✔ Authenticated!")) << screen;
    EXPECT_FALSE(contains(screen, "Select a workspace"));  // nothing to pick from
    EXPECT_FALSE(contains(screen, "warning:"));
    EXPECT_EQ(home.read("vellix/auth.json"), "{\n  \"w1\": \"" + std::string(kToken) + "\"\n}");
    EXPECT_TRUE(contains(home.read("vellix/config.json"), "\"prod\": \"w1\""));
}

TEST_F(LoginE2E, BrowserGetsOnlyWebAddressesAsOneArgument) {
    struct Case {
        std::string url;
        int status;   // of xdg-open
        bool opened;  // given to xdg-open
    };
    const Case cases[] = {
        {"https://app.example/a;$(touch${IFS}pwned)&b=`id`", 0, true},  // one argument, no shell
        {"file:///etc/passwd", 0, false},
        {"javascript:alert(1)", 0, false},
        {"https://app.example/x", 3, true},  // xdg-open fails: the address is shown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Signed in to nothing, so no picker comes first.
        std::filesystem::remove_all(home.vellix_home());
        std::filesystem::create_directory(home.vellix_home());
        std::filesystem::remove(home.root() / "xdg-open.log");
        serve_login({kConfirmed}, c.url);
        auto r = login_at_terminal(env_with_browser(c.status));
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(browser_log(), c.opened ? "1\n" + c.url + "\n" : "");
        bool warned = contains(r.terminal, "Could not open browser automatically. Please visit:\r\n  " + c.url);
        EXPECT_EQ(warned, !c.opened || c.status != 0) << r.describe();
        EXPECT_TRUE(contains(r.terminal, "Authenticated!"));
        EXPECT_FALSE(std::filesystem::exists(home.root() / "pwned"));
    }
}

TEST_F(LoginE2E, BrowserLoginExpired) {
    serve_login({kExpired});
    auto r = login_at_terminal(env_with_browser());
    EXPECT_EQ(r.exit_code, 4) << r.describe();
    std::string screen = strip_ansi_escapes(r.terminal);
    EXPECT_TRUE(contains(screen, "error: Login session expired. Please try again.\r\n")) << screen;
    EXPECT_FALSE(contains(screen, "hint:"));
    // The spinner's line is removed before the error is reported.
    const auto spun = r.terminal.rfind("Waiting for confirmation...");
    const auto cleared = r.terminal.find("\r\x1b[2K", spun);
    EXPECT_TRUE(spun != std::string::npos && cleared < r.terminal.find("error:", spun)) << r.terminal;
    EXPECT_FALSE(home.exists("vellix/auth.json"));
}

TEST_F(LoginE2E, PickerSwitchesToASavedWorkspaceWithoutTheService) {
    save_file_login("prod", "w2", "Ops", "tok-w2");
    save_file_login("prod", "w1", "Team", kToken);  // the default
    // Ops, Team (pre-selected), "Log in to new workspace": one up, then Enter.
    auto r = login_at_terminal(env_with_browser(),
                               {type_when("Log in to new workspace", "\x1b[A"), type_after(300ms, "\r")});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    std::string screen = strip_ansi_escapes(r.terminal);
    EXPECT_TRUE(contains(screen, "Select a workspace")) << screen;
    auto ops = screen.find("Ops"), team = screen.find("Team"), fresh = screen.find("Log in to new workspace");
    EXPECT_TRUE(ops < team && team < fresh) << screen;
    EXPECT_TRUE(contains(screen, "✔ Default workspace set to Ops")) << screen;
    EXPECT_TRUE(contains(home.read("vellix/config.json"), "\"prod\": \"w2\""));
    EXPECT_EQ(svc.request_count(), 0u);
    EXPECT_EQ(browser_log(), "");
}

// A token gone from the store, or left there empty, is no sign-in: the browser login replaces it.
TEST_F(LoginE2E, PickerFallsBackToTheBrowserWhenTheTokenIsGone) {
    for (const char* auth : {"{}", R"({"w1":""})"}) {
        SCOPED_TRACE(auth);
        serve_login({kConfirmed});
        save_file_login("prod", "w1", "Old name", "tok-old");
        home.write("vellix/auth.json", auth);
        auto r = login_at_terminal(env_with_browser(), {type_when("Log in to new workspace", "\r")});
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        std::string screen = strip_ansi_escapes(r.terminal);
        EXPECT_TRUE(contains(screen, "warning: Token not found for this workspace. Starting browser login..."))
            << screen;
        EXPECT_TRUE(contains(screen, "✔ Authenticated!")) << screen;
        // The name the service gives replaces the remembered one.
        EXPECT_TRUE(contains(home.read("vellix/workspaces.json"), "\"name\": \"Acme\""));
        EXPECT_EQ(home.read("vellix/auth.json"), "{\n  \"w1\": \"" + std::string(kToken) + "\"\n}");
    }
}

// ---------------------------------------------------------------------------
// The credential store

TEST_F(LoginE2E, CredentialStoreForReal) {
    VLX_SKIP_UNLESS_INSTALLED("dbus-run-session", "gnome-keyring-daemon", "secret-tool");
    auto r = with_credential_store(R"SH(
        "$VLX" login --no-browser >/dev/null 2>&1; echo "[start] $?"
        "$VLX" login poll 2>&1; echo "[poll] $?"
        [ "$(secret-tool lookup service vellix-cli account w1)" = "$TOKEN" ] && echo "[stored] yes"
        [ "$("$VLX" auth token)" = "$TOKEN" ] && echo "[auth token] yes"
        "$VLX" logout 2>&1; echo "[logout] $?"
        echo "[after] $(secret-tool lookup service vellix-cli account w1 | wc -c)"
    )SH");
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(contains(r.out, "[start] 0\n✔ Logged in to workspace Acme\n[poll] 0\n[stored] yes\n[auth token] yes\n"
                                "✔ Logged out\n[logout] 0\n[after] 0\n"))
        << r.describe();
    EXPECT_FALSE(home.exists("vellix/auth.json"));
    EXPECT_TRUE(home.exists("vellix/workspaces.json"));
    expect_token_absent_from_vellix_home();
}

TEST_F(LoginE2E, ASignInLeavesOneKeychainItemWhateverEarlierItemsCarried) {
    VLX_SKIP_UNLESS_INSTALLED("dbus-run-session", "gnome-keyring-daemon", "secret-tool");
    // Items another tool saved for the account: without this program's schema name, one with a
    // further attribute; and one of another account, which stays.
    auto r = with_credential_store(R"SH(
        items() { secret-tool search --all service vellix-cli account "$1" 2>/dev/null | grep -c '^\['; }
        printf old-1 | secret-tool store --label=other service vellix-cli account w1 || exit 91
        printf old-2 | secret-tool store --label=other service vellix-cli account w1 tool other || exit 92
        printf kept | secret-tool store --label=other service vellix-cli account w2 || exit 93
        echo "[before] $(items w1)"
        "$VLX" login --no-browser >/dev/null 2>&1; echo "[start] $?"
        "$VLX" login poll 2>&1; echo "[poll] $?"
        echo "[after] $(items w1) $(items w2)"
        [ "$("$VLX" auth token)" = "$TOKEN" ] && echo "[auth token] new"
        # Another tool saves an item of its own beside it after the sign-in: this program's wins.
        printf later | secret-tool store --label=other service vellix-cli account w1 tool other || exit 94
        echo "[beside] $(items w1)"
        [ "$("$VLX" auth token)" = "$TOKEN" ] && echo "[auth token] still new"
    )SH");
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(contains(r.out, "[before] 2\n[start] 0\n✔ Logged in to workspace Acme\n[poll] 0\n[after] 1 1\n"
                                "[auth token] new\n[beside] 2\n[auth token] still new\n"))
        << r.describe();
}

// With the login keyring locked and no prompt agent on the bus to unlock it, a locked item is
// neither "no token" nor a deleted one: each command fails naming the locked keychain, with the
// hint to unlock it, and leaves the configuration as it was; once the keyring is unlocked it
// holds the saved token still.
TEST_F(LoginE2E, ALockedKeychainFailsEveryTokenOperationAndChangesNothing) {
    VLX_SKIP_UNLESS_INSTALLED("dbus-daemon", "gnome-keyring-daemon", "secret-tool", "gdbus");
    const std::string saved = "tok-saved";
    save_file_login("prod", "w1", "Acme", saved);
    std::filesystem::remove(home.vellix_home() / "auth.json");  // the token is in the keychain alone
    auto e = keyring_env("w1", saved);
    ASSERT_FALSE(e.empty());

    // The keychain is named where the account's locked item shows which; a new item for an
    // account without one would go to the default collection, which the store finds locked.
    auto locked = [](const std::string& message, const std::string& keychain) {
        return "error: " + message + ": the keychain " + keychain +
               "is locked\n"
               "  hint: Unlock the keychain, then run the command again.\n";
    };
    const std::string confirmed_w2 =
        std::string(R"({"status":"confirmed","token":")") + kToken + R"(","spaceId":"w2","spaceName":"Beta"})";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string redeem;  // the service's confirmation of the sign-in polled for; empty: none
        std::string err;
    };
    const std::vector<Case> cases = {
        {"logout", {"logout"}, "", locked("Failed to delete token from keychain", "\"login\" ")},
        {"whoami", {"whoami"}, "", locked("Failed to fetch token from keychain", "\"login\" ")},
        {"auth token", {"auth", "token"}, "", locked("Failed to fetch token from keychain", "\"login\" ")},
        // The service confirms the sign-in with a new token; storing it is what fails.
        {"login poll", {"login", "poll"}, kConfirmed, locked("Failed to store token in keychain", "\"login\" ")},
        {"login poll, new workspace", {"login", "poll"}, confirmed_w2, locked("Failed to store token in keychain", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.redeem.empty()) {
            serve_login({c.redeem});
            ASSERT_EQ(vlx({"login", "--no-browser"}, e).exit_code, 0);
        }
        // The pending login is the poll's to use up and the lock file the configuration lock's;
        // the configuration is what must not change.
        const std::vector<std::filesystem::path> excluded = {home.vellix_home() / "cache",
                                                             home.vellix_home() / ".lock"};
        const TreeState before = tree_state(home.vellix_home(), excluded);
        lock_keychain(e);
        auto r = vlx(c.args, e);
        EXPECT_EQ(r.err, c.err) << r.describe();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(tree_state(home.vellix_home(), excluded), before);
        EXPECT_EQ(unlock_keychain_and_list_secrets(e), saved + "\n");
    }
    EXPECT_TRUE(svc.requests_to("GET", "/v1/users/me").empty());

    // Unlocked, the same saved token is there to use.
    auto token = run_vlx({"auth", "token"}, e);
    EXPECT_EQ(token.out, saved + "\n") << token.describe();
}

TEST_F(LoginE2E, WithoutASecretServiceTheKeychainErrorCarriesItsHint) {
    serve_login({kConfirmed});
    auto e = env();
    e.erase("VELLIX_KEYRING");  // the default store, but no session bus to find it on
    ASSERT_EQ(vlx({"login", "--no-browser"}, e).exit_code, 0);
    auto poll = vlx({"login", "poll"}, e);
    EXPECT_EQ(poll.err, "error: Failed to store token in keychain\n"
                        "  hint: Set VELLIX_KEYRING=0 to use file-based auth instead of the OS keychain.\n")
        << poll.describe();
    EXPECT_EQ(poll.exit_code, 1);
    EXPECT_FALSE(home.exists("vellix/auth.json"));

    home.write("vellix/config.json", R"({"version":"1","defaultWorkspaceIds":{"prod":"w1"}})");
    auto token = vlx({"auth", "token"}, e);
    EXPECT_EQ(token.err, "error: Failed to fetch token from keychain\n"
                         "  hint: Set VELLIX_KEYRING=0 to use file-based auth instead of the OS keychain.\n")
        << token.describe();
    EXPECT_EQ(token.exit_code, 1);
}

// A unix socket posing as the session bus: counts the connections made to it and closes them.
class BusListener {
public:
    explicit BusListener(const std::filesystem::path& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd_, 8) != 0) {
            throw std::runtime_error("cannot listen on " + path.string());
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) continue;
                ++connections_;
                ::close(client);
            }
        });
    }
    ~BusListener() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
        std::filesystem::remove(path_);
    }
    std::string address() const { return "unix:path=" + path_.string(); }
    int connections() const { return connections_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

TEST_F(LoginE2E, OnlyCommandsThatNeedATokenLoadOrReachTheCredentialStore) {
    BusListener bus(home.root() / "bus");
    auto e = env();
    e.erase("VELLIX_KEYRING");
    e["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    e["LD_DEBUG"] = "files";  // the dynamic loader lists every library it loads on stderr
    home.write("vellix/config.json", R"({"version":"1","defaultWorkspaceIds":{"prod":"w1"}})");
    for (std::vector<std::string> args : {std::vector<std::string>{"--version"},
                                          {"--help"},
                                          {"login", "--help"},
                                          {"auth", "token", "--help"},
                                          {"nuke", "--bogus"}}) {
        auto r = vlx(args, e);
        EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 2) << r.describe();
        EXPECT_FALSE(contains(r.err, "libsecret")) << r.describe();
        EXPECT_FALSE(contains(r.err, "libglib")) << r.describe();
    }
    EXPECT_EQ(bus.connections(), 0);

    auto token = vlx({"auth", "token"}, e);
    EXPECT_EQ(token.exit_code, 1) << token.describe();
    EXPECT_TRUE(contains(token.err, "libsecret-1.so")) << token.describe();
    EXPECT_TRUE(contains(token.err, "error: Failed to fetch token from keychain\n")) << token.describe();
    EXPECT_GE(bus.connections(), 1);
}

}  // namespace
}  // namespace vlx::test
