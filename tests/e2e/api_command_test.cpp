// `vlx api` end to end: raw requests with their body sources, methods, items and uploads, the
// printing of answers and errors, and the lookup forms answered from a small OpenAPI
// description of our own (tests/data/openapi/small.json) served by the fake service.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/process.h"
#include "support/raw_capture.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::FakeService;
using test::Reply;
using test::RunResult;

// The result is a plain bool, so a failed EXPECT_TRUE on it would show only "false"; that is why
// most callers stream the searched text into the assertion.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Sets just the header and the body, so the status stays at Reply's default. It lets a test choose
// the exact spelling of the content type, such as "Application/JSON", which decides how the
// command prints the answer.
Reply typed(std::string content_type, std::string body) {
    Reply r;
    r.headers.emplace_back("Content-Type", std::move(content_type));
    r.body = std::move(body);
    return r;
}

// gtest builds a new fixture object for each TEST_F, so routes, the log of requests and the
// temporary home start afresh. Counts of requests and of description fetches therefore cover one
// test only.
class ApiCommand : public ::testing::Test {
protected:
    // The description is served before each test because a request without an explicit version
    // fetches it to choose the Vellix-Version header, and the lookup forms are answered from it.
    void SetUp() override {
        svc_.on("GET", "/openapi.json",
                Reply::json(200, test::read_file(std::string(VLX_TEST_DATA_DIR) + "/openapi/small.json")));
    }

    // Both base URLs point at the same fake service, so description fetches and API calls land in
    // one log. Without a token the variable is left out altogether rather than set to an empty
    // string.
    std::map<std::string, std::string> env(bool with_token = true) const {
        auto e = home_.env();
        e["VELLIX_API_BASE_URL"] = svc_.base_url();
        e["VELLIX_API_DOCS_BASE_URL"] = svc_.base_url();
        if (with_token) e["VELLIX_API_TOKEN"] = "tok-123";
        return e;
    }

    // Standard input is an optional so that a test can tell "no data given" from data that happens
    // to be empty or blank. Arguments go in without the program name, starting at the subcommand
    // or a global option such as -v.
    RunResult run(std::vector<std::string> args, std::optional<std::string> stdin_data = std::nullopt,
                  bool with_token = true) const {
        test::RunOptions o;
        o.args = std::move(args);
        o.env = env(with_token);
        // The working directory is the root of the temporary home, so that relative names such as
        // `@body.json` find the files the tests put there with home_.write.
        o.cwd = home_.root().string();
        o.stdin_data = std::move(stdin_data);
        return test::run(o);
    }

    // The requests sent to the API (the description fetches left out).
    std::vector<test::RecordedRequest> api_requests() const {
        std::vector<test::RecordedRequest> out;
        // rfind with start position 0 can match only at index 0, which makes it a prefix test.
        // "/v1/items" passes; "/openapi.json", "/reference/get-item.md" and "/pre" do not.
        for (auto& r : svc_.requests())
            if (r.path.rfind("/v1/", 0) == 0) out.push_back(r);
        return out;
    }

    FakeService svc_;
    test::TempHome home_;
};

TEST_F(ApiCommand, GetWithQueryAndHeaderItems) {
    // The keys are out of order and the spacing uneven on purpose: the expected output has sorted
    // keys, no spaces and one closing newline, which shows that the JSON was parsed and written
    // anew rather than copied.
    svc_.on("GET", "/v1/items", Reply::json(200, R"({"b":1, "a":[1, 2]})"));
    // The path lacks its leading slash and has a trailing one; both are put right, giving
    // /v1/items. `==` items become query parameters in the order given, and the repeated page_size
    // is kept twice instead of the last one winning. In the filter value the blank turns into `+`
    // and `&` into `%26`, so it cannot split the query. With no body the method is GET.
    auto r = run({"api", "v1/items/", "page_size==5", "filter==a b&c", "X-Trace:abc", "page_size==6"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "{\"a\":[1,2],\"b\":1}\n");
    EXPECT_EQ(r.err, "");
    auto reqs = api_requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/v1/items?page_size=5&filter=a+b%26c&page_size=6");
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-123");
    EXPECT_EQ(reqs[0].header("Vellix-Version"), "2026-03-11");  // first entry of the description's list
    EXPECT_EQ(reqs[0].header("X-Trace"), "abc");
    EXPECT_EQ(reqs[0].body, "");
}

// A header value longer than the client sends is refused before anything is sent, with the reason
// in the message (libcurl would refuse a head of a mebibyte only once connected, as "Out of memory").
TEST_F(ApiCommand, AHeaderValueLongerThanTheClientSendsIsRefusedWithTheReason) {
    // 64 * 1024 + 1 is 65537 bytes, one more than the 64 KiB limit named in the message, so this
    // pins the refusing side of the boundary.
    auto over = run({"api", "v1/items", "X-Long:" + std::string(64 * 1024 + 1, 'a'), "--vellix-version", "2025-01-01"});
    EXPECT_EQ(over.exit_code, 5) << over.describe();
    EXPECT_EQ(over.out, "");
    EXPECT_EQ(over.err,
              "error: Failed to build public API request: the value of the HTTP header X-Long is longer than 64 KiB\n");
    // The total count can be zero only because the version is given explicitly; otherwise the
    // description might be fetched and counted here.
    EXPECT_EQ(svc_.request_count(), 0u);
}

TEST_F(ApiCommand, PostsANestedBodyBuiltFromItems) {
    svc_.on("POST", "/v1/items", Reply::json(200, "{}"));
    // Brackets build the nesting. `=` gives a string and `:=` parses JSON, so count is the number
    // 10 while a is "1". Each empty `[]` appends a new element, so the two children items make two
    // objects, not one object with both a and b. The JSON on standard input is there to show that
    // it is ignored once inline items exist.
    auto r = run({"api", "/v1/items", "parent[page_id]=abc123", "properties[count]:=10", "children[][a]=1",
                  "children[][b]=2", "--vellix-version", "2025-01-01"},
                 "{\"ignored\":true}");
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    auto reqs = api_requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[0].header("Vellix-Version"), "2025-01-01");
    // Object keys come out sorted, not in the order of the arguments, so children precedes parent
    // although it was given later. The array keeps its order.
    EXPECT_EQ(reqs[0].body,
              R"({"children":[{"a":"1"},{"b":"2"}],"parent":{"page_id":"abc123"},"properties":{"count":10}})");
    // An explicit version needs no description.
    EXPECT_TRUE(svc_.requests_to("GET", "/openapi.json").empty());
}

TEST_F(ApiCommand, BodyFromDataFileAndFromStandardInput) {
    // The method "*" lets one route answer POST, PUT and GET alike, so the recorded method is the
    // command's own choice and not forced by the route.
    svc_.on_regex("*", "/v1/things", Reply::json(200, "{\"ok\":true}"));
    // The blanks around and inside this JSON must be gone from the request: the body is sent as
    // `{"a":1}`, which means it is parsed and written again before sending.
    home_.write("body.json", "  {\"a\": 1}\n");
    // The file name really begins with a blank. `@ x.json` must find it, so whatever follows the
    // `@` has to be used untrimmed.
    home_.write(" x.json", "[2]");

    auto from_file = run({"api", "/v1/things", "--data", "@body.json"});
    EXPECT_EQ(from_file.exit_code, 0) << from_file.describe();
    // An explicit method replaces the POST that a body implies, and its lower-case spelling is
    // sent as PUT.
    auto blank_name = run({"api", "/v1/things", "--data", "@ x.json", "-X", "put"});
    EXPECT_EQ(blank_name.exit_code, 0) << blank_name.describe();
    auto from_stdin = run({"api", "/v1/things"}, "{\"s\":1}\n");
    EXPECT_EQ(from_stdin.exit_code, 0) << from_stdin.describe();
    auto data_at_dash = run({"api", "/v1/things", "--data", "@-"}, "[true]");
    EXPECT_EQ(data_at_dash.exit_code, 0) << data_at_dash.describe();
    // Standard input holding nothing but whitespace counts as no body, so the method falls back to
    // GET and there is no JSON error.
    auto blank_stdin = run({"api", "/v1/things", "page_size==5"}, " \n\t\n");
    EXPECT_EQ(blank_stdin.exit_code, 0) << blank_stdin.describe();

    auto reqs = api_requests();
    ASSERT_EQ(reqs.size(), 5u);
    std::vector<std::pair<std::string, std::string>> sent;
    for (auto& q : reqs) sent.emplace_back(q.method, q.body);
    // The runs follow one another, each finished before the next starts, so the log has the same
    // order as the calls above and can be compared as a whole.
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{{"POST", "{\"a\":1}"},
                                                                      {"PUT", "[2]"},
                                                                      {"POST", "{\"s\":1}"},
                                                                      {"POST", "[true]"},
                                                                      {"GET", ""}}));
}

TEST_F(ApiCommand, BodySourceAndMethodErrors) {
    home_.write("empty.json", "");
    struct Case {
        std::vector<std::string> args;
        // nullopt runs the command without data for standard input, so the error must come from
        // the arguments. The one row that sets it checks the message for standard input itself.
        std::optional<std::string> stdin_data;
        int exit_code;
        std::string error;  // the report's first line
        // An empty hint means that the row does not check for one, not that the report must lack
        // it.
        std::string hint;
    };
    // The exit codes fall into two groups: 5 for input refused for its form (two sources, blank
    // data, no file name, a bad method or item) and 1 for a file that cannot be read or text that
    // is not JSON. Hence `--data "   "` gives 5 but `--data "{"` gives 1. The rows with `-x` and
    // `--` show that the word after the data option is taken as its value even when it looks like
    // an option.
    const std::vector<Case> cases = {
        {{"--data", "{\"a\":1}", "name=x"},
         std::nullopt,
         5,
         "error: Request body can come from only one source, but got: --data, inline body inputs.",
         "  hint: Use either `--data` or `path=value` / `path:=json` inputs, not both; implicit stdin is ignored when "
         "either is provided."},
        {{}, "x", 1, "error: Invalid JSON from stdin", ""},
        {{"--data", "   "},
         std::nullopt,
         5,
         "error: --data requires a valid JSON value.",
         "  hint: Pass a JSON string such as `--data '{\"foo\":\"bar\"}'`, a file such as `--data @body.json`, or "
         "stdin with `--data @-`."},
        {{"--data", "@empty.json"}, std::nullopt, 5, "error: --data @empty.json requires a valid JSON value.", ""},
        {{"--data", "@"},
         std::nullopt,
         5,
         "error: `--data @` is missing a file path.",
         "  hint: Use `--data @path/to/body.json` or `--data @-` to read from stdin."},
        {{"--data", "@missing.json"}, std::nullopt, 1, "error: Failed to read request JSON from missing.json", ""},
        {{"--data", "{"}, std::nullopt, 1, "error: Invalid JSON from --data", ""},
        {{"--data", "-x"}, std::nullopt, 1, "error: Invalid JSON from --data", ""},
        {{"-d", "--"}, std::nullopt, 1, "error: Invalid JSON from --data", ""},
        {{"-X", "GE T"},
         std::nullopt,
         5,
         "error: Invalid HTTP method `GE T`.",
         "  hint: Use a standard method such as GET, POST, PATCH, PUT, or DELETE."},
        {{"-X", "g@t"}, std::nullopt, 5, "error: Invalid HTTP method `g@t`.", ""},
        {{"a.[b]=1"},
         std::nullopt,
         5,
         "error: Failed to parse inline request input: unexpected input: a.[b]=1",
         "  hint: Use `Header:Value`, `name==value`, `path=value`, or `path:=json`."},
        {{"a[5000000]=1"},
         std::nullopt,
         5,
         "error: Failed to parse inline request input: array index too large in a[5000000]=1",
         ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"api", "/v1/things"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run(args, c.stdin_data);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
        EXPECT_EQ(r.out, "");
        // Compares the first line alone. If the output has no newline, find returns npos and
        // substr takes the whole text, so the comparison still works.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.error) << r.describe();
        if (!c.hint.empty()) {
            // The newlines on both sides require the hint to be a complete line of the report,
            // with its two-space indent.
            EXPECT_TRUE(contains(r.err, "\n" + c.hint + "\n")) << r.describe();
        }
    }
    // Checked once after the loop, so it covers all rows: none of these mistakes may be found only
    // after a request has gone out.
    EXPECT_TRUE(api_requests().empty());
}

// The fake service's server library keeps neither multipart bodies nor bodies of GET requests
// as sent: these requests go to a raw capture.
TEST_F(ApiCommand, RawBodiesOfUploadsAndGets) {
    // The 12 bytes are the eight-byte PNG signature and the four letters DATA. They include CR, LF
    // and a byte that is not valid UTF-8, so any text conversion on the way would show.
    home_.write("photo.png", std::string("\x89PNG\r\n\x1a\nDATA", 12));
    // Each call starts its own capture, runs the command against it and returns the whole request,
    // head and body, as text. run() does not fit here because the base URL has to point at the
    // capture instead of the fake service.
    auto send = [&](std::vector<std::string> words, std::optional<std::string> stdin_data) {
        test::RawCapture raw;
        test::RunOptions o;
        o.args = {"api"};
        o.args.insert(o.args.end(), words.begin(), words.end());
        // With a version given the command needs no description, so the exchange with the capture
        // is the one request of the run.
        o.args.insert(o.args.end(), {"--vellix-version", "2026-03-11"});
        o.env = env();
        o.env["VELLIX_API_BASE_URL"] = raw.url("");
        o.cwd = home_.root().string();
        o.stdin_data = std::move(stdin_data);
        auto r = test::run(o);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_TRUE(contains(r.err, "Request completed")) << r.describe();
        return raw.request();
    };
    std::string upload = send({"/v1/file_uploads/abc/send", "--file", "photo.png"}, std::nullopt);
    // rfind from position 0 compares the beginning of the request, so the request line must match
    // exactly. A file upload without `-X` is sent as POST.
    EXPECT_EQ(upload.rfind("POST /v1/file_uploads/abc/send HTTP/1.1\r\n", 0), 0u) << upload;
    // The search is case-sensitive: the request's own header is expected in lower case, while the
    // header inside the form part just below is written `Content-Type`.
    EXPECT_TRUE(contains(upload, "content-type: multipart/form-data; boundary=")) << upload;
    // The part's type, image/png, is not given on the command line. The file's bytes must follow
    // the blank line unchanged.
    EXPECT_TRUE(contains(upload, "name=\"file\"; filename=\"photo.png\"\r\nContent-Type: image/png\r\n\r\n" +
                                     std::string("\x89PNG\r\n\x1a\nDATA", 12)))
        << upload;

    // Standard input's JSON object becomes the text fields of the form.
    std::string patched = send({"/v1/file_uploads/abc/send", "--file", "photo.png", "-X", "PATCH"}, "{\"part\":\"1\"}");
    EXPECT_EQ(patched.rfind("PATCH /v1/file_uploads/abc/send HTTP/1.1\r\n", 0), 0u) << patched;
    // The JSON string "1" becomes the bare text 1, without its quotes, in a part that carries a
    // name but no filename.
    EXPECT_TRUE(contains(patched, "name=\"part\"\r\n\r\n1\r\n")) << patched;

    // Data on standard input would normally make this a POST; the explicit `get` keeps it a GET
    // and the body is still sent.
    std::string get = send({"/v1/things", "-X", "get"}, "{\"g\":1}");
    EXPECT_EQ(get.rfind("GET /v1/things HTTP/1.1\r\n", 0), 0u) << get;
    // The body must be the very end of the request, right after the blank line that closes the
    // head. A chunked body would have sizes around it and fail this check.
    EXPECT_TRUE(get.ends_with("\r\n\r\n{\"g\":1}")) << get;
}

TEST_F(ApiCommand, AnswersArePrintedByContentType) {
    // An answer without a body leaves standard output empty and puts the notice on standard error,
    // so that a script reading the output gets nothing to misread.
    svc_.on("DELETE", "/v1/gone", Reply::empty(204));
    svc_.on("GET", "/v1/md", typed("text/markdown", "{\"x\":1}"));
    svc_.on("GET", "/v1/broken", Reply::json(200, "not json"));
    svc_.on("GET", "/v1/upper", typed("Application/JSON", "{\"b\":1, \"a\":2}"));
    svc_.on("GET", "/v1/problem", typed("application/problem+json", "{\"b\":1, \"a\":2}"));

    auto gone = run({"api", "/v1/gone", "-X", "delete"});
    EXPECT_EQ(gone.exit_code, 0) << gone.describe();
    EXPECT_EQ(gone.out, "");
    EXPECT_TRUE(contains(gone.err, "Request completed")) << gone.err;

    // The body would parse as JSON, but its type is markdown, so it is printed as received with no
    // newline added.
    EXPECT_EQ(run({"api", "/v1/md"}).out, "{\"x\":1}");
    // Declared as JSON but not parseable: the text is passed through instead of being turned into
    // an error.
    EXPECT_EQ(run({"api", "/v1/broken"}).out, "not json");
    // The type is compared with regard to case, so `Application/JSON` is not taken as JSON and the
    // body keeps its key order and spacing.
    EXPECT_EQ(run({"api", "/v1/upper"}).out, "{\"b\":1, \"a\":2}");
    // A type ending in `+json` does count as JSON, so the keys are sorted and a newline is added.
    EXPECT_EQ(run({"api", "/v1/problem"}).out, "{\"a\":2,\"b\":1}\n");
}

// Bodies printed as received go out as they arrive: exactly the bytes received, leading blanks
// held back only until something else comes, a body of blanks alone reported as completed.
TEST_F(ApiCommand, AnswersNotPrintedAsJsonAreStreamed) {
    using test::Chunk;
    // The length has to be given because the first byte is NUL; built from the literal alone, the
    // string would be empty.
    const std::string binary("\0\xff\xfe binary \x1b[31m\r\n", 17);
    // The leading blanks are spread over two chunks, so they have to be held across chunk borders
    // and then printed in full once the binary chunk arrives. The last chunk of 100000 bytes makes
    // the body larger than a small buffer.
    svc_.on("GET", "/v1/blob",
            Reply::stream(200, "application/octet-stream",
                          {Chunk{" \n"}, Chunk{"\t"}, Chunk{binary}, Chunk{std::string(100000, 'x')}}));
    svc_.on("GET", "/v1/blanks", Reply::stream(200, "text/plain", {Chunk{" "}, Chunk{"\r\n\t\f"}}));
    Reply cut = Reply::stream(200, "text/plain", {Chunk{"arrived "}, Chunk{"before the cut"}});
    // The reply is cut off in the middle of the body, after its chunks, so the command sees a
    // broken transfer and not a short but complete answer.
    cut.drop = Reply::Drop::mid_body;
    svc_.on("GET", "/v1/cut", cut);

    auto blob = run({"api", "/v1/blob"});
    EXPECT_EQ(blob.exit_code, 0) << blob.describe();
    EXPECT_EQ(blob.out, " \n\t" + binary + std::string(100000, 'x'));
    EXPECT_EQ(blob.err, "");

    auto blanks = run({"api", "/v1/blanks"});
    EXPECT_EQ(blanks.exit_code, 0) << blanks.describe();
    EXPECT_EQ(blanks.out, "");
    EXPECT_TRUE(contains(blanks.err, "Request completed")) << blanks.err;

    // What arrived is already out when the transfer breaks.
    auto broken = run({"api", "/v1/cut"});
    EXPECT_EQ(broken.exit_code, 5) << broken.describe();
    EXPECT_EQ(broken.out, "arrived before the cut");
    EXPECT_TRUE(broken.err.starts_with("error: Failed to read the public API response body")) << broken.err;

    // The trace shows the body as it passes; what is printed is unchanged.
    auto traced = run({"-v", "api", "/v1/blob"});
    EXPECT_EQ(traced.exit_code, 0) << traced.describe();
    EXPECT_EQ(traced.out, blob.out);
    // The count is for the whole body across its four chunks: 2 + 1 + 17 + 100000 = 100020 bytes,
    // held-back blanks included.
    EXPECT_TRUE(contains(traced.err, "\n< <binary body, 100020 bytes>\n")) << traced.err;

    // Text that is not UTF-8 is traced as its byte count, never as lossy text; a character cut
    // across two chunks is shown whole.
    svc_.on("GET", "/v1/latin", Reply::stream(200, "text/plain", {Chunk{"ca"}, Chunk{"f\xE9"}}));
    // C3 A9 is the UTF-8 form of one character, split here between the chunks. Judging each chunk
    // alone would call both invalid, so the check has to carry over the border.
    svc_.on("GET", "/v1/utf8", Reply::stream(200, "text/plain", {Chunk{"caf\xC3"}, Chunk{"\xA9\n"}}));
    auto latin = run({"-v", "api", "/v1/latin"});
    EXPECT_EQ(latin.exit_code, 0) << latin.describe();
    EXPECT_EQ(latin.out, "caf\xE9");
    // The four bytes are c, a, f and E9. In UTF-8, E9 opens a three-byte sequence, and as nothing
    // follows it the body is not valid text.
    EXPECT_TRUE(contains(latin.err, "\n< <binary body, 4 bytes>\n")) << latin.err;
    // EF BF BD is the UTF-8 form of U+FFFD, the character a lossy conversion puts in place of bad
    // bytes.
    EXPECT_FALSE(contains(latin.err, "\xEF\xBF\xBD")) << latin.err;
    auto utf8 = run({"-v", "api", "/v1/utf8"});
    EXPECT_EQ(utf8.out, "caf\xC3\xA9\n");
    EXPECT_TRUE(contains(utf8.err, "\n< caf\xC3\xA9\n")) << utf8.err;
}

// A path of slashes only is empty once normalised: the URL is the base URL alone.
TEST_F(ApiCommand, PathOfSlashesOnlyRequestsTheBaseUrl) {
    svc_.on("GET", "/pre", Reply::json(200, "{}"));
    auto e = env();
    // The base URL itself ends in a slash, which must go as well: the request is expected at /pre,
    // not /pre/. The documentation base from env() stays without the prefix, so the description is
    // still found at /openapi.json.
    e["VELLIX_API_BASE_URL"] = svc_.base_url() + "/pre/";
    test::RunOptions o;
    o.args = {"api", "///"};
    o.env = e;
    auto r = test::run(o);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    std::vector<std::string> paths;
    for (const auto& request : svc_.requests()) paths.push_back(request.method + " " + request.path);
    // The full log is compared here, as api_requests() would drop /pre. The order matters too: no
    // version is given, so the description is read before the request can be built.
    EXPECT_EQ(paths, (std::vector<std::string>{"GET /openapi.json", "GET /pre"}));
}

TEST_F(ApiCommand, ErrorAnswersAndRefusals) {
    svc_.on("GET", "/v1/missing", Reply::json(404, R"({"code":"object_not_found","message":"Nope"})"));
    svc_.on("GET", "/v1/users/me", Reply::json(401, R"({"code":"unauthorized","message":"Bad token"})"));

    // The exit code tells the kinds of failure apart: 5 for an ordinary error answer such as this
    // 404, and 4 for the 401 below and for a missing token.
    auto missing = run({"api", "/v1/missing"});
    EXPECT_EQ(missing.exit_code, 5) << missing.describe();
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(contains(missing.err, "Nope")) << missing.err;

    auto unauthorized = run({"api", "/v1/users/me"});
    EXPECT_EQ(unauthorized.exit_code, 4) << unauthorized.describe();
    EXPECT_EQ(unauthorized.out, "");

    // Run without a token on purpose. The exit code is 5 and not 4, so the path is refused before
    // the token is looked for.
    auto oauth = run({"api", "/v1/oauth/token", "-X", "POST"}, std::nullopt, /*with_token=*/false);
    EXPECT_EQ(oauth.exit_code, 5) << oauth.describe();
    EXPECT_EQ(oauth.err,
              "error: OAuth endpoints are not yet supported by `vlx api`.\n  hint: Use `vlx api ls` to inspect the "
              "currently supported public API surface.\n");

    // No token: refused before standard input is read (it is not JSON here).
    auto no_token = run({"api", "/v1/users/me"}, "not json", /*with_token=*/false);
    EXPECT_EQ(no_token.exit_code, 4) << no_token.describe();
    EXPECT_FALSE(contains(no_token.err, "stdin")) << no_token.err;

    // The two requests are those answered with 404 and 401; the OAuth path and the missing token
    // were both stopped before sending.
    EXPECT_EQ(api_requests().size(), 2u);
}

TEST_F(ApiCommand, HelpForms) {
    // Without arguments the usage goes to standard error with exit code 2, whereas an explicit
    // `--help` below prints to standard output and succeeds.
    auto bare = run({"api"});
    EXPECT_EQ(bare.exit_code, 2) << bare.describe();
    EXPECT_TRUE(contains(bare.err, "Usage: vlx api")) << bare.err;

    auto help = run({"api", "--help"});
    EXPECT_EQ(help.exit_code, 0) << help.describe();
    EXPECT_TRUE(contains(help.out, "Request Input Syntax:\n  Extra arguments after <PATH>")) << help.out;
    EXPECT_TRUE(
        contains(help.out, "  XDG_CONFIG_HOME             XDG base directory for config/auth state (fallback)\n"));

    auto ls_help = run({"api", "ls", "--help"});
    EXPECT_EQ(ls_help.exit_code, 0) << ls_help.describe();
    EXPECT_TRUE(contains(ls_help.out, "Notes:\n  `vlx api ls` reads the live public OpenAPI spec")) << ls_help.out;

    // Only the help forms: nothing was fetched.
    EXPECT_EQ(svc_.request_count(), 0u);

    auto env_only = test::RunOptions{};
    env_only.args = {"api"};
    env_only.env = env();
    // This variable alone changes the outcome of a bare `api`: the command no longer stops with
    // the usage and code 2 but reports the missing path with code 5. The options are built by hand
    // because run() has no way to add a variable.
    env_only.env["VELLIX_API_VERSION"] = "2026-01-01";
    auto needs_path = test::run(env_only);
    EXPECT_EQ(needs_path.exit_code, 5) << needs_path.describe();
    EXPECT_EQ(needs_path.err,
              "error: `vlx api` requires a path or subcommand.\n  hint: Run `vlx api --help` to see the available "
              "forms.\n");
}

TEST_F(ApiCommand, EndpointIndex) {
    auto plain = run({"api", "ls"}, std::nullopt, /*with_token=*/false);
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // Lines are ordered by path and then by method. `search` comes before `{item_id}` because `{`
    // sorts after the letters in ASCII.
    EXPECT_EQ(plain.out, "POST\t/v1/file_uploads/{file_upload_id}/send\tSend a file upload\n"
                         "GET\t/v1/items\tList items\n"
                         "POST\t/v1/items\tCreate item\n"
                         "POST\t/v1/items/search\tSearch items\n"
                         "GET\t/v1/items/{item_id}\tGet item\n"
                         "PATCH\t/v1/items/{item_id}\tUpdate item\n"
                         "GET\t/v1/users/me\tGet current user\n");

    auto json = run({"api", "ls", "--json"}, std::nullopt, false);
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    // Compares only the start of the array, enough to fix the order of the fields and to show that
    // missing tags and a missing operation id are written as `[]` and `""` rather than left out.
    EXPECT_EQ(
        json.out.rfind(
            R"([{"method":"POST","path":"/v1/file_uploads/{file_upload_id}/send","summary":"Send a file upload","tags":[],"operation_id":""},{"method":"GET","path":"/v1/items","summary":"List items","tags":["Items"],"operation_id":"listItems"},)",
            0),
        0u)
        << json.out;
    // A single newline in the whole output means that the array is not spread over several lines.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);

    auto conflict = run({"api", "ls", "--json", "--plain"});
    EXPECT_EQ(conflict.exit_code, 2) << conflict.describe();

    // The description was fetched once and then read from the cache.
    EXPECT_EQ(svc_.requests_to("GET", "/openapi.json").size(), 1u);
}

TEST_F(ApiCommand, EndpointIndexFailsWithoutDescription) {
    // A second service without routes answers 404 for the description. The fixture's own service
    // does serve it, so the documentation base has to be redirected here.
    FakeService empty;
    test::RunOptions o;
    o.args = {"api", "ls"};
    o.env = env(false);
    o.env["VELLIX_API_DOCS_BASE_URL"] = empty.base_url();
    auto r = test::run(o);
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "error: Failed to fetch OpenAPI spec: 404 Not Found");
}

TEST_F(ApiCommand, EndpointHelp) {
    // The concrete path is matched to its template after the trailing slash is dropped, so the
    // help shows both: /v1/items/abc as typed and /v1/items/{item_id} from the description.
    auto r = run({"api", "v1/items/abc/", "--help"}, std::nullopt, false);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    const std::string base = svc_.base_url();
    EXPECT_EQ(r.out, "Endpoint Help:\n"
                     "  Path:         /v1/items/abc\n"
                     "  OpenAPI Path:  /v1/items/{item_id}\n"
                     "\n"
                     "Methods:\n"
                     "  GET    Get item\n"
                     "    Ref:    " +
                         base +
                         "/reference/get-item.md\n"
                         "    Guide:  " +
                         base +
                         "/guides/items.md\n"
                         "    Guide:  " +
                         base +
                         "/guides/paging.md\n"
                         "    Docs:   vlx api /v1/items/{item_id} --docs -X GET\n"
                         "    Spec:   vlx api /v1/items/{item_id} --spec -X GET\n"
                         "\n"
                         "  PATCH  Update item\n"
                         "    Ref:    unavailable\n"
                         "    Docs:   vlx api /v1/items/{item_id} --docs -X PATCH\n"
                         "    Spec:   vlx api /v1/items/{item_id} --spec -X PATCH\n"
                         "\n"
                         "Environment Variables:\n"
                         "  VELLIX_API_TOKEN:         Override the token used for authentication\n"
                         "  VELLIX_API_BASE_URL:      Base URL for public API requests\n"
                         "  VELLIX_API_DOCS_BASE_URL:  Base URL for OpenAPI and docs lookups\n"
                         "  VELLIX_API_VERSION:       Override the Vellix-Version header\n"
                         "  VELLIX_HOME:              Override the CLI state root for cache and config\n"
                         "  VELLIX_ENV:               Shared CLI environment selection\n");

    auto one = run({"api", "/v1/items/{item_id}", "-h", "-X", "patch"}, std::nullopt, false);
    EXPECT_EQ(one.exit_code, 0) << one.describe();
    // The typed path is already the template, so the separate `OpenAPI Path` line is left out and
    // the methods follow directly.
    EXPECT_TRUE(contains(one.out, "  Path:         /v1/items/{item_id}\n\nMethods:\n  PATCH  Update item\n"))
        << one.out;
    EXPECT_FALSE(contains(one.out, "GET"));

    auto unsupported = run({"api", "/v1/items/abc", "--help", "-X", "PUT"}, std::nullopt, false);
    EXPECT_EQ(unsupported.exit_code, 5) << unsupported.describe();
    // The message names the template, not the typed /v1/items/abc, and lists the methods that can
    // be chosen instead.
    EXPECT_EQ(unsupported.err,
              "error: `/v1/items/{item_id}` does not support `PUT`.\n  hint: Available methods: GET, PATCH\n");

    auto unknown = run({"api", "/v1/nothing", "--help"}, std::nullopt, false);
    EXPECT_EQ(unknown.exit_code, 5) << unknown.describe();
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(
        unknown.err,
        "error: No OpenAPI operation matched `/v1/nothing`.\n  hint: Run `vlx api ls` to inspect available endpoints.\n");
}

TEST_F(ApiCommand, DocsPage) {
    // This block stands at the head of a served page and must not be printed; the blank lines
    // after it go too, so the output begins at the page's title.
    const std::string preamble =
        "> ## Documentation Index\n> Fetch the complete documentation index at: https://developers.vellix.com/llms.txt\n"
        "> Use this file to discover all available pages before exploring further.\n";
    svc_.on("GET", "/reference/get-item.md", Reply::text(200, preamble + "\n\n# Get item\n\nReturns an item."));
    // A page without that block is printed unchanged.
    svc_.on("GET", "/reference/get-self.md", Reply::text(200, "# Me\n"));

    auto r = run({"api", "/v1/items/abc", "--docs", "-X", "get"}, std::nullopt, false);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "# Get item\n\nReturns an item.");

    // This path has a single method, so no `-X` is needed to choose the page.
    EXPECT_EQ(run({"api", "/v1/users/me", "--docs"}).out, "# Me\n");

    auto several = run({"api", "/v1/items/abc", "--docs"}, std::nullopt, false);
    EXPECT_EQ(several.exit_code, 5) << several.describe();
    EXPECT_EQ(several.err,
              "error: Multiple methods are available for `/v1/items/{item_id}`: GET Get item; PATCH Update item\n"
              "  hint: Pass `-X <METHOD>` to choose the operation you want.\n");

    // The operation exists but has no reference to a page, the same one whose help shows `Ref:
    // unavailable`. Help tolerates the gap, while here it is an error.
    auto no_ref = run({"api", "/v1/items/abc", "--docs", "-X", "PATCH"}, std::nullopt, false);
    EXPECT_EQ(no_ref.exit_code, 5) << no_ref.describe();
    EXPECT_EQ(no_ref.err, "error: OpenAPI operation `PATCH /v1/items/{item_id}` is missing `x-vellix-docs-ref`.\n"
                          "  hint: Use `vlx api --spec` to inspect the raw operation metadata.\n");

    // Request items together with a lookup form are a usage error, code 2, so they are not
    // silently ignored.
    auto inputs_conflict = run({"api", "/v1/items", "--docs", "a=1"});
    EXPECT_EQ(inputs_conflict.exit_code, 2) << inputs_conflict.describe();
}

TEST_F(ApiCommand, ReducedFragment) {
    auto r = run({"api", "/v1/items/abc", "--spec", "-X", "GET"}, std::nullopt, false);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // The fragment keeps one operation, the parameters shared by its path and just the components
    // it reaches. References are followed but left as `$ref`: Item leads to Parent and Parent back
    // to Item, so the walk has to stop at schemas it has already taken. The bearerAuth scheme is
    // included because the top-level security names it.
    EXPECT_EQ(
        r.out,
        R"({"components":{"parameters":{"item_id":{"in":"path","name":"item_id","required":true,"schema":{"type":"string"}}},)"
        R"("schemas":{"Item":{"properties":{"id":{"type":"string"},"parent":{"$ref":"#/components/schemas/Parent"}},"type":"object"},)"
        R"("Parent":{"properties":{"child":{"$ref":"#/components/schemas/Item"}},"type":"object"}},)"
        R"("securitySchemes":{"bearerAuth":{"scheme":"bearer","type":"http"}}},)"
        R"("info":{"title":"Vellix API","version":"1.0.0"},"openapi":"3.1.0",)"
        R"("paths":{"/v1/items/{item_id}":{"get":{"operationId":"getItem","responses":{"200":{"content":{"application/json":{"schema":{"$ref":"#/components/schemas/Item"}}}}},)"
        R"("summary":"Get item","tags":["Items"],"x-vellix-docs-guides":["/guides/items",5,"  ","guides/paging.md"],)"
        R"("x-vellix-docs-ref":"https://elsewhere.example/reference/get-item?lang=en#top"},)"
        R"("parameters":[{"$ref":"#/components/parameters/item_id"}]}},)"
        R"("security":[{"bearerAuth":[]}],"servers":[{"url":"https://api.example.test"}]})"
        "\n");

    // Its own empty security: no scheme from the top level.
    auto patch = run({"api", "/v1/items/{item_id}", "--spec", "-X", "patch"}, std::nullopt, false);
    EXPECT_EQ(patch.exit_code, 0) << patch.describe();
    EXPECT_TRUE(contains(patch.out, R"("security":[])")) << patch.out;
    EXPECT_FALSE(contains(patch.out, "securitySchemes")) << patch.out;
}

TEST_F(ApiCommand, CompletesPathsAndMethods) {
    // Calls the binary the way a shell's completion hook does: the words of the command line,
    // program name included, follow `--`, and the last word is the one being completed.
    auto complete = [&](std::vector<std::string> words, std::string docs_base) {
        test::RunOptions o;
        o.args = {"--"};
        o.args.insert(o.args.end(), words.begin(), words.end());
        o.env = env(false);
        o.env["VELLIX_API_DOCS_BASE_URL"] = docs_base;
        // With this variable set the command prints candidates for the named shell, one per line
        // with a tab before the description, instead of running the words as a command.
        o.env["COMPLETE"] = "fish";
        return test::run(o);
    };
    // Completion reads the description from the fresh cache file (no network under its 2-second
    // time-out, which a loaded machine could miss): fill the cache first.
    ASSERT_EQ(run({"api", "ls"}, std::nullopt, false).exit_code, 0);
    auto paths = complete({"vlx", "api", "v1/it"}, svc_.base_url());
    EXPECT_EQ(paths.exit_code, 0) << paths.describe();
    // Candidates keep the form the user typed: without a leading slash here, with one in the next
    // case. Methods sharing a path are joined into one description.
    EXPECT_EQ(paths.out, "v1/items\tGET List items; POST Create item\n"
                         "v1/items/search\tPOST Search items\n"
                         "v1/items/{item_id}\tGET Get item; PATCH Update item\n");
    auto slashed = complete({"vlx", "api", "/v1/u"}, svc_.base_url());
    EXPECT_EQ(slashed.out, "/v1/users/me\tGET Get current user\n");

    auto methods = complete({"vlx", "api", "/v1/items/abc", "-X", "p"}, svc_.base_url());
    EXPECT_EQ(methods.exit_code, 0) << methods.describe();
    // The prefix `p` matches regardless of case. POST is not offered, because /v1/items/abc
    // matches the template that has only GET and PATCH.
    EXPECT_EQ(methods.out, "PATCH\tUpdate item\n");
    // The one fetch is that of `api ls` above, so all three completions were answered from the
    // cache file.
    EXPECT_EQ(svc_.requests_to("GET", "/openapi.json").size(), 1u);

    // No documentation host and no cache file: nothing offered, nothing printed.
    test::TempHome fresh;
    test::RunOptions o;
    o.args = {"--", "vlx", "api", "/v1/"};
    // The environment comes from the new home, not from env(), which would lead back to the cache
    // filled above.
    o.env = fresh.env();
    o.env["VELLIX_API_DOCS_BASE_URL"] = "http://127.0.0.1:9";
    o.env["COMPLETE"] = "fish";
    auto offline = test::run(o);
    // A failed lookup must stay silent and succeed, since an error printed during completion would
    // land in the user's command line.
    EXPECT_EQ(offline.exit_code, 0) << offline.describe();
    EXPECT_EQ(offline.out, "");
    EXPECT_EQ(offline.err, "");
}

}  // namespace
}  // namespace vlx
