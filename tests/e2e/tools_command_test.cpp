// `vlx tools`: list, a tool's help and calls, run against the fake service.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace {

using vlx::test::FakeService;
using vlx::test::Reply;
using vlx::test::RunOptions;
using vlx::test::TempHome;

// Runs the vlx program as a child process against a fake service and checks exit codes, both
// output streams and exact request bodies. Tests that expect an answer register a reply for a POST
// route, start the program with the fixture's environment, which points it at that service, and
// then read the recorded requests. A reply stays in force for later runs until the same route is
// given another. The request record grows over a test's runs until it is cleared, so a lookup by
// index must follow a count check.
constexpr const char* kList = "/api/v3/workersListFunctions";
constexpr const char* kDescribe = "/api/v3/workersDescribeFunction";
constexpr const char* kCall = "/api/v3/workersCallFunction";

class ToolsCommand : public ::testing::Test {
protected:
    // The settings a `tools` run needs to reach the fake service. Tests about a missing token or a
    // missing experiment take this map and erase one key, so the rest of the setup stays equal and
    // the erased key alone explains the result.
    std::map<std::string, std::string> env() const {
        auto e = home.env();
        e["VELLIX_CLI_EXPERIMENTS"] = "agent-tools";
        e["VELLIX_API_TOKEN"] = "tok-123";
        e["VELLIX_BASE_URL"] = svc.base_url();
        return e;
    }
    // Without `stdin_data` the child reads /dev/null, which counts as empty input. Standard output
    // is captured through a pipe here; tests that need a terminal fill in RunOptions themselves.
    vlx::test::RunResult run(std::vector<std::string> args, std::optional<std::string> stdin_data = std::nullopt) {
        return vlx::test::run_vlx(std::move(args), env(), std::move(stdin_data));
    }

    TempHome home;
    FakeService svc;
};

// One reading and one writing tool, to cover both access words. The `extra` member is unknown to
// the program and must not turn up in the JSON listing below.
constexpr const char* kTwoTools = R"({"functions":[
    {"functionName":"search","description":"Search pages","mutating":false,"extra":1},
    {"functionName":"create-page-in-db","description":"Create a page","mutating":true}]})";

TEST_F(ToolsCommand, ListInEveryMode) {
    svc.on("POST", kList, Reply::json(200, kTwoTools));

    // Run without flags on a pipe, so despite the variable's name this gives the plain form; it is
    // compared with the output of the `ls` alias below.
    auto human = run({"tools", "list"});
    // Standard output is a pipe: without flags the list is plain.
    auto plain = run({"tools", "ls"});
    auto json = run({"tools", "list", "--json"});

    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // Plain form: name, access and description separated by tabs, one tool a line, no heading.
    // `mutating` false becomes `read`, true becomes `write`.
    EXPECT_EQ(plain.out, "search\tread\tSearch pages\ncreate-page-in-db\twrite\tCreate a page\n");
    EXPECT_EQ(human.out, plain.out);
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    // The JSON form is a bare array without the `functions` wrapper, and each tool keeps the
    // member order functionName, description, mutating instead of being sorted.
    EXPECT_EQ(json.out, "[\n"
                        "  {\n"
                        "    \"functionName\": \"search\",\n"
                        "    \"description\": \"Search pages\",\n"
                        "    \"mutating\": false\n"
                        "  },\n"
                        "  {\n"
                        "    \"functionName\": \"create-page-in-db\",\n"
                        "    \"description\": \"Create a page\",\n"
                        "    \"mutating\": true\n"
                        "  }\n"
                        "]\n");

    auto requests = svc.requests_to("POST", kList);
    // One request for each of the three runs. The check is an ASSERT because the lines after it
    // index into the vector.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, "{}");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-123");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

// The table sizes its first column to the longest name or the heading, plus two spaces. With
// `create-page-in-db` that is 17 + 2 = 19 columns; with `abc` the heading is the longer one, so 8
// + 2 = 10.
TEST_F(ToolsCommand, HumanTableOnATerminal) {
    svc.on("POST", kList, Reply::json(200, kTwoTools));
    RunOptions options;
    options.args = {"tools", "list"};
    options.env = env();
    options.pty_stdout = true;
    // The widest row takes 19 + 8 + 13 = 40 columns, so the terminal's width plays no part in the
    // expected text.
    options.cols = 200;
    auto r = vlx::test::run(options);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // The terminal shows "\n" as "\r\n".
    EXPECT_EQ(r.out, "FUNCTION           ACCESS  DESCRIPTION\r\n"
                     "search             read    Search pages\r\n"
                     "create-page-in-db  write   Create a page\r\n");

    svc.on("POST", kList,
           Reply::json(200, R"({"functions":[{"functionName":"abc","description":"d","mutating":true}]})"));
    r = vlx::test::run(options);
    EXPECT_EQ(r.out, "FUNCTION  ACCESS  DESCRIPTION\r\n"
                     "abc       write   d\r\n");

    // Names line up by display columns: five wide characters take ten columns (fifteen bytes).
    svc.on("POST", kList, Reply::json(200, R"({"functions":[
        {"functionName":"\u691c\u7d22\u30c4\u30fc\u30eb","description":"Find","mutating":false},
        {"functionName":"search","description":"Search pages","mutating":true}]})"));
    r = vlx::test::run(options);
    // The wide name fills 10 columns, so the column is 10 + 2 = 12 wide and `search` gets six
    // spaces. Padding by bytes would give 15 + 2 = 17 and push the other rows out of line.
    EXPECT_EQ(r.out, "FUNCTION    ACCESS  DESCRIPTION\r\n"
                     "\xE6\xA4\x9C\xE7\xB4\xA2\xE3\x83\x84\xE3\x83\xBC\xE3\x83\xAB  read    Find\r\n"
                     "search      write   Search pages\r\n");
}

TEST_F(ToolsCommand, EmptyList) {
    svc.on("POST", kList, Reply::json(200, R"({"functions":[]})"));
    RunOptions options;
    options.args = {"tools", "list"};
    options.env = env();
    options.pty_stdout = true;
    auto human = vlx::test::run(options);
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    EXPECT_EQ(human.out, "");
    // The remark for people goes to standard error and appears on a terminal only; the plain run
    // below stays silent on both streams, so a script reads an empty list as no lines.
    EXPECT_EQ(human.err, "No tools found in this workspace.\n");

    auto plain = run({"tools", "list", "--plain"});
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "");

    auto json = run({"tools", "list", "--json"});
    EXPECT_EQ(json.out, "[]\n");
}

TEST_F(ToolsCommand, ErrorAnswersAndUndecodableReplies) {
    // Valid JSON with status 200 but no `functions` member is a parse failure with exit code 5,
    // not an empty list.
    svc.on("POST", kList, Reply::json(200, R"({"tools":[]})"));
    auto r = run({"tools", "list"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err, "error: Failed to parse tools response\n");

    svc.on("POST", kCall, Reply::json(404, R"({"name":"NotFound","message":"No tool named nope"})"));
    r = run({"tools", "call", "nope", "--data", "{}"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.out, "");
    // The parentheses hold the status, its reason phrase and the `name` from the body, and the
    // body's `message` follows the colon. Only the start of the text is fixed, so further lines
    // may follow.
    EXPECT_TRUE(r.err.starts_with("error: Failed to call tool (404 Not Found NotFound): No tool named nope\n"))
        << r.err;

    svc.on("POST", kDescribe, Reply::empty(401));
    r = run({"tools", "call", "search", "--help"});
    // A 401 gives exit code 4, the same code as a run without a token, where other failed answers
    // give 5.
    EXPECT_EQ(r.exit_code, 4) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: Failed to get tool details: unauthorized\n")) << r.err;
}

TEST_F(ToolsCommand, ToolHelpView) {
    // The raw string needs the delimiter J: the signature holds `)"`, which would end a plain R"(
    // literal early.
    svc.on("POST", kDescribe, Reply::json(200, R"J({"function":{
        "description":"","documentation":"Line one\nLine two","functionName":"search","mutating":false,
        "signature":"search(query: string)","signatureDocumentation":"query: what to look for"}})J"));
    auto r = run({"tools", "call", "search", "--help"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // An empty description keeps its heading and prints one blank line, unlike the signature and
    // documentation blocks, which are left out when empty.
    EXPECT_EQ(r.out, "FUNCTION    search\n"
                     "ACCESS      read\n"
                     "\nDESCRIPTION\n\n"
                     "\nSIGNATURE\nsearch(query: string)\n\nquery: what to look for\n"
                     "\nDOCUMENTATION\nLine one\nLine two\n");
    auto requests = svc.requests_to("POST", kDescribe);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"functionName":"search"})");

    // No signature: no SIGNATURE block even with its documentation; no documentation: no block.
    svc.on("POST", kDescribe, Reply::json(200, R"({"function":{
        "description":"Finds \u001b[31mthings","documentation":"","functionName":"search","mutating":true,
        "signature":"","signatureDocumentation":"ignored"}})"));
    r = run({"tools", "call", "search", "-h"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // The escape character in the description comes out as U+FFFD (EF BF BD), so `[31m` is left as
    // ordinary text and cannot colour a terminal.
    EXPECT_EQ(r.out, "FUNCTION    search\nACCESS      write\n\nDESCRIPTION\nFinds \xEF\xBF\xBD[31mthings\n");
}

TEST_F(ToolsCommand, ToolHelpAsJson) {
    svc.on("POST", kDescribe, Reply::json(200, R"J({"function":{
        "signature":"s()","mutating":true,"functionName":"f","documentation":"d","description":"x"}})J"));
    auto r = run({"tools", "call", "f", "--help", "--json"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // The tool is printed without its `function` wrapper, with the members sorted by name whatever
    // order the service used. A member the service left out, here `signatureDocumentation`, is
    // printed as null.
    EXPECT_EQ(r.out, "{\n"
                     "  \"description\": \"x\",\n"
                     "  \"documentation\": \"d\",\n"
                     "  \"functionName\": \"f\",\n"
                     "  \"mutating\": true,\n"
                     "  \"signature\": \"s()\",\n"
                     "  \"signatureDocumentation\": null\n"
                     "}\n");
}

TEST_F(ToolsCommand, CallSendsSortedInputAndPrintsTheResult) {
    svc.on("POST", kCall, Reply::json(200, R"({"result":{"z":1,"a":[true,null]}})"));
    // The input has white space around it, unsorted members on two levels and a repeated key. The
    // last value of a repeated key wins, so `b` is sent as 3, not 1.
    auto r = run({"tools", "call", "fetch", "--data", R"( {"b":1,"a":{"y":2,"x":1},"b":3} )"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"z\": 1\n}\n");
    auto requests = svc.requests_to("POST", kCall);
    ASSERT_EQ(requests.size(), 1u);
    // Sorting applies to the arguments on each level, not to the envelope, where `functionName`
    // stays ahead of `functionArgs`.
    EXPECT_EQ(requests[0].body, R"({"functionName":"fetch","functionArgs":{"a":{"x":1,"y":2},"b":3}})");

    svc.on("POST", kCall, Reply::json(200, R"({"result":"say \"hi\"\n"})"));
    r = run({"tools", "call", "fetch", "-d", "{}"});
    // A text result is printed as JSON, quotes and escapes included, not as bare text.
    EXPECT_EQ(r.out, "\"say \\\"hi\\\"\\n\"\n");
    svc.on("POST", kCall, Reply::json(200, R"({"result":null})"));
    r = run({"tools", "call", "fetch", "-d", "{}"});
    EXPECT_EQ(r.out, "null\n");

    // A `result` of null is a success and prints `null`, but an answer with no `result` member at
    // all is a parse failure.
    svc.on("POST", kCall, Reply::json(200, R"({"value":1})"));
    r = run({"tools", "call", "fetch", "-d", "{}"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.err, "error: Failed to parse tool response\n");
}

TEST_F(ToolsCommand, InputFromStandardInput) {
    svc.on("POST", kCall, Reply::json(200, R"({"result":1})"));
    struct Case {
        std::optional<std::string> stdin_data;
        std::string args;
    };
    const Case cases[] = {
        {std::nullopt, "{}"},           // /dev/null
        {std::string(" \n\t "), "{}"},  // only white space
        {std::string("\n{\"q\":\"x\"}\n"), R"({"q":"x"})"},
    };
    for (const Case& c : cases) {
        // Clearing first makes the single recorded request belong to this round's run.
        svc.clear_requests();
        auto r = run({"tools", "call", "fetch"}, c.stdin_data);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        auto requests = svc.requests_to("POST", kCall);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].body, R"({"functionName":"fetch","functionArgs":)" + c.args + "}");
    }

    // A terminal on standard input is not read.
    svc.clear_requests();
    RunOptions options;
    options.args = {"tools", "call", "fetch"};
    options.env = env();
    options.pty_stdin = true;
    // A program that tried to read the terminal would block, since nobody types; the time-out ends
    // such a run.
    options.timeout = std::chrono::seconds(30);
    auto r = vlx::test::run(options);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    ASSERT_EQ(svc.requests_to("POST", kCall).size(), 1u);
    EXPECT_EQ(svc.requests_to("POST", kCall)[0].body, R"({"functionName":"fetch","functionArgs":{}})");
}

// Two kinds of failure: input that is valid JSON but no object exits with 5 and a hint, while
// input that cannot be parsed or is not valid UTF-8 exits with 1. An empty `--data` is an error
// although empty standard input means `{}`.
TEST_F(ToolsCommand, InputErrors) {
    const std::string not_object =
        "error: Tool input must be a JSON object.\n"
        "  hint: Pass `{}` for no args, or an object like `--data '{\"url\":\"https://app.vellix.com/...\"}'`.\n";
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> stdin_data;
        int exit_code;
        std::string err;
    };
    const Case cases[] = {
        {{"--data", "[1]"}, std::nullopt, 5, not_object},
        {{"--data", "\"text\""}, std::nullopt, 5, not_object},
        {{"--data", "null"}, std::nullopt, 5, not_object},
        {{"--data", ""}, std::nullopt, 1, "error: Invalid JSON in --data\n"},
        {{"--data", "{} x"}, std::nullopt, 1, "error: Invalid JSON in --data\n"},
        {{}, std::string("{\"a\":"), 1, "error: Invalid JSON from stdin\n"},
        {{}, std::string("[]"), 5, not_object},
        {{}, std::string("{\"a\":\"\xff\"}"), 1, "error: Failed to read from stdin\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"tools", "call", "fetch"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run(args, c.stdin_data);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // The input is checked before anything is sent, so none of the cases reaches the service.
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(ToolsCommand, MissingTokenComesBeforeStandardInput) {
    auto e = env();
    e.erase("VELLIX_API_TOKEN");
    // Had standard input been read first, `not json` would end the run with exit code 1 and the
    // Invalid JSON message.
    auto r = vlx::test::run_vlx({"tools", "call", "fetch"}, e, std::string("not json"));
    EXPECT_EQ(r.exit_code, 4) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
    EXPECT_EQ(r.err.find("Invalid JSON"), std::string::npos);
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(ToolsCommand, HelpOfCallWithoutAName) {
    auto e = env();
    // Help for the command itself needs neither a token nor the service, unlike help for a named
    // tool, which is fetched.
    e.erase("VELLIX_API_TOKEN");
    auto r = vlx::test::run_vlx({"tools", "call", "--help"}, e);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(r.out.starts_with("Call an Quibo 2.0 tool\n\nUsage: vlx tools call <NAME> [--data <DATA>]\n"
                                  "       vlx tools call <NAME> --help [--json]\n"))
        << r.out;
    EXPECT_NE(r.out.find("-d, --data <DATA>"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");

    // No words at all: the parser's short help on standard error.
    auto bare = vlx::test::run_vlx({"tools", "call"}, e);
    EXPECT_EQ(bare.exit_code, 2) << bare.describe();
    EXPECT_EQ(bare.out, "");
    EXPECT_NE(bare.err.find("Usage: vlx tools call <NAME> [--data <DATA>]"), std::string::npos) << bare.err;
    EXPECT_EQ(svc.request_count(), 0u);

    // Without the experiment the group does not exist.
    e.erase("VELLIX_CLI_EXPERIMENTS");
    auto gated = vlx::test::run_vlx({"tools", "list"}, e);
    EXPECT_EQ(gated.exit_code, 2) << gated.describe();
}

}  // namespace
