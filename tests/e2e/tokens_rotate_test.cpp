// `vlx tokens rotate` against the fake token endpoint, with keys made by the
// `openssl` program; the endpoint's side checks the assertion with OpenSSL.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "support/fake_service.h"
#include "support/installed.h"
#include "support/jwt_check.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using vlx::test::FakeService;
using vlx::test::Reply;
using vlx::test::TempDir;
using vlx::test::TempHome;

// Runs `vlx tokens rotate` against a fake service and checks the exit code, both output streams,
// the posted form and the token file left on disk. A typical test sets the endpoint's reply, takes
// env(), which points the program at the service and at a key file, adjusts a few variables and
// calls rotate(). Key files come from Keys, which runs openssl on demand and is shared by the
// suite, while the home and the service are new for each test. Tests of early refusals count the
// requests to show that nothing was sent.
constexpr const char* kEndpoint = "/v1/oauth/token";
// Expected after a gateway error, a dropped connection or an answer whose token is refused. The
// cases with an OAuth error code, or with an answer that can't be parsed, end without it.
constexpr const char* kRetryHint = "  hint: Your current token still works. Retry with the same token.\n";

// Keys made by `openssl` on first use and shared by the tests of one process
// (a 4,096-bit RSA key takes a moment to make).
class Keys {
public:
    // A name with a recipe gets its file on the first call and just its path after that. A name
    // without one gets a path where no file is ever made, which RefusedKeys uses for its missing
    // key.
    std::string path(const std::string& name) {
        std::string file = file_of(name);
        if (!made_.contains(name) && recipes().contains(name)) {
            made_.insert(name);
            make(name);
        }
        return file;
    }
    // The file on disk is the cache here, not made_. Calling path(name) for the -in argument makes
    // the private key first if no test has asked for it yet.
    std::string public_key(const std::string& name) {
        std::string out = file_of(name + ".pub");
        if (!fs::exists(out)) openssl({"pkey", "-in", path(name), "-pubout", "-out", out});
        return vlx::test::read_file(out);
    }

private:
    using Recipe = std::vector<std::string>;
    // Each recipe is an openssl command line without its output, and for a derived form without
    // its input; make() adds both. The entry for cert-then-p256 is empty but must be present,
    // because path() makes only names it finds here.
    static const std::map<std::string, Recipe>& recipes() {
        static const std::map<std::string, Recipe> r = {
            {"rsa2048", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}},
            {"rsa4096", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:4096"}},
            {"p256", {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"}},
            {"rsa1024", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024"}},
            {"p384", {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"}},
            // Forms made from the keys above: "<" names the source key.
            {"rsa4096-pkcs1", {"<rsa4096", "pkey", "-traditional"}},
            {"p256-sec1", {"<p256", "pkey", "-traditional"}},
            {"p256-no-public", {"<p256", "ec", "-no_public"}},
            {"p256-encrypted", {"<p256", "pkey", "-aes256", "-passout", "pass:secret"}},
            {"cert", {"<p256", "req", "-x509", "-new", "-subj", "/CN=test", "-days", "1"}},
            {"cert-then-p256", {}},
        };
        return r;
    }
    // Public keys go through here too: "p256" becomes p256.pem and "p256.pub" becomes
    // p256.pub.pem.
    std::string file_of(const std::string& name) const { return (dir_.path() / (name + ".pem")).string(); }

    // Gets its sources through path(), which may call back into this method. Asking for cert on a
    // fresh object therefore makes p256 first. The recursion ends because the source keys have
    // recipes that start from nothing.
    void make(const std::string& name) {
        // The certificate comes first, so the program has to pass over one PEM block to find the
        // key. The certificate alone is one of the refused files.
        if (name == "cert-then-p256") {
            vlx::test::write_file(file_of(name),
                                  vlx::test::read_file(path("cert")) + vlx::test::read_file(path("p256")));
            return;
        }
        // A copy, since the shared table is const and the arguments are edited below.
        Recipe args = recipes().at(name);
        // For p256-sec1, {"<p256", "pkey", "-traditional"} turns into pkey -traditional -in
        // p256.pem -out p256-sec1.pem, with both files in dir_.
        if (args.front().starts_with("<")) {
            std::string source = path(args.front().substr(1));
            // The source name has to be read before this, and the marker has to be gone before the
            // next line, which expects the openssl subcommand at the front.
            args.erase(args.begin());
            // For req, -in would name a certificate request; the signing key is given with -key.
            args.push_back(args.front() == "req" ? "-key" : "-in");
            args.push_back(source);
        }
        args.push_back("-out");
        args.push_back(file_of(name));
        openssl(std::move(args));
    }
    // Throws on failure, so that a key that could not be made stops the test there and does not
    // show up later as a puzzling error from vlx. The long timeout leaves room for the 4,096-bit
    // key.
    static void openssl(std::vector<std::string> args) {
        vlx::test::RunOptions options;
        options.program = "/usr/bin/openssl";
        options.args = std::move(args);
        options.env = {{"PATH", "/usr/bin:/bin"}};
        options.timeout = std::chrono::seconds(120);
        auto r = vlx::test::run(options);
        if (r.exit_code != 0) throw std::runtime_error("openssl failed: " + r.describe());
    }
    // Owns all key files, so the paths handed out are good for as long as the Keys object lives.
    TempDir dir_;
    std::set<std::string> made_;
};

// The keys are static because they are slow to make, and they are only read by the tests. The home
// and the service are plain members, so requests, replies and saved state don't carry over from
// one test to the next.
class TokensRotate : public ::testing::Test {
protected:
    // Runs no openssl yet: a key is made when a test first asks for its path. The check for the
    // program can therefore wait until SetUp.
    static void SetUpTestSuite() { keys_ = new Keys(); }
    void SetUp() override { VLX_SKIP_UNLESS_INSTALLED("openssl"); }
    static void TearDownTestSuite() {
        // Deleting the object ends the life of its temporary directory. With the pointer back at
        // null, a repeated run of the suite starts with new keys.
        delete keys_;
        keys_ = nullptr;
    }

    // Gives a complete set of inputs, so that a test changes only what it is about. It may run
    // openssl, because it asks for the path of the key.
    std::map<std::string, std::string> env(const std::string& key = "p256") {
        auto e = home.env();
        e["VELLIX_API_BASE_URL"] = svc.base_url();
        e["VELLIX_CLIENT_ID"] = "client-1";
        e["VELLIX_PRIVATE_KEY_PATH"] = keys_->path(key);
        e["VELLIX_API_TOKEN"] = "old-token";
        return e;
    }
    // The caller's arguments follow the subcommand, global ones such as -v included.
    vlx::test::RunResult rotate(std::vector<std::string> args, std::map<std::string, std::string> e) {
        args.insert(args.begin(), {"tokens", "rotate"});
        return vlx::test::run_vlx(std::move(args), std::move(e));
    }
    // Needs exactly one request to the endpoint since the last clear. Otherwise it returns a
    // marker such as "<2 requests>" or "<absent>", which then appears in the failed comparison and
    // says what went wrong.
    std::string only_form_value(const std::string& name) {
        auto requests = svc.requests_to("POST", kEndpoint);
        if (requests.size() != 1) return "<" + std::to_string(requests.size()) + " requests>";
        for (const auto& [key, value] : vlx::test::parse_form(requests[0].body)) {
            if (key == name) return value;
        }
        return "<absent>";
    }

    static Keys* keys_;
    TempHome home;
    FakeService svc;
};
Keys* TokensRotate::keys_ = nullptr;

TEST_F(TokensRotate, SignsWithEveryAcceptedKeyForm) {
    svc.on("POST", kEndpoint, Reply::json(200, R"({"access_token":"new-token","expires_in":86400,"scope":"x"})"));
    // The public key has its own field because a converted form holds the same key pair as its
    // source: rsa4096-pkcs1 is checked against rsa4096.
    struct Case {
        std::string key;
        std::string public_key;
        std::string alg;
        std::size_t signature_size;
    };
    // An RSA signature is as long as the modulus, so 2,048 bits give 256 bytes and 4,096 bits give
    // 512. An ES256 signature in a JWT is two 32-byte numbers side by side, 64 bytes, and not the
    // DER form that OpenSSL produces by default.
    const Case cases[] = {
        {"rsa2048", "rsa2048", "RS256", 256},       {"rsa4096", "rsa4096", "RS256", 512},
        {"rsa4096-pkcs1", "rsa4096", "RS256", 512}, {"p256", "p256", "ES256", 64},
        {"p256-sec1", "p256", "ES256", 64},         {"cert-then-p256", "p256", "ES256", 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The service outlives the round, and the check for exactly one request below must count
        // this case alone.
        svc.clear_requests();
        auto e = env(c.key);
        e["VELLIX_API_TOKEN"] = "old+token/=~";  // sent as it is
        auto r = rotate({"--key-id", "kid-7"}, e);
        ASSERT_EQ(r.exit_code, 0) << r.describe();
        // Standard output is a pipe: the token alone.
        EXPECT_EQ(r.out, "new-token\n");
        // 86,400 seconds are exactly one day, which also covers the singular.
        EXPECT_EQ(r.err, "The new token expires in 1 day.\n");

        auto requests = svc.requests_to("POST", kEndpoint);
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
        // The client proves itself with the signed assertion in the form, so no bearer header may
        // go along.
        EXPECT_FALSE(request.has_header("Authorization"));
        EXPECT_FALSE(request.has_header("Vellix-Version"));
        auto form = vlx::test::parse_form(request.body);
        // Guards the indexed reads below. Comparing by index also fixes the order of the fields.
        ASSERT_EQ(form.size(), 5u);
        EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"grant_type",
                                                                "urn:ietf:params:oauth:grant-type:token-exchange"}));
        // In a form body a bare plus sign means a space and an equals sign separates name and
        // value, so this token arrives whole only if it was escaped.
        EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"subject_token", "old+token/=~"}));
        EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"subject_token_type",
                                                                "urn:ietf:params:oauth:token-type:access_token"}));
        EXPECT_EQ(form[3], (std::pair<std::string, std::string>{
                               "client_assertion_type", "urn:ietf:params:oauth:client-assertion-type:jwt-bearer"}));
        EXPECT_EQ(form[4].first, "client_assertion");

        auto jwt = vlx::test::decode_jwt(form[4].second);
        ASSERT_TRUE(jwt.has_value()) << form[4].second;
        // Compared as text and not as parsed JSON, which fixes the order of the members and the
        // absence of spaces.
        EXPECT_EQ(jwt->header_text, R"({"alg":")" + c.alg + R"(","kid":"kid-7","typ":"JWT"})");
        EXPECT_EQ(jwt->signature.size(), c.signature_size);
        // An empty result means that the signature holds; otherwise the returned text shows up in
        // the failure.
        EXPECT_EQ(vlx::test::verify_jwt(*jwt, keys_->public_key(c.public_key)), "");

        const auto& claims = jwt->claims;
        // The audience is the full address of the token endpoint, not just the base URL. Issuer
        // and subject are both the client id.
        EXPECT_EQ(claims.at("aud"), svc.url(kEndpoint));
        EXPECT_EQ(claims.at("iss"), "client-1");
        EXPECT_EQ(claims.at("sub"), "client-1");
        // The assertion is valid for one minute from its time of issue.
        EXPECT_EQ(claims.at("exp").get<std::uint64_t>(), claims.at("iat").get<std::uint64_t>() + 60);
        EXPECT_EQ(claims.at("jti").get<std::string>().size(), 22u);
        // Compact, keys in byte order.
        EXPECT_TRUE(jwt->claims_text.starts_with(R"({"aud":")")) << jwt->claims_text;
        EXPECT_NE(jwt->claims_text.find(R"(,"exp":)"), std::string::npos);
    }
}

// An empty key id counts as none, so the header has no kid member at all. The extra slashes are
// dropped both from the address that is called and from the audience, which would differ if only
// one of them were cleaned up.
TEST_F(TokensRotate, EmptyKeyIdAndTrailingSlashesOfTheBaseUrl) {
    svc.on("POST", kEndpoint, Reply::json(200, R"({"access_token":"n"})"));
    auto e = env();
    e["VELLIX_API_BASE_URL"] = svc.base_url() + "//";
    auto r = rotate({"--key-id", ""}, e);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The answer has no expires_in, and that is reported as a token without an end, not as an
    // error.
    EXPECT_EQ(r.err, "The new token doesn't expire.\n");
    auto jwt = vlx::test::decode_jwt(only_form_value("client_assertion"));
    ASSERT_TRUE(jwt.has_value());
    EXPECT_EQ(jwt->header_text, R"({"alg":"ES256","typ":"JWT"})");
    EXPECT_EQ(jwt->claims.at("aud"), svc.url(kEndpoint));
}

TEST_F(TokensRotate, OutputModesWithoutATokenFile) {
    svc.on("POST", kEndpoint, Reply::json(200, R"({"access_token":"new-token","expires_in":129600})"));
    auto json = rotate({"--json"}, env());
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    EXPECT_EQ(json.out, "{\n  \"expires_in\": 129600,\n  \"token\": \"new-token\"\n}\n");
    // 129,600 seconds are 1.5 days and show as 2, while the 3,600 seconds in the token file test
    // show as 0. The count is rounded to the nearest day, not always up.
    EXPECT_EQ(json.err, "The new token expires in 2 days.\n");

    // The trace shows the request and the answer, never the form or the reply body.
    auto traced = rotate({"-v", "--json"}, env());
    EXPECT_EQ(traced.exit_code, 0) << traced.describe();
    EXPECT_NE(traced.err.find("> POST " + svc.url(kEndpoint)), std::string::npos) << traced.err;
    EXPECT_NE(traced.err.find("< 200"), std::string::npos) << traced.err;
    // Only stderr is searched, since --json rightly prints the new token on standard output. The
    // field name stands for the whole form: if the body were traced, client_assertion would be in
    // it.
    EXPECT_EQ(traced.err.find("old-token"), std::string::npos) << traced.err;
    EXPECT_EQ(traced.err.find("new-token"), std::string::npos) << traced.err;
    EXPECT_EQ(traced.err.find("client_assertion"), std::string::npos) << traced.err;

    auto both = rotate({"--json", "--plain"}, env());
    EXPECT_EQ(both.exit_code, 2) << both.describe();

    // Built by hand because standard output has to be a terminal here. On one the token gets a
    // label, and the terminal turns the line break into "\r\n"; on a pipe the token stands alone.
    vlx::test::RunOptions options;
    options.args = {"tokens", "rotate"};
    options.env = env();
    options.pty_stdout = true;
    auto human = vlx::test::run(options);
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    EXPECT_EQ(human.out, "TOKEN  new-token\r\n");
}

// The file is reached through a symbolic link, so the test also shows that the save goes to the
// target and leaves the link in place.
TEST_F(TokensRotate, ReplacesTheTokenFileKeepingItsMode) {
    svc.on("POST", kEndpoint, Reply::json(200, R"({"access_token":"new-token","expires_in":3600})"));
    TempDir dir;
    fs::path file = dir.path() / "token.txt";
    vlx::test::write_file(file, "file-token\n");
    // Set explicitly, because the mode of a newly written file depends on the umask.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    fs::create_symlink(file, dir.path() / "link");

    auto e = env();
    // --token-file wins over the variable: the form must carry file-token, not this value.
    e["VELLIX_API_TOKEN"] = "ignored";
    auto r = rotate({"--token-file", (dir.path() / "link").string(), "--json"}, e);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // With a token file the JSON leaves the token out, as it has already been saved.
    EXPECT_EQ(r.out, "{\n  \"expires_in\": 3600\n}\n");
    // The message names the real file and not the link. canonical also resolves links higher up,
    // in case the temporary directory lies behind one.
    EXPECT_EQ(r.err,
              "✔ Saved the new token to " + fs::canonical(file).string() + ". The new token expires in 0 days.\n");
    // The line break at the end of the file is not part of the token that is sent.
    EXPECT_EQ(only_form_value("subject_token"), "file-token");

    EXPECT_EQ(vlx::test::read_file(file), "new-token");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
    // that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    // Shows that the save leaves no temporary file beside the target.
    EXPECT_EQ(vlx::test::list_files(dir.path()), (std::vector<std::string>{"link", "token.txt"}));

    // Plain mode prints nothing on standard output either.
    auto plain = rotate({"--token-file", file.string()}, e);
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    EXPECT_EQ(plain.out, "");
}

TEST_F(TokensRotate, TokenFileEditedDuringTheExchangeIsLeftAlone) {
    TempDir dir;
    fs::path file = dir.path() / "token";
    vlx::test::write_file(file, "first");
    // The handler runs while vlx waits for its answer, so the edit falls after the token was read
    // and before the new one would be saved.
    svc.on("POST", kEndpoint, [&](const vlx::test::RecordedRequest&) {
        vlx::test::write_file(file, "edited meanwhile");
        return Reply::json(200, R"({"access_token":"new-token"})");
    });
    auto r = rotate({"--token-file", file.string()}, env());
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    std::string shown = fs::canonical(file).string();
    EXPECT_EQ(r.err, "error: " + shown +
                         " changed during the rotation, so vlx didn't save the new token.\n"
                         "  hint: Check which token the file holds now before retrying.\n");
    // The new token is not printed as a fallback either; the user is told to look at the file.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(vlx::test::read_file(file), "edited meanwhile");
}

TEST_F(TokensRotate, RefusedKeys) {
    const std::string read_hint = "  hint: Pass the PEM private key you made with `openssl genpkey`.\n";
    const std::string unsupported_hint =
        "  hint: Use an EC key on the P-256 curve or an RSA key of at least 2,048 bits.\n";
    // Each of these files holds a private key, but one is too short, one is on another curve and
    // one lacks its public part. They share one message, unlike the files below, from which no key
    // can be read.
    for (const char* name : {"rsa1024", "p384", "p256-no-public"}) {
        auto r = rotate({}, env(name));
        EXPECT_EQ(r.exit_code, 1) << name << "\n" << r.describe();
        EXPECT_EQ(r.err, "error: " + keys_->path(name) + " isn't a supported private key.\n" + unsupported_hint);
    }
    // An encrypted key gets its own reason, so that the user learns to decrypt it, where a lone
    // certificate is just "no private key found".
    auto encrypted = rotate({}, env("p256-encrypted"));
    EXPECT_EQ(encrypted.exit_code, 1) << encrypted.describe();
    EXPECT_EQ(encrypted.err, "error: Failed to read a private key from " + keys_->path("p256-encrypted") +
                                 ": no unencrypted private key found; decrypt the key first\n" + read_hint);
    auto certificate = rotate({}, env("cert"));
    EXPECT_EQ(certificate.err, "error: Failed to read a private key from " + keys_->path("cert") +
                                   ": no private key found\n" + read_hint);
    auto missing = rotate({}, env("nonexistent"));
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_TRUE(missing.err.starts_with("error: Failed to read a private key from " + keys_->path("nonexistent") +
                                        ": No such file or directory"))
        << missing.err;
    // Covers every run above, since the requests are never cleared: a key is checked before
    // anything is sent.
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(TokensRotate, MissingInputsInTheirOrder) {
    TempDir dir;
    // White space alone counts as an empty file.
    vlx::test::write_file(dir.path() / "empty", " \n");
    struct Case {
        const char* name;
        std::map<std::string, std::string> changes;  // an empty value removes the variable
        std::vector<std::string> args;
        int exit_code;
        std::string err;
    };
    // Several cases lack or spoil two inputs to pin down the order. With no client id and no key
    // path the client id is reported; with no token and a key path that doesn't exist the token is
    // reported, so the key file is not read before that. An empty file is shown by its resolved
    // path, a missing one as it was typed.
    const Case cases[] = {
        {"empty client id before the key",
         {{"VELLIX_CLIENT_ID", "-"}, {"VELLIX_PRIVATE_KEY_PATH", ""}},
         {},
         2,
         "error: Missing --client-id.\n  hint: Pass --client-id, or set VELLIX_CLIENT_ID.\n"},
        {"no key path",
         {{"VELLIX_PRIVATE_KEY_PATH", ""}},
         {},
         2,
         "error: Missing --private-key.\n  hint: Pass --private-key, or set VELLIX_PRIVATE_KEY_PATH.\n"},
        {"no token",
         {{"VELLIX_API_TOKEN", ""}, {"VELLIX_PRIVATE_KEY_PATH", "/nonexistent"}},
         {},
         4,
         "error: No token to rotate.\n  hint: Set VELLIX_API_TOKEN to the connection's current token, or pass "
         "--token-file.\n"},
        {"empty token file",
         {},
         {"--token-file", (dir.path() / "empty").string()},
         2,
         "error: " + fs::canonical(dir.path() / "empty").string() + " is empty.\n"},
        {"missing token file", {}, {"--token-file", "no/such/file"}, 1, "error: Failed to read no/such/file\n"},
    };
    for (const Case& c : cases) {
        auto e = env();
        // The map needs two kinds of change: "" removes the variable and "-" sets it to an empty
        // string. The first case uses both, so an empty client id is shown to count as missing.
        for (const auto& [name, value] : c.changes) {
            if (value.empty()) e.erase(name);
            else e[name] = value == "-" ? "" : value;
        }
        auto r = rotate(c.args, e);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.describe();
        EXPECT_EQ(r.err, c.err) << c.name;
    }
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(TokensRotate, RefusedExchanges) {
    struct Case {
        Reply reply;
        int exit_code;
        std::string err;
    };
    // Exit code 4 marks the refusal that points at the user's credentials; the other failures give
    // 5. The body with "error" twice is not trusted for either value, so only the HTTP status is
    // shown. A negative lifetime makes the whole answer unreadable, although it holds a token.
    const Case cases[] = {
        {Reply::text(502, "<html>Bad gateway</html>"), 5,
         std::string("error: Token exchange failed (HTTP 502).\n") + kRetryHint},
        {Reply::json(401, R"({"error":"invalid_client","error_description":"unknown key"})"), 4,
         "error: Token exchange failed (invalid_client): unknown key\n  hint: Check --client-id and --key-id, and "
         "that --private-key matches a signing key on the connection.\n"},
        {Reply::json(400, R"({"error":"invalid_grant","error_description":"expired"})"), 5,
         "error: Token exchange failed (invalid_grant): expired\n"},
        {Reply::json(400, R"({"error":"a","error":"b"})"), 5, "error: Token exchange failed (HTTP 400).\n"},
        {Reply::json(200, R"({"access_token":"t","expires_in":-1})"), 5,
         "error: Failed to parse the token exchange response\n"},
        {Reply::dropped(), 5, std::string("error: Failed to reach the token exchange endpoint\n") + kRetryHint},
    };
    TempDir dir;
    fs::path file = dir.path() / "token";
    vlx::test::write_file(file, "keep-me\n");
    for (const Case& c : cases) {
        // Sets the reply again for the same path in every round, so the newest one has to take the
        // place of the last.
        svc.on("POST", kEndpoint, c.reply);
        auto r = rotate({"--token-file", file.string()}, env());
        EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // One check after the loop is enough, as no round may write the file. The line break is
    // compared too, so even saving the same token again in trimmed form would show.
    EXPECT_EQ(vlx::test::read_file(file), "keep-me\n");
}

// A token that is not visible ASCII is refused where it enters: the exchange's answer (printed or
// saved), the token file and VELLIX_API_TOKEN. Nothing is printed, saved or, for the current
// token, sent.
TEST_F(TokensRotate, TokensThatAreNotVisibleAsciiAreRefused) {
    TempDir dir;
    fs::path file = dir.path() / "token";
    vlx::test::write_file(file, "keep-me\n");
    // The outer white space is ignored when the file is read, so it is the space between the words
    // that gets this token refused.
    fs::path spaced = dir.path() / "spaced";
    vlx::test::write_file(spaced, " two words\n");
    const std::string refused = " holds characters that are not visible ASCII.\n";
    // The request count tells the two kinds apart: 1 when the bad token comes back in the answer,
    // 0 when the current token is refused before it is sent.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string env_token;
        std::size_t requests;
        std::string err;
    };
    const Case cases[] = {
        {"answer printed",
         {"--plain"},
         "old-token",
         1,
         "error: The token in the token exchange answer" + refused + kRetryHint},
        {"answer saved",
         {"--token-file", file.string()},
         "old-token",
         1,
         "error: The token in the token exchange answer" + refused + kRetryHint},
        {"token file",
         {"--token-file", spaced.string()},
         "old-token",
         0,
         "error: The token in " + fs::canonical(spaced).string() + refused +
             "  hint: The file must hold the token alone; spaces and line breaks around it are ignored.\n"},
        {"VELLIX_API_TOKEN",
         {},
         "old\ttoken",
         0,
         "error: The token in VELLIX_API_TOKEN" + refused +
             "  hint: Set VELLIX_API_TOKEN to the token alone, without spaces or line breaks.\n"},
    };
    // The JSON escape decodes to an ESC character inside the token. The last two cases never get
    // this answer.
    svc.on("POST", kEndpoint, Reply::json(200, R"({"access_token":"new\u001b[2Jtoken","expires_in":60})"));
    for (const Case& c : cases) {
        svc.clear_requests();
        auto e = env();
        // The token in the variable is good in the "token file" case, so the refusal there shows
        // that a bad file is not passed over in favour of the variable.
        e["VELLIX_API_TOKEN"] = c.env_token;
        auto r = rotate(c.args, e);
        EXPECT_EQ(r.exit_code, 4) << c.name << "\n" << r.describe();
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(svc.request_count(), c.requests) << c.name;
    }
    // keep-me is still there after the round that had a new token to save, and the listing shows
    // that no partly written file was left behind.
    EXPECT_EQ(vlx::test::read_file(file), "keep-me\n");
    EXPECT_EQ(vlx::test::list_files(dir.path()), (std::vector<std::string>{"spaced", "token"}));
}

}  // namespace
