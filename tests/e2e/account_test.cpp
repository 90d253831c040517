// The account commands run as a user would: whoami, auth token, logout and nuke, against the
// fake service and a fresh home.
#include <gtest/gtest.h>

#include "output.h"
#include "signin_fixture.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

using namespace std::chrono_literals;

// The search is case-sensitive, and an empty `part` is found in any text, so a check with one
// would prove nothing.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------------------
// whoami

// A bot whose owner is a user, with its keys in no particular order.
const std::string kBotReply = R"({
  "type": "bot", "name": "Deploy\tbot", "object": "user", "id": "u-1",
  "bot": {"workspace_name": "Acme", "workspace_id": "w1",
          "owner": {"type": "user", "user": {"name": "Ann", "id": "u-2",
                                             "person": {"email": "ann@example.com"}}}}
})";

// One saved login and one canned reply serve three runs, which differ only in how the same user is
// printed: a labelled table on a terminal, one tab-separated line on a pipe, and JSON.
TEST_F(SignInE2E, WhoamiShowsTheCurrentUserInEveryMode) {
    save_file_login("prod", "w1", "Acme", kToken);
    svc.on("GET", "/v1/users/me", Reply::json(200, kBotReply));

    RunOptions o;
    o.args = {"whoami"};
    o.env = env();
    // A terminal on standard output is what selects the labelled table; the runs below without one
    // get the other forms.
    o.pty_stdout = true;
    auto human = run(o);
    record(human);
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    // The tab in the name becomes U+FFFD, the bytes EF BF BD. The literal is split there because
    // the "b" of "bot" is a hex digit and would be read as part of the last escape. Lines end in
    // \r\n because the terminal turns each line feed into that pair.
    EXPECT_EQ(human.out,
              "Name         Deploy\xef\xbf\xbd"
              "bot\r\n"  // control characters replaced on a terminal
              "ID           u-1\r\n"
              "Type         bot\r\n"
              "Email        ann@example.com\r\n"
              "Workspace    Acme (w1)\r\n"
              "Owner Name   Ann\r\n"
              "Owner ID     u-2\r\n"
              "Owner Type   user\r\n");

    // Here the tab in the name becomes a space, since a tab would add a tenth column to the nine.
    // The ID comes before the name, the reverse of the table above.
    auto plain = vlx({"whoami"});
    EXPECT_EQ(plain.out, "u-1\tDeploy bot\tbot\tann@example.com\tw1\tAcme\tu-2\tAnn\tuser\n") << plain.describe();
    EXPECT_EQ(plain.err, "");

    auto json = vlx({"whoami", "--json"});
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    // JSON keeps the tab, as an escape, and sorts the keys at every level: `type`, first in the
    // reply, comes out last.
    EXPECT_EQ(json.out, "{\n"
                        "  \"bot\": {\n"
                        "    \"owner\": {\n"
                        "      \"type\": \"user\",\n"
                        "      \"user\": {\n"
                        "        \"id\": \"u-2\",\n"
                        "        \"name\": \"Ann\",\n"
                        "        \"person\": {\n"
                        "          \"email\": \"ann@example.com\"\n"
                        "        }\n"
                        "      }\n"
                        "    },\n"
                        "    \"workspace_id\": \"w1\",\n"
                        "    \"workspace_name\": \"Acme\"\n"
                        "  },\n"
                        "  \"id\": \"u-1\",\n"
                        "  \"name\": \"Deploy\\tbot\",\n"
                        "  \"object\": \"user\",\n"
                        "  \"type\": \"bot\"\n"
                        "}\n");

    // Three runs, one request each. The assertion is fatal, so the headers are looked at only when
    // the count is right.
    auto requests = svc.requests_to("GET", "/v1/users/me");
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kToken);
        EXPECT_EQ(r.header("Vellix-Version"), "2025-09-03");
    }
}

// The trace shows the answer's C1 controls and DEL as JSON escapes; standard output's JSON keeps
// them as they came, with or without the trace.
TEST_F(SignInE2E, WhoamiTraceEscapesControlsThatJsonOutputKeeps) {
    save_file_login("prod", "w1", "Acme", kToken);
    svc.on("GET", "/v1/users/me",
           Reply::json(200, R"({"object":"user","id":"u-1","type":"person","name":"Evil\u009b2J\u007f"})"));

    auto json = vlx({"whoami", "--json"});
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    // U+009B is C2 9B in UTF-8. The literal is split after it because the "2" of "2J" is a hex
    // digit and would lengthen the escape.
    const std::string expected = "{\n"
                                 "  \"id\": \"u-1\",\n"
                                 "  \"name\": \"Evil\xC2\x9B"
                                 "2J\x7F\",\n"
                                 "  \"object\": \"user\",\n"
                                 "  \"type\": \"person\"\n"
                                 "}\n";
    EXPECT_EQ(json.out, expected);

    auto traced = vlx({"-v", "whoami", "--json"});
    EXPECT_EQ(traced.exit_code, 0) << traced.describe();
    EXPECT_EQ(traced.out, expected);
    // The reply in the trace is indented like the output, but the two controls appear as escapes
    // spelled out in ASCII.
    EXPECT_TRUE(contains(traced.err, "<   \"name\": \"Evil\\u009b2J\\u007f\",\n")) << traced.err;
    // Nothing but line feeds below U+00A0 on standard error (a pipe: no colours either).
    for (std::size_t i = 0; i < traced.err.size(); ++i) {
        // Where char is signed, a byte such as C2 would be negative and would wrongly count as
        // below 0x20.
        auto c = static_cast<unsigned char>(traced.err[i]);
        auto next = static_cast<unsigned char>(traced.err[i + 1]);  // the terminating NUL at the end
        // U+0080 to U+009F are encoded as C2 followed by 80 to 9F, so C2 before a byte under A0
        // marks a C1 control. A raw C2 9B would fail at its first byte, while C2 A0 passes.
        EXPECT_FALSE((c < 0x20 && c != '\n') || c == 0x7F || (c == 0xC2 && next < 0xA0)) << i << ": " << traced.err;
    }
}

// The order matters: the run without a sign-in must come before the login is saved, as the
// fixture's home starts out empty.
TEST_F(SignInE2E, WhoamiFailures) {
    // No sign-in at all: nothing is sent.
    auto none = vlx({"whoami"});
    EXPECT_EQ(none.err, "error: No workspace selected.\n  hint: Run `vlx login` first, or set VELLIX_WORKSPACE_ID.\n")
        << none.describe();
    EXPECT_EQ(none.exit_code, 4);
    EXPECT_EQ(svc.request_count(), 0u);

    // A reply without id, name and type prints only as JSON.
    save_file_login("prod", "w1", "Acme", kToken);
    // The ID is a number and the name and type are absent, so the plain form has nothing it can
    // print and exits with 5, while `--json` shows the reply without checking its members.
    svc.on("GET", "/v1/users/me", Reply::json(200, R"({"object":"user","id":7})"));
    auto odd = vlx({"whoami"});
    EXPECT_EQ(odd.err, "error: Unexpected /v1/users/me response.\n"
                       "  hint: Run `vlx whoami --json` to inspect the raw response.\n")
        << odd.describe();
    EXPECT_EQ(odd.exit_code, 5);
    EXPECT_EQ(odd.out, "");
    auto raw = vlx({"whoami", "--json"});
    EXPECT_EQ(raw.out, "{\n  \"id\": 7,\n  \"object\": \"user\"\n}\n") << raw.describe();

    // A refused token; the verbose trace hides it.
    svc.on(
        "GET", "/v1/users/me",
        Reply::json(401, R"({"object":"error","status":401,"code":"unauthorized","message":"API token is invalid."})"));
    // The second `svc.on` for this route takes the place of the first. A refused token exits with
    // 4, like a missing sign-in, and not with 5, which stands for an unexpected reply.
    auto refused = vlx({"--verbose", "whoami"});
    EXPECT_EQ(refused.exit_code, 4) << refused.describe();
    EXPECT_TRUE(contains(refused.err, "API token is invalid.")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "<redacted>")) << refused.err;
}

// ---------------------------------------------------------------------------
// auth token

TEST_F(SignInE2E, AuthTokenPrintsTheResolvedToken) {
    save_file_login("prod", "w1", "Acme", kToken);

    auto plain = vlx_showing_token({"auth", "token"});
    // Nothing but the token and a line feed is printed, so a shell can capture it directly.
    EXPECT_EQ(plain.out, std::string(kToken) + "\n") << plain.describe();
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.exit_code, 0);

    auto json = vlx_showing_token({"auth", "token", "--json"});
    EXPECT_EQ(json.out, "{\n  \"token\": \"" + std::string(kToken) + "\"\n}\n") << json.describe();

    RunOptions terminal;
    terminal.args = {"auth", "token"};
    terminal.env = env();
    terminal.pty_stdout = true;
    auto human = run(terminal);
    EXPECT_EQ(human.out, "TOKEN  " + std::string(kToken) + "\r\n") << human.describe();

    // The variable wins and needs no workspace at all.
    auto e = env();
    // The login saved above is still in the usual home, but this run is pointed at a directory
    // where nothing was saved. Success there shows that the variable is enough without a
    // workspace, which the next test shows to be an error otherwise.
    e["VELLIX_API_TOKEN"] = "from-variable";
    e["VELLIX_HOME"] = (home.root() / "elsewhere").string();
    auto variable = vlx({"auth", "token"}, e);
    EXPECT_EQ(variable.out, "from-variable\n") << variable.describe();
    // The count covers all four runs of this test: the token is resolved locally and is not
    // checked with the service.
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(SignInE2E, AuthTokenWithoutSignIn) {
    auto none = vlx({"auth", "token"});
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "error: No workspace selected.\n  hint: Run `vlx login` first, or set VELLIX_WORKSPACE_ID.\n")
        << none.describe();
    EXPECT_EQ(none.exit_code, 4);

    // A default workspace without a stored token gets past the first check and stops at the
    // second. The two failures have their own messages but share exit code 4.
    home.write("vellix/config.json", R"({"version":"1","defaultWorkspaceIds":{"prod":"w1"}})");
    auto no_token = vlx({"auth", "token"});
    EXPECT_EQ(no_token.err, "error: No auth token found for the current workspace.\n"
                            "  hint: Run `vlx login` first, or set VELLIX_API_TOKEN.\n")
        << no_token.describe();
    EXPECT_EQ(no_token.exit_code, 4);
}

// ---------------------------------------------------------------------------
// logout

TEST_F(SignInE2E, LogoutForgetsTheEnvironmentAndDeletesItsTokens) {
    // Two workspaces in prod and one in dev show that a logout clears a whole environment, not
    // just its default workspace, and leaves the others alone.
    save_file_login("prod", "w1", "Acme", kToken);
    save_file_login("prod", "w2", "Ops", "tok-w2");
    save_file_login("dev", "w3", "Dev", "tok-w3");

    auto first = vlx({"logout"});
    EXPECT_EQ(first.err, "✔ Logged out\n") << first.describe();
    EXPECT_EQ(first.exit_code, 0);
    // Both prod tokens are gone, w2's included, and the file has no final line feed.
    EXPECT_EQ(home.read("vellix/auth.json"), "{\n  \"w3\": \"tok-w3\"\n}");
    EXPECT_FALSE(contains(home.read("vellix/workspaces.json"), "w1"));
    EXPECT_TRUE(contains(home.read("vellix/workspaces.json"), "\"w3\""));
    EXPECT_FALSE(contains(home.read("vellix/config.json"), "prod"));
    EXPECT_TRUE(contains(home.read("vellix/config.json"), "\"dev\": \"w3\""));

    // Nothing is left to remove in prod, although dev is still signed in; a repeated logout is a
    // success and not an error.
    auto second = vlx({"logout"});
    EXPECT_EQ(second.err, "✔ Already logged out\n") << second.describe();
    EXPECT_EQ(second.exit_code, 0);

    auto all = vlx({"logout", "--all-environments"});
    EXPECT_EQ(all.err, "✔ Logged out\n") << all.describe();
    // The files stay in place with empty maps, unlike after `nuke`, which deletes them.
    EXPECT_EQ(home.read("vellix/auth.json"), "{}");
    EXPECT_EQ(home.read("vellix/workspaces.json"), "{\n  \"version\": \"1\",\n  \"environments\": {}\n}");
    EXPECT_EQ(home.read("vellix/config.json"), "{\n  \"version\": \"1\",\n  \"defaultWorkspaceIds\": {}\n}");
}

TEST_F(SignInE2E, LogoutKeepsTheWorkspacesWhenATokenCannotBeDeleted) {
    save_file_login("prod", "w1", "Acme", kToken);
    // Only the token file is damaged, and only after the login was saved, so the other two files
    // are valid and any change in them would come from logout itself.
    home.write("vellix/auth.json", "{ broken");
    const std::string workspaces = home.read("vellix/workspaces.json");
    const std::string config = home.read("vellix/config.json");

    // Both runs fail: the workspace is still listed, so its token is not
    // orphaned and no run claims success.
    for (int i = 0; i < 2; ++i) {
        auto r = vlx({"logout"});
        EXPECT_EQ(r.err, "error: Failed to parse auth.json\n") << r.describe();
        EXPECT_EQ(r.exit_code, 1);
        // Unchanged files mean that a token failure stops the run before the workspace list and
        // the defaults are rewritten. The second pass then finds the same state and fails the same
        // way.
        EXPECT_EQ(home.read("vellix/workspaces.json"), workspaces);
        EXPECT_EQ(home.read("vellix/config.json"), config);
    }
}

// ---------------------------------------------------------------------------
// nuke

TEST_F(SignInE2E, NukeWithYesRemovesTokensAndFilesButLeavesCaches) {
    save_file_login("prod", "w1", "Acme", kToken);
    save_file_login("dev", "w3", "Dev", "tok-w3");
    // The update check and the pending login are seeded by hand so that there are caches for the
    // run to leave behind.
    home.write("vellix/cache.json", R"({"version":"1","lastUpdateCheck":null})");
    home.write("vellix/cache/pending-login.json", R"({"sessionId":"s","issuedAt":1})");

    auto r = vlx({"nuke", "--yes"});
    EXPECT_EQ(r.err, "✔ All Vellix CLI data removed\n") << r.describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exit_code, 0);
    // The comparison is exact: the config, workspaces and token files must be gone and nothing new
    // may appear. The list is in byte order, where "." sorts before "/".
    EXPECT_EQ(home.files(), (std::vector<std::string>{"vellix/cache.json", "vellix/cache/pending-login.json"}));

    // With nothing left to delete the command still reports success, so scripts can repeat it.
    auto again = vlx({"nuke", "--yes"});
    EXPECT_EQ(again.err, "✔ All Vellix CLI data removed\n") << again.describe();
    EXPECT_EQ(again.exit_code, 0);
}

TEST_F(SignInE2E, NukeWithoutATerminalRefuses) {
    save_file_login("prod", "w1", "Acme", kToken);
    // The listing is taken after the login is saved, so the last check shows that the refusal came
    // before any file was deleted.
    auto before = home.files();
    auto r = vlx({"nuke"});
    EXPECT_EQ(r.err, "error: Cannot confirm in a non-interactive environment.\n"
                     "  hint: Use --yes to skip the confirmation prompt.\n")
        << r.describe();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(home.files(), before);
}

TEST_F(SignInE2E, NukeAsksAtATerminal) {
    struct Case {
        std::string keys;
        bool removed;
    };
    // Enter alone takes the default, the capital N of the prompt, and so counts as a no.
    for (const auto& c : {Case{"\r", false}, Case{"n", false}, Case{"y", true}}) {
        // Saving the login on each pass gives every answer the same starting state, whatever the
        // pass before it did.
        save_file_login("prod", "w1", "Acme", kToken);
        RunOptions o;
        o.args = {"nuke"};
        o.env = env();
        // The question needs a terminal to read from and one to be shown on; standard output is
        // left out.
        o.pty_stdin = o.pty_stderr = true;
        // The keys are held back until the prompt appears, so they cannot arrive before the
        // program is ready to read them.
        o.script = {type_when("(y/N)", c.keys)};
        auto r = run(o);
        record(r);
        // Declining is a valid answer and exits with 0, just as accepting does; only the files and
        // the final message tell them apart.
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_TRUE(contains(r.terminal, "Remove all Vellix CLI data (keychain tokens, config, workspace cache)?"))
            << r.describe();
        EXPECT_EQ(home.exists("vellix/auth.json"), !c.removed) << c.keys;
        EXPECT_EQ(contains(r.terminal, "All Vellix CLI data removed"), c.removed);
    }

    // Ctrl-C ends the question without an answer and removes nothing.
    save_file_login("prod", "w1", "Acme", kToken);
    RunOptions o;
    o.args = {"nuke", "--verbose"};
    o.env = env();
    o.pty_stdin = o.pty_stderr = true;
    // Byte 3 is what a terminal sends for Ctrl-C. Unlike a typed "n", it makes the command fail
    // with exit code 1.
    o.script = {type_when("(y/N)", "\x03")};
    auto r = run(o);
    record(r);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    // Styling escapes could fall in the middle of the expected text, so they are stripped before
    // the search.
    EXPECT_TRUE(
        contains(strip_ansi_escapes(r.terminal), "error: Failed to read confirmation\r\n  caused by: interrupted"))
        << r.describe();
    EXPECT_TRUE(home.exists("vellix/auth.json"));
}

}  // namespace
}  // namespace vlx::test
