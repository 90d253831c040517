// An empty token, and one longer than a request can carry, wherever one enters the program: the
// login answer, the token exchange's answer, a token file, the saved tokens (auth.json and the
// keychain), VELLIX_API_TOKEN and the OAuth token answer. Each is refused with its own error (or,
// empty, saved or in the variable, counts as no token), nothing is stored or replaced, and no
// request carries an empty bearer or an over-long one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/signin_fixture.h"
#include "e2e/signing_key.h"
#include "support/installed.h"
#include "support/tree_state.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkerId = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
constexpr const char* kSavedToken = "tok-saved";
const std::string kNoSavedToken =
    "error: No auth token found for the current workspace.\n  hint: Run `vlx login` first, or set VELLIX_API_TOKEN.\n";
const std::string kEmptyExchangeAnswer = "error: The token in the token exchange answer is empty.\n"
                                         "  hint: Your current token still works. Retry with the same token.\n";
const std::string kEmptyOauthAnswer =
    "error: The token in the OAuth token answer is empty.\n"
    "  hint: Run `vlx workers oauth start` for this capability to authorize it again.\n";

class EmptyTokenE2E : public SignInE2E {
protected:
    void SetUp() override {
        svc.on("POST", "/api/v3/workersCliLoginInit",
               Reply::json(200, R"({"sessionId":"sess-1","verificationCode":"WXYZ-1234",)"
                                R"("browserUrl":"https://app.example/cli-login"})"));
        svc.on("GET", "/v1/users/me", Reply::json(200, R"({"object":"user","id":"u-1","name":"Ann","type":"person"})"));
        svc.on("POST", "/api/v3/workersListWorkers", Reply::json(200, R"({"workers":[]})"));
        write_file(key, kSigningKey);
    }

    // Every answer that carries a token carries `token`.
    void serve_answers(const std::string& token) {
        svc.on(
            "POST", "/api/v3/workersCliLoginRedeem",
            Reply::json(200, R"({"status":"confirmed","token":")" + token + R"(","spaceId":"w1","spaceName":"Acme"})"));
        svc.on("POST", "/v1/oauth/token", Reply::json(200, R"({"access_token":")" + token + R"(","expires_in":60})"));
        svc.on("POST", "/api/v3/workersGetOauthToken", Reply::json(200, R"({"accessToken":")" + token + "\"}"));
    }

    // The base environment with the token exchange's signing key and no VELLIX_API_TOKEN.
    std::map<std::string, std::string> rotate_env() const {
        auto e = env();
        e["VELLIX_CLIENT_ID"] = "client-1";
        e["VELLIX_PRIVATE_KEY_PATH"] = key.string();
        return e;
    }

    // A signed-in workspace w1 whose saved token is `token`.
    void saved(const std::string& token) {
        fs::remove_all(home.vellix_home());
        fs::create_directories(home.vellix_home());
        save_file_login("prod", "w1", "Acme", token);
    }

    // Every request that carries an Authorization header carries a bearer with a token after it.
    void expect_no_empty_bearer() const {
        for (const RecordedRequest& request : svc.requests()) {
            if (!request.has_header("Authorization")) continue;
            const std::string value = request.header("Authorization");
            EXPECT_TRUE(value.starts_with("Bearer ") && value.size() > 7) << request.target << ": [" << value << "]";
        }
    }

    TempDir files;
    fs::path key = files.path() / "key.pem";
    fs::path token_file = files.path() / "tok.txt";
    fs::path blank_file = files.path() / "blank.txt";
};

TEST_F(EmptyTokenE2E, AnEmptyOrOverLongTokenIsRefusedOrCountsAsNoneWhereverItEnters) {
    const bool keyring = not_installed({"dbus-daemon", "gnome-keyring-daemon", "secret-tool"}).empty();
    write_file(token_file, "old-token\n");
    write_file(blank_file, " \n\t\n");
    // One byte longer than the bound; and the whole of a login answer's, a mebibyte.
    const std::string at_bound(16 * 1024, 't');
    const std::string over = at_bound + "t";
    const std::string huge(1024 * 1024, 't');
    fs::path long_file = files.path() / "long.txt";
    write_file(long_file, over + "\n");
    const std::string longer = " is longer than 16384 bytes.\n";
    const std::string login_hint =
        "  hint: Run 'vlx login poll' to try again, or 'vlx login' to start a new session.\n";
    const std::string long_exchange_answer = "error: The token in the token exchange answer" + longer +
                                             "  hint: Your current token still works. Retry with the same token.\n";
    const std::string long_saved = "error: The token in auth.json for workspace w1" + longer +
                                   "  hint: Run `vlx logout`, then `vlx login` to save a new token.\n";
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        // Sets up the state and the environment of the run.
        std::function<void(Env&)> setup;
        std::vector<std::string> args;
        int exit_code;
        std::string err;
        std::size_t requests;  // to the service, setup excluded
    };
    // A pending login whose answer will carry `token`, over an earlier sign-in.
    auto login_answer = [&](const std::string& token) {
        return [&, token](Env& e) {
            saved(kSavedToken);
            serve_answers(token);
            ASSERT_EQ(vlx({"login", "--no-browser"}, e).exit_code, 0);
        };
    };
    const Case cases[] = {
        // The login answer: nothing is saved, the earlier sign-in stays, the record is kept.
        {"login answer",
         [&](Env& e) {
             saved(kSavedToken);
             ASSERT_EQ(vlx({"login", "--no-browser"}, e).exit_code, 0);
         },
         {"login", "poll"},
         4,
         "error: The token in the login answer is empty.\n"
         "  hint: Run 'vlx login poll' to try again, or 'vlx login' to start a new session.\n",
         1},
        // The token exchange's answer: not printed, and the token file keeps the current token.
        {"exchange answer printed",
         [](Env& e) { e["VELLIX_API_TOKEN"] = "old-token"; },
         {"tokens", "rotate", "--plain"},
         4,
         kEmptyExchangeAnswer,
         1},
        {"exchange answer as JSON",
         [](Env& e) { e["VELLIX_API_TOKEN"] = "old-token"; },
         {"tokens", "rotate", "--json"},
         4,
         kEmptyExchangeAnswer,
         1},
        {"exchange answer for the token file",
         [](Env&) {},
         {"tokens", "rotate", "--token-file", token_file.string()},
         4,
         kEmptyExchangeAnswer,
         1},
        // A token file of white space alone.
        {"token file",
         [](Env& e) { e["VELLIX_API_TOKEN"] = "old-token"; },
         {"tokens", "rotate", "--token-file", blank_file.string()},
         2,
         "error: " + fs::canonical(blank_file).string() + " is empty.\n",
         0},
        // An empty saved token is no sign-in, whether it would be printed or sent.
        {"auth.json printed", [&](Env&) { saved(""); }, {"auth", "token"}, 4, kNoSavedToken, 0},
        {"auth.json sent to the public API", [&](Env&) { saved(""); }, {"whoami"}, 4, kNoSavedToken, 0},
        {"auth.json sent to the internal API", [&](Env&) { saved(""); }, {"workers", "list"}, 4, kNoSavedToken, 0},
        {"keychain",
         [&](Env& e) {
             saved(kSavedToken);
             fs::remove(home.vellix_home() / "auth.json");
             e = keyring_env("w1", "");
         },
         {"whoami"},
         4,
         kNoSavedToken,
         0},
        // An empty VELLIX_API_TOKEN is unset.
        {"VELLIX_API_TOKEN with nothing saved",
         [&](Env& e) {
             saved(kSavedToken);
             fs::remove(home.vellix_home() / "auth.json");
             e["VELLIX_API_TOKEN"] = "";
         },
         {"auth", "token"},
         4,
         kNoSavedToken,
         0},
        {"VELLIX_API_TOKEN to rotate",
         [](Env& e) { e["VELLIX_API_TOKEN"] = ""; },
         {"tokens", "rotate"},
         4,
         "error: No token to rotate.\n"
         "  hint: Set VELLIX_API_TOKEN to the connection's current token, or pass --token-file.\n",
         0},
        // A worker's OAuth token answer is not printed in any mode.
        {"OAuth token answer",
         [&](Env&) { saved(kSavedToken); },
         {"workers", "oauth", "token", "gmail", "--worker-id", kWorkerId, "--plain"},
         4,
         kEmptyOauthAnswer,
         1},
        {"OAuth token answer as JSON",
         [&](Env&) { saved(kSavedToken); },
         {"workers", "oauth", "token", "gmail", "--worker-id", kWorkerId, "--json"},
         4,
         kEmptyOauthAnswer,
         1},
        // A token longer than a request can carry, wherever it enters.
        {"long login answer",
         login_answer(over),
         {"login", "poll"},
         4,
         "error: The token in the login answer" + longer + login_hint,
         1},
        {"login answer of a mebibyte",
         login_answer(huge),
         {"login", "poll"},
         4,
         "error: The token in the login answer" + longer + login_hint,
         1},
        {"long exchange answer printed",
         [&](Env& e) {
             serve_answers(over);
             e["VELLIX_API_TOKEN"] = "old-token";
         },
         {"tokens", "rotate"},
         4,
         long_exchange_answer,
         1},
        {"long exchange answer for the token file",
         [&](Env&) { serve_answers(over); },
         {"tokens", "rotate", "--token-file", token_file.string()},
         4,
         long_exchange_answer,
         1},
        {"long token file",
         [](Env&) {},
         {"tokens", "rotate", "--token-file", long_file.string()},
         4,
         "error: The token in " + fs::canonical(long_file).string() + longer +
             "  hint: The file must hold the token alone; spaces and line breaks around it are ignored.\n",
         0},
        {"long VELLIX_API_TOKEN",
         [&](Env& e) {
             saved(kSavedToken);
             e["VELLIX_API_TOKEN"] = over;
         },
         {"whoami"},
         4,
         "error: The token in VELLIX_API_TOKEN" + longer +
             "  hint: Set VELLIX_API_TOKEN to the token alone, without spaces or line breaks.\n",
         0},
        {"long auth.json entry printed", [&](Env&) { saved(over); }, {"auth", "token"}, 4, long_saved, 0},
        {"long auth.json entry sent", [&](Env&) { saved(over); }, {"workers", "list"}, 4, long_saved, 0},
        {"long OAuth token answer",
         [&](Env&) {
             saved(kSavedToken);
             serve_answers(over);
         },
         {"workers", "oauth", "token", "gmail", "--worker-id", kWorkerId},
         4,
         "error: The token in the OAuth token answer" + longer +
             "  hint: Run `vlx workers oauth start` for this capability to authorize it again.\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "keychain" && !keyring) continue;
        serve_answers("");
        Env e = rotate_env();
        c.setup(e);
        if (e.empty()) continue;  // the keychain's session could not be started (reported there)
        svc.clear_requests();
        const TreeState home_before = tree_state(home.vellix_home());
        const TreeState files_before = tree_state(files.path());
        auto r = vlx(c.args, e);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(tree_state(home.vellix_home()), home_before);
        EXPECT_EQ(tree_state(files.path()), files_before);
        EXPECT_EQ(svc.request_count(), c.requests);
        expect_no_empty_bearer();
        for (const RecordedRequest& request : svc.requests())
            EXPECT_LT(request.header("Authorization").size(), over.size()) << request.target;
    }
    EXPECT_EQ(read_file(token_file), "old-token\n");

    // A token at the bound is a token: saved, and read back whole.
    Env at_bound_env = rotate_env();
    login_answer(at_bound)(at_bound_env);
    auto poll = vlx({"login", "poll"}, at_bound_env);
    EXPECT_EQ(poll.exit_code, 0) << poll.describe();
    auto printed = vlx_showing_token({"auth", "token"});
    EXPECT_EQ(printed.exit_code, 0) << printed.describe();
    EXPECT_EQ(printed.out, at_bound + "\n");

    // With an empty VELLIX_API_TOKEN the saved token is the one sent.
    saved(kSavedToken);
    svc.clear_requests();
    auto e = env();
    e["VELLIX_API_TOKEN"] = "";
    auto whoami = vlx({"whoami", "--json"}, e);
    EXPECT_EQ(whoami.exit_code, 0) << whoami.describe();
    auto sent = svc.requests_to("GET", "/v1/users/me");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer ") + kSavedToken);
}

}  // namespace
}  // namespace vlx::test
