// A library that the program opens on first use and that cannot be loaded: each command that
// needs it fails with the loader's reason and its exit status, sends nothing and leaves no core;
// the commands that do not need it still work. The library is replaced by an empty file for one
// run alone, in a user and mount namespace of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "signin_fixture.h"
#include "signing_key.h"
#include "support/installed.h"
#include "support/process.h"
#include "support/tar_writer.h"

namespace vlx::test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The system's file of a library the loader finds by its soname; empty when none is found.
std::string system_library(const std::string& soname) {
    for (const char* dir : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/usr/lib"}) {
        std::filesystem::path path = std::filesystem::path(dir) / soname;
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return path.string();
    }
    return {};
}

constexpr const char* kUnshare = "/usr/bin/unshare";

class EnvironmentFailuresE2E : public SignInE2E {
protected:
    void SetUp() override {
        VLX_SKIP_UNLESS_INSTALLED(kUnshare, "/bin/sh");
        // Containers and hardened kernels may refuse namespaces to an unprivileged user.
        std::filesystem::path target = home.root() / "mount-probe";
        write_file(target, "");
        RunOptions probe;
        probe.program = kUnshare;
        probe.args = {"-rm", "/bin/sh", "-c", "mount --bind /dev/null \"$0\"", target.string()};
        probe.env = home.env();
        RunResult r = run(probe);
        if (r.exit_code != 0) GTEST_SKIP() << "no user and mount namespace for the test here: " << r.err;
    }

    // A run of vlx that finds `replacement` (an empty file, or another library) where the
    // system's `soname` is.
    RunOptions hiding(const std::string& soname, std::vector<std::string> args, std::map<std::string, std::string> e,
                      const std::string& replacement = "/dev/null") const {
        std::string library = system_library(soname);
        EXPECT_FALSE(library.empty()) << soname << " not found";
        RunOptions o;
        o.program = kUnshare;
        o.args = {"-rm",       "/bin/sh", "-c",           "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"",
                  replacement, library,   VLX_BINARY_PATH};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.env = std::move(e);
        return o;
    }

    std::vector<RunResult> run_hiding(const std::string& soname, const std::vector<std::vector<std::string>>& commands,
                                      const std::map<std::string, std::string>& e) {
        std::vector<RunOptions> runs;
        for (const auto& args : commands) runs.push_back(hiding(soname, args, e));
        std::vector<RunResult> results = run_all(runs);
        for (const RunResult& r : results) record(r);
        return results;
    }
};

TEST_F(EnvironmentFailuresE2E, WithoutLibcurlTheNetworkCommandsFailWithTheReasonAndTheOthersWork) {
    save_file_login("prod", "w1", "Acme", kToken);
    auto e = env();
    auto results = run_hiding("libcurl.so.4",
                              {{"whoami"}, {"workers", "list"}, {"--version"}, {"experiments", "enable", "kelt"}}, e);
    for (std::size_t i : {0, 1}) {
        const RunResult& r = results[i];
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_EQ(r.out, "") << r.describe();
        EXPECT_EQ(r.err.rfind("error: Failed to build the HTTP client: libcurl could not be loaded: ", 0), 0u)
            << r.describe();
        EXPECT_TRUE(contains(r.err, "libcurl.so.4")) << r.describe();  // the loader's reason names the file
        EXPECT_FALSE(contains(r.err, "internal error")) << r.describe();
    }
    EXPECT_EQ(results[2].exit_code, 0) << results[2].describe();
    EXPECT_EQ(results[2].out, "vlx 0.23.38\n");
    EXPECT_EQ(results[3].exit_code, 0) << results[3].describe();
    EXPECT_TRUE(contains(results[3].err, "Experiment \"kelt\" enabled")) << results[3].describe();

    // A library that loads but is not libcurl: the first function it lacks is the reason.
    std::string libc = system_library("libc.so.6");
    ASSERT_FALSE(libc.empty());
    RunResult other = run(hiding("libcurl.so.4", {"whoami"}, e, libc));
    record(other);
    EXPECT_EQ(other.exit_code, 1) << other.describe();
    EXPECT_EQ(other.err.rfind("error: Failed to build the HTTP client: libcurl could not be loaded: ", 0), 0u)
        << other.describe();
    EXPECT_TRUE(contains(other.err, "curl_global_init")) << other.describe();
    EXPECT_EQ(svc.request_count(), 0u);
}

// Each library through each family of commands that needs it: the command's own message, the
// library named as one that could not be loaded with the loader's reason, the exit status, and no
// hint that points at what the user gave (the keychain's hint offers the file store instead).
TEST_F(EnvironmentFailuresE2E, ALibraryThatCannotBeLoadedIsNamedByEveryCommandThatNeedsIt) {
    constexpr const char* kDatabase = "11111111-1111-4111-8111-111111111111";
    constexpr const char* kDataSource = "22222222-2222-4222-8222-222222222222";
    save_file_login("prod", "w1", "Acme", kToken);
    std::filesystem::path key = home.root() / "key.pem";
    write_file(key, kSigningKey);
    std::filesystem::path skill = home.root() / "pdf-tools";
    write_file(skill / "SKILL.md", "---\nname: pdf-tools\ndescription: Fill in PDF forms.\n---\n\n# PDF tools\n");
    write_file(skill / "scripts" / "run.py", "print('hi')\n");
    svc.on("GET", std::string("/v1/databases/") + kDatabase,
           Reply::json(200, std::string(R"({"data_sources":[{"id":")") + kDataSource + R"(","name":"Skills"}]})"));
    svc.on(
        "GET", std::string("/v1/data_sources/") + kDataSource,
        Reply::json(200, R"({"object":"data_source","title":[{"plain_text":"Team skills"}],)"
                         R"("properties":{"Name":{"id":"title","type":"title"},)"
                         R"("Description":{"id":"desc","type":"rich_text"},"Files":{"id":"files","type":"files"}}})"));
    svc.on("GET", "/openapi.json", Reply::json(200, read_file(std::string(VLX_TEST_DATA_DIR) + "/openapi/small.json")));
    svc.on("POST", "/api/v3/workersCliLoginInit",
           Reply::json(200, R"({"sessionId":"sess-1","verificationCode":"WXYZ-1234",)"
                            R"("browserUrl":"https://app.example/cli-login"})"));
    svc.on("POST", "/api/v3/workersCliLoginRedeem",
           Reply::json(200, std::string(R"({"status":"confirmed","token":")") + kToken +
                                R"(","spaceId":"w1","spaceName":"Acme"})"));
    using Env = std::map<std::string, std::string>;
    const std::string keychain_hint = "hint: Set VELLIX_KEYRING=0 to use file-based auth";
    struct Case {
        const char* name;
        std::string soname;  // the file made unloadable
        std::vector<std::string> args;
        std::function<void(Env&)> setup;
        std::string message;   // the error's own message, before the cause
        std::string library;   // the one the cause names
        std::string hint;      // the start of the one hint; none when empty
        std::size_t requests;  // to the service
    };
    auto public_api = [](Env& e) { e["VELLIX_API_TOKEN"] = "tok-public"; };
    auto keychain = [](Env& e) { e.erase("VELLIX_KEYRING"); };
    const Case cases[] = {
        {"signing a token exchange",
         "libcrypto.so.3",
         {"tokens", "rotate", "--private-key", key.string()},
         [](Env& e) {
             e["VELLIX_API_TOKEN"] = "old-token";
             e["VELLIX_CLIENT_ID"] = "client-1";
         },
         "Failed to sign the client assertion",
         "libcrypto",
         "",
         0},
        // libcurl needs libcrypto and libssl for TLS: without them no request can be made.
        {"TLS of a request (libcrypto)",
         "libcrypto.so.3",
         {"whoami"},
         [](Env&) {},
         "Failed to build the HTTP client",
         "libcurl",
         "",
         0},
        {"TLS of a request (libssl)",
         "libssl.so.3",
         {"workers", "list"},
         [](Env&) {},
         "Failed to build the HTTP client",
         "libcurl",
         "",
         0},
        {"request",
         "libcurl.so.4",
         {"api", "/v1/users/me"},
         public_api,
         "Failed to build the HTTP client",
         "libcurl",
         "",
         0},
        {"writing a ZIP archive",
         "libarchive.so.13",
         {"skills", "create", kDatabase, skill.string()},
         [&](Env& e) {
             public_api(e);
             e["VELLIX_CLI_EXPERIMENTS"] = "skills";
         },
         "Failed to process ",
         "libarchive",
         "",
         2},
        {"reading the OpenAPI description",
         "libsimdjson.so.14",
         {"api", "ls"},
         [&](Env& e) {
             public_api(e);
             e["VELLIX_API_DOCS_BASE_URL"] = svc.base_url();
         },
         "Failed to read the OpenAPI description",
         "the OpenAPI reader",
         "",
         1},
        {"keychain read",
         "libsecret-1.so.0",
         {"whoami"},
         keychain,
         "Failed to fetch token from keychain",
         "libsecret",
         keychain_hint,
         0},
        {"keychain write",
         "libsecret-1.so.0",
         {"login", "poll"},
         [&](Env& e) {
             keychain(e);
             ASSERT_EQ(vlx({"login", "--no-browser"}, e).exit_code, 0);
             svc.clear_requests();
         },
         "Failed to store token in keychain",
         "libsecret",
         keychain_hint,
         1},
        {"keychain delete",
         "libsecret-1.so.0",
         {"logout"},
         keychain,
         "Failed to delete token from keychain",
         "libsecret",
         keychain_hint,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env e = env();
        c.setup(e);
        svc.clear_requests();
        RunOptions o = hiding(c.soname, c.args, e);
        o.cwd = home.root().string();
        RunResult r = run(o);
        record(r);
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_EQ(r.out, "") << r.describe();
        EXPECT_TRUE(r.err.starts_with("error: " + c.message)) << r.describe();
        // The cause is on the error's own line, after the message, and the loader's reason names the file.
        const std::size_t line_end = r.err.find('\n');
        const std::size_t cause = r.err.find(": " + c.library + " could not be loaded: ");
        EXPECT_LT(cause, line_end) << r.describe();
        EXPECT_LT(r.err.find(c.soname, cause), line_end) << r.describe();
        EXPECT_EQ(r.err.find("hint:"), c.hint.empty() ? std::string::npos : r.err.find(c.hint)) << r.describe();
        EXPECT_FALSE(contains(r.err, "internal error")) << r.describe();
        EXPECT_EQ(svc.request_count(), c.requests) << r.describe();
    }
}

// The archive library: a download fails with the reason once the archive is in, and leaves nothing
// where it was to go.
TEST_F(EnvironmentFailuresE2E, WithoutLibarchiveADownloadFailsWithTheReasonAndLeavesNothing) {
    constexpr const char* kWorkerId = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
    save_file_login("prod", "w1", "Acme", kToken);
    FakeService blobs;
    std::filesystem::path archive = home.root() / "source.tar.gz";
    write_tar_gz(archive, {tar_file("package.json", "{}")});
    Reply blob = Reply::empty(200);
    blob.body = read_file(archive);
    blobs.on("GET", "/source.tar.gz", blob);
    svc.on("POST", "/api/v3/workersDownloadSource",
           Reply::json(200, std::string(R"({"workerId":")") + kWorkerId + R"(","spaceId":"w1","downloadUrl":")" +
                                blobs.url("/source.tar.gz") + R"("})"));

    RunOptions o = hiding("libarchive.so.13", {"workers", "download", kWorkerId, "--dir", "out"}, env());
    o.cwd = home.root().string();
    RunResult r = run(o);
    record(r);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err.rfind("error: Failed to read source archive: libarchive could not be loaded: ", 0), 0u)
        << r.describe();
    EXPECT_TRUE(contains(r.err, "libarchive.so.13")) << r.describe();
    EXPECT_FALSE(std::filesystem::exists(home.root() / "out"));
}

}  // namespace
}  // namespace vlx::test
