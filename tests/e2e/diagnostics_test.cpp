// `vlx debug` and `vlx doctor` on prepared configuration files, against a
// fake service and release host.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "build_config.h"
#include "output.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "util/base64.h"

namespace vlx {
namespace {

using test::Reply;

const std::string kWorkspace = "00112233-4455-6677-8899-aabbccddeeff";
const std::string kOtherWorkspace = "ffeeddcc-bbaa-9988-7766-554433221100";

// A token "v1.<token ID>.<base64url of 4 bytes + the space ID's 16 bytes>.signature".
std::string make_token(const std::string& token_id, const std::string& space_id) {
    // The literal holds no zero byte, so building the string from it keeps all four bytes. A \x00
    // among them would cut it short and shift the space ID that follows.
    std::string bytes = "\x01\x02\x03\x04";
    std::string hex;
    for (char c : space_id) {
        if (c != '-') hex += c;
    }
    // Takes the 32 digits left after the dashes are dropped two at a time, so "00" becomes byte 0,
    // "11" byte 0x11 and "ff" byte 0xff. Appending a char keeps zero bytes, and with the prefix
    // the payload is 20 bytes. The ID must be plain hex, as std::stoi throws on a pair that does
    // not start with a digit.
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    // The last part is a fixed marker rather than a real signature, so a test can search the
    // output for it to prove that the token's secret part was not printed.
    return "v1." + token_id + "." + base64url_encode_nopad(bytes) + ".SECRETSIGNATURE";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test its own temporary home and fake service, since gtest builds a new fixture object
// per test. A test writes files into home_ and replies into svc_, then starts the program through
// run() and checks its output and the requests that svc_ recorded.
class Diagnostics : public ::testing::Test {
protected:
    // Points the release host and the API base URLs at svc_, so an update check is recorded beside
    // the API calls.
    std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
        auto e = home_.env();
        e["VELLIX_KEYRING"] = "0";
        e["VLX_TEST_RELEASE_BASE_URL"] = svc_.base_url();
        e["VELLIX_BASE_URL"] = svc_.base_url();
        e["VELLIX_API_BASE_URL"] = svc_.base_url();
        e["VELLIX_API_DOCS_BASE_URL"] = svc_.base_url();
        e["VELLIX_API_VERSION"] = "2025-09-03";
        // Applied last and by assignment, so a test's value replaces the one set above or taken
        // from home_.
        for (auto& [k, v] : extra) e[k] = v;
        return e;
    }
    test::RunResult run(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
        test::RunOptions options;
        options.args = std::move(args);
        options.env = env(std::move(extra));
        options.cwd = (home_.root() / "project").string();
        // The directory must exist before the process starts in it. Creating it again does no
        // harm, so a workers.json that a test wrote there earlier stays.
        std::filesystem::create_directories(options.cwd);
        return test::run(options);
    }
    // Signed in to kWorkspace on dev as "Acme", with its default and a saved token.
    void sign_in(const std::string& token) {
        // The three files are tied together by the workspace ID: config.json names it as the
        // default for dev, workspaces.json gives it the name "Acme", and auth.json maps it to the
        // token. Change the ID in one and the others no longer match it.
        home_.write("vellix/config.json", R"({"version":"1","defaultWorkspaceIds":{"dev":")" + kWorkspace + R"("}})");
        home_.write("vellix/workspaces.json", R"({"version":"1","environments":{"dev":{")" + kWorkspace +
                                                  R"(":{"id":")" + kWorkspace + R"(","name":"Acme"}}}})");
        // The token goes into the JSON unescaped, so it must hold no quote or backslash; what
        // make_token builds from the IDs here has neither.
        home_.write("vellix/auth.json", R"({")" + kWorkspace + R"(":")" + token + R"("})");
    }
    // Each request to the service, "METHOD path".
    std::vector<std::string> request_lines() const {
        std::vector<std::string> lines;
        for (const auto& r : svc_.requests()) lines.push_back(r.method + " " + r.path);
        return lines;
    }

    test::TempHome home_;
    test::FakeService svc_;
};

// Compares the whole output, so headings, their order and blank lines are all fixed. With no --env
// the environment is prod, and missing files are reported in their sections without failing the
// command.
TEST_F(Diagnostics, DebugWithoutAnyFiles) {
    auto r = run({"debug"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    const std::string dir = home_.vellix_home().string();
    const std::string cwd = (home_.root() / "project").string();
    EXPECT_EQ(r.out,
              "## Resolved Environment\n\n**Environment:** `prod`\n\n"
              "## Configuration\n\nThe global configuration file stores the CLI version and default workspace IDs "
              "per environment.\n\n**Path:** `" +
                  dir +
                  "/config.json`\n\nFile not found.\n\n"
                  "## Experiments\n\nNo experiments enabled.\n\n"
                  "## Authentication \u2014 Tokens\n\nNote: Only tokens referenced by the workspace cache are shown. "
                  "Additional tokens may exist in the system keychain that are not listed here.\n\n"
                  "| Environment | Token ID | Space ID | Workspace Name |\n"
                  "|-------------|----------|----------|----------------|\n\n"
                  "## Workspace Cache\n\nThe workspace cache stores known workspaces per environment, used for the "
                  "interactive workspace picker during login.\n\n**Path:** `" +
                  dir +
                  "/workspaces.json`\n\n"
                  "File not found.\n\n"
                  "## Workers Config\n\nThe workers config file stores the local worker configuration for the current "
                  "project.\n\n**Path:** `" +
                  cwd + "/workers.json`\n\nFile not found.\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Diagnostics, DebugShowsFilesAndOnlyTokenIdentifiers) {
    const std::string token = make_token("tokA", kWorkspace);
    const std::string config = R"({"version":"1","experiments":["kelt","apps"]})";
    // Entries are listed against the expected order: prod before dev, and w2 before w1. Rows that
    // merely followed the file would fail the table check below.
    const std::string workspaces =
        R"({"version":"1","environments":{"prod":{"w2":{"id":"w2","name":"Same"},"w1":{"id":"w1","name":"Same"}},)"
        R"("dev":{"w3":{"id":"w3","name":"Zed"}}}})";
    home_.write("vellix/config.json", config);
    home_.write("vellix/workspaces.json", workspaces);
    // Both prod workspaces are named "Same", so the space ID decides their order, and it is the
    // one inside the token. The token of w2 embeds 0011... and that of w1 embeds ffee..., so w2's
    // row comes first although w1 is the smaller key. The entry for w3 lacks the token structure,
    // which gives N/A in both columns.
    home_.write("vellix/auth.json",
                R"({"w1":")" + make_token("tok1", kOtherWorkspace) + R"(","w2":")" + token + R"(","w3":"malformed"})");
    // The relative path is expected back exactly as given, not joined to the working directory as
    // the default path is.
    auto r = run({"--env", "dev", "--workers-config-file", "missing.json", "debug"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(contains(r.out, "**Environment:** `dev`\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "```json\n" + config + "\n```\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "```json\n" + workspaces + "\n```\n")) << r.out;
    // Experiments keep the order of the file; sorted, "apps" would come first.
    EXPECT_TRUE(contains(r.out, "## Experiments\n\n- `kelt`\n- `apps`\n\n")) << r.out;
    // Rows by environment, then name, then space ID.
    EXPECT_TRUE(contains(r.out, "|----------------|\n"
                                "| dev | N/A | N/A | Zed |\n"
                                "| prod | tokA | " +
                                    kWorkspace +
                                    " | Same |\n"
                                    "| prod | tok1 | " +
                                    kOtherWorkspace + " | Same |\n\n"))
        << r.out;
    EXPECT_FALSE(contains(r.out, "SECRETSIGNATURE")) << r.out;
    // A token that cannot be taken apart must not be echoed either, not even as a fallback for its
    // ID.
    EXPECT_FALSE(contains(r.out, "malformed")) << r.out;
    EXPECT_TRUE(r.out.ends_with("**Path:** `missing.json`\n\nFile not found.\n")) << r.out;

    // Unparsable files: the text is still shown, the sections that read them say so.
    home_.write("vellix/config.json", "{broken");
    home_.write("vellix/workspaces.json", "[1,");
    auto broken = run({"debug"});
    EXPECT_EQ(broken.exit_code, 0);
    EXPECT_TRUE(contains(broken.out, "```json\n{broken\n```\n")) << broken.out;
    EXPECT_TRUE(contains(broken.out, "## Experiments\n\nCould not read config.\n\n")) << broken.out;
    // The match runs on to the next heading, which proves that no table header is printed when the
    // cache cannot be read.
    EXPECT_TRUE(contains(broken.out, "Tokens\n\nNote: Only tokens referenced by the workspace cache are shown. "
                                     "Additional tokens may exist in the system keychain that are not listed "
                                     "here.\n\nCould not read workspace cache.\n\n## Workspace Cache"))
        << broken.out;
}

// Compares the whole report, which goes to stderr while stdout stays empty. The token embeds the
// same space ID as the workspace, so there is no "Token structure" line, and without a
// workers.json or a pending login those lines are absent too. That leaves the eight lines counted
// at the end.
TEST_F(Diagnostics, DoctorAllPassing) {
    const std::string token = make_token("tokA", kWorkspace);
    sign_in(token);
    svc_.on("GET", "/latest.txt", Reply::text(200, VLX_VERSION));
    svc_.on("POST", "/api/v3/workersListWorkers", Reply::json(200, R"({"workers":[]})"));
    svc_.on("GET", "/v1/users/me", Reply::json(200, R"({"object":"user","id":"u1"})"));
    auto r = run({"--env", "dev", "doctor"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\n"
                     "  CLI version         \u2714  v" VLX_VERSION " (latest)\n"
                     "  Config              \u2714  " +
                         home_.vellix_home().string() +
                         "\n"
                         "  Environment         \u2714  dev \u2192 " +
                         svc_.base_url() +
                         "\n"
                         "  Default workspace   \u2714  Acme (" +
                         kWorkspace +
                         ")\n"
                         "  Resolved workspace  \u2714  Acme (" +
                         kWorkspace +
                         ") from config default\n"
                         "  Token source        \u2714  saved credentials for Acme (" +
                         kWorkspace +
                         ")\n"
                         "  Workers access      \u2714  Workers API authenticated successfully\n"
                         "  Public API access   \u2714  Public API authenticated successfully\n"
                         "\n  8 passed\n\n");
    // Each API is asked once, with the saved token as the bearer. The size is asserted first
    // because indexing an empty list would be undefined.
    auto workers = svc_.requests_to("POST", "/api/v3/workersListWorkers");
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_EQ(workers[0].header("Authorization"), "Bearer " + token);
    auto me = svc_.requests_to("GET", "/v1/users/me");
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me[0].header("Authorization"), "Bearer " + token);
}

TEST_F(Diagnostics, DoctorWarnsAndStillSucceeds) {
    sign_in(make_token("tokB", kOtherWorkspace));  // a token of another workspace
    // issuedAt counts seconds since the epoch, so 1000 lies in 1970 and the session is stale.
    home_.write("vellix/cache/pending-login.json", R"({"sessionId":"s","issuedAt":1000})");
    // Disagrees with --env dev on purpose. The flag decides the environment, so the mismatch is a
    // warning, yet the workspace is still taken from this file.
    home_.write("project/workers.json", R"({"version":"1","environment":"stg","workspaceId":")" + kWorkspace + R"("})");
    svc_.on("GET", "/latest.txt", Reply::text(200, "99.0.0"));
    // A 403 is reported as missing access, while the 500 used further down is reported as a
    // failure to list workers.
    svc_.on("POST", "/api/v3/workersListWorkers", Reply::json(403, R"({"message":"forbidden"})"));
    svc_.on("GET", "/v1/users/me",
            Reply::json(500, R"({"object":"error","status":500,"code":"internal_server_error","message":"boom"})"));
    auto r = run({"--env", "dev", "doctor"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    for (const std::string& line : std::vector<std::string>{
             "  CLI version         !  v" VLX_VERSION " (v99.0.0 available)\n"
             "                         hint: run `vlx update` to upgrade\n",
             "  workers.json        \u2714  environment: stg, workspace: Acme (" + kWorkspace + ")\n",
             "  Environment         !  dev \u2192 " + svc_.base_url() + " (workers.json specifies stg)\n",
             "  Resolved workspace  \u2714  Acme (" + kWorkspace + ") from workers.json\n",
             "  Token structure     !  token: tokB (embedded space ID " + kOtherWorkspace +
                 " does not match workspace Acme (" + kWorkspace +
                 "))\n"
                 "                         hint: run `vlx login` to re-authenticate\n",
             "  Workers access      !  no Workers access\n",
             "  Pending login       !  stale login session found\n",
         }) {
        EXPECT_TRUE(contains(r.err, line)) << line << "\n" << r.err;
    }
    EXPECT_TRUE(contains(r.err, "  Public API access   !  ")) << r.err;
    EXPECT_TRUE(contains(r.err, "boom")) << r.err;
    // The passes are Config, workers.json, Default workspace, Resolved workspace and Token source.
    // The warnings are CLI version, Environment, Token structure, Workers access, Public API
    // access and Pending login. The total also covers the lines not matched by text above.
    EXPECT_TRUE(contains(r.err, "\n  5 passed, 6 warnings\n\n")) << r.err;

    // A broken config.json and a failing release host.
    home_.write("vellix/config.json", "{broken");
    svc_.on("GET", "/latest.txt", Reply::text(500, ""));
    svc_.on("POST", "/api/v3/workersListWorkers", Reply::text(500, "down"));
    auto broken = run({"--env", "dev", "doctor"});
    ASSERT_EQ(broken.exit_code, 0) << broken.describe();
    EXPECT_TRUE(contains(broken.err, "  CLI version         !  v" VLX_VERSION " (could not check for updates)\n"))
        << broken.err;
    EXPECT_TRUE(contains(broken.err, "  Config              !  config.json: Failed to parse config.json\n"))
        << broken.err;
    // The default is stored in config.json, so an unreadable file counts as having none. The
    // workspace still comes from workers.json, which is why the token is found and the Workers API
    // is still asked.
    EXPECT_TRUE(contains(broken.err, "  Default workspace   !  no default workspace for dev environment\n"))
        << broken.err;
    EXPECT_TRUE(contains(broken.err, "  Workers access      !  Failed to list workers")) << broken.err;
}

TEST_F(Diagnostics, DoctorWithoutATokenSendsNoRequest) {
    svc_.on("GET", "/latest.txt", Reply::text(200, VLX_VERSION));
    // Dated from the current clock, 590 seconds back, because a fixed time would turn stale. A
    // session of that age must still count as in progress.
    home_.write("vellix/cache/pending-login.json",
                R"({"sessionId":"s","issuedAt":)" +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count() -
                                   590) +
                    "}");
    // Nothing is signed in and the variable is empty, which must count as no token rather than as
    // an empty one to send.
    auto r = run({"doctor"}, {{"VELLIX_API_TOKEN", ""}});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_FALSE(contains(r.err, "Environment")) << r.err;  // prod
    EXPECT_FALSE(contains(r.err, "Token structure")) << r.err;
    // The names include their padding and mark, so the column layout is checked as well. All three
    // checks give the same message and hint.
    for (const char* name : {"Token source        !", "Workers access      !", "Public API access   !"}) {
        EXPECT_TRUE(contains(r.err, std::string("  ") + name +
                                        "  no token found\n"
                                        "                         hint: run `vlx login` to authenticate\n"))
            << name << "\n"
            << r.err;
    }
    EXPECT_TRUE(contains(r.err, "  Pending login       !  login session in progress\n")) << r.err;
    // Comparing the full list shows that the update check still runs and that neither API is
    // called without a token.
    EXPECT_EQ(request_lines(), std::vector<std::string>{"GET /latest.txt"});
}

}  // namespace
}  // namespace vlx
