// Answers of the account, tools and diagnostics commands in every JSON shape. The public API's
// answers (`vlx api`, `whoami`, the API description of `api ls`) read as trees or members: a value
// of another type has no members and the last of repeated keys wins, at every depth. The internal
// RPC replies (tools, login) and the token exchange read as records: a value that is no object is
// refused unless it is the record's array form, and a repeated key is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/command_tables.h"
#include "e2e/public_commands.h"

namespace vlx::test {
namespace {

// Expected on standard error with exit code 5 when `whoami` gets null, a string, a number or an
// array. A user object inside an array fails too, since the array itself has no `id`, `name` or
// `type`.
const std::string kNoUser =
    "error: Unexpected /v1/users/me response.\n  hint: Run `vlx whoami --json` to inspect the raw response.\n";
// A `paths` that is present but given twice does not lead here: in `{"paths":5,"paths":{...}}` the
// object comes last and is the one that is read.
const std::string kNoPaths = "error: OpenAPI spec is missing a top-level `paths` object.\n";
// The three tools messages differ only in a word or two, and each belongs to one command: `tools
// list`, `tools call` and `tools call --help`.
const std::string kNoTools = "error: Failed to parse tools response\n";
const std::string kNoResult = "error: Failed to parse tool response\n";
const std::string kNoDetails = "error: Failed to parse tool details response\n";
// A repeated `access_token` ends here even when its last value is a good string, unlike the
// repeated `id` that `whoami` accepts.
const std::string kNoExchange = "error: Failed to parse the token exchange response\n";
// Login reads two different replies, so it has two messages: this one when the session is opened,
// the next one when `login poll` asks for its outcome.
const std::string kNoSession = "error: Failed to parse login init response\n";
const std::string kNoRedeem = "error: Failed to parse login redeem response\n"
                              "  hint: Run 'vlx login poll' to try again, or 'vlx login' to start a new session.\n";
const std::string kLoginOut = "Open this URL in your browser to log in:\n\n  https://v.test/l\n\n"
                              "Confirm that this verification code matches what you see in the browser:\n\n  CODE-1\n\n"
                              "Then run this command to complete login:\n\n  vlx login poll\n\n";
// Expected on standard error, apart from the link and code on standard output. The three escaped
// bytes are an em dash in UTF-8; the space after them ends the last escape, which would otherwise
// take in any hex digit that followed.
const std::string kLoginHint =
    "  hint: For agents: You must show the URL above to the user to click, then run `vlx login poll`. The poll "
    "command will wait for the user to confirm in the browser and exit once login is complete. Do not ask the user "
    "before polling \xe2\x80\x94 they have already requested to log in.\n";

// The doctor's report with the line of its workers check.
std::string doctor_report(const std::string& workers, const std::string& summary) {
    // The summary is passed in, not counted, so it must agree with the mark in `workers`. The
    // fixed lines hold five ✔ and two !; a workers line with ! makes "5 passed, 3 warnings", one
    // with ✔ makes "6 passed, 2 warnings". A line added here changes both summaries.
    return std::string("\n  CLI version         ✔  v0.23.38 (latest)\n  Config              ✔  <home>/vellix\n"
                       "  Default workspace   !  no default workspace for prod environment\n"
                       "                         hint: run `vlx login` to authenticate\n"
                       "  Resolved workspace  ✔  ") +
           kPublicWorkspace +
           " from VELLIX_WORKSPACE_ID\n  Token source        ✔  VELLIX_API_TOKEN\n  Workers access      " + workers +
           "\n  Public API access   ✔  Public API authenticated successfully\n"
           "  Pending login       !  login session in progress\n\n  " +
           summary + "\n\n";
}

// Each row gives the command, the answer's body, the exit code, standard output and standard
// error. Array forms are positional: in `["d","doc","f",false,"f()",null]` the values are
// description, documentation, name, mutating and signature, and false prints as "read". The array
// around it stands for the outer record, whose one member is `function`. That row uses the J
// delimiter because its `f()` followed by a quote would end a plain raw string early.
std::vector<PublicShapeRow> rows() {
    // An unreadable workers answer is only a warning to the doctor, so its rows expect exit code 0
    // with the report on standard error. Five rows share this text; `[[]]` is the one that passes,
    // being the record's array form around an empty workers list.
    const std::string unread = doctor_report("!  Failed to parse list workers response", "5 passed, 3 warnings");
    return {
        {"whoami", "null", 5, "", kNoUser, 1},
        {"whoami", R"("x")", 5, "", kNoUser, 1},
        {"whoami", "5", 5, "", kNoUser, 1},
        {"whoami", R"([{"id":"u1","name":"N","type":"person"}])", 5, "", kNoUser, 1},
        {"whoami", R"({"id":5,"id":"u2","name":"N","type":"person"})", 0, "u2\tN\tperson\t\t\t\t\t\t\n", "", 1},
        {"whoami",
         R"({"id":"u1","bot":{"owner":{"type":5,"type":"workspace"},"workspace_id":"w","workspace_name":"W"}})", 0,
         "u1\t\t\t\tw\tW\tw\tW\tworkspace\n", "", 1},
        {"whoami --json", "null", 0, "null\n", "", 1},
        {"whoami --json", R"({"b":{"x":1,"x":2},"a":[{"y":1,"y":"z"}],"b":{"x":3}})", 0,
         "{\n  \"a\": [\n    {\n      \"y\": \"z\"\n    }\n  ],\n  \"b\": {\n    \"x\": 3\n  }\n}\n", "", 1},
        {"api", "null", 0, "null\n", "", 1},
        {"api", R"("x")", 0, "\"x\"\n", "", 1},
        {"api", "5", 0, "5\n", "", 1},
        {"api", R"([1,{"b":1,"a":2},"x"])", 0, "[1,{\"a\":2,\"b\":1},\"x\"]\n", "", 1},
        {"api", R"({"a":{"b":1,"b":2},"c":[{"d":1,"d":[2]}],"a":3})", 0, "{\"a\":3,\"c\":[{\"d\":[2]}]}\n", "", 1},
        {"api ls", "null", 5, "", kNoPaths, 1},
        {"api ls", R"("x")", 5, "", kNoPaths, 1},
        {"api ls", "5", 5, "", kNoPaths, 1},
        {"api ls", R"([{"paths":{}}])", 5, "", kNoPaths, 1},
        {"api ls", R"({"paths":{"/v1/a":5,"/v1/b":{"get":5,"post":{"summary":"S","tags":[5,"T"]}}}})", 0,
         "POST\t/v1/b\tS\n", "", 1},
        {"api ls", R"({"paths":5,"paths":{"/v1/x":{"get":{"summary":"A","summary":"B"},"get":{"summary":"C"}}}})", 0,
         "GET\t/v1/x\tC\n", "", 1},
        {"api ls --json", R"({"paths":{"/v1/a":[{"get":{}}]}})", 0, "[]\n", "", 1},
        {"tools list", "null", 5, "", kNoTools, 1},
        {"tools list", R"("x")", 5, "", kNoTools, 1},
        {"tools list", "5", 5, "", kNoTools, 1},
        {"tools list", R"([[{"functionName":"f","description":"d","mutating":true}]])", 0, "f\twrite\td\n", "", 1},
        {"tools list", R"({"functions":[5]})", 5, "", kNoTools, 1},
        {"tools list", R"({"functions":[["f","d",false]]})", 0, "f\tread\td\n", "", 1},
        {"tools list", R"({"functions":[],"functions":[]})", 5, "", kNoTools, 1},
        {"tools list", R"({"functions":[{"functionName":"f","functionName":"g","description":"d","mutating":true}]})",
         5, "", kNoTools, 1},
        {"tools call", "null", 5, "", kNoResult, 1},
        {"tools call", R"("x")", 5, "", kNoResult, 1},
        {"tools call", "5", 5, "", kNoResult, 1},
        {"tools call", R"([{"b":1,"a":2}])", 0, "{\n  \"a\": 2,\n  \"b\": 1\n}\n", "", 1},
        {"tools call", R"({"result":1,"result":2})", 5, "", kNoResult, 1},
        // The result is any JSON value: of its repeated keys the last wins.
        {"tools call", R"({"result":[{"b":1,"b":2}]})", 0, "[\n  {\n    \"b\": 2\n  }\n]\n", "", 1},
        {"tools call --help", "null", 5, "", kNoDetails, 1},
        {"tools call --help", R"("x")", 5, "", kNoDetails, 1},
        {"tools call --help", "5", 5, "", kNoDetails, 1},
        {"tools call --help", R"J([["d","doc","f",false,"f()",null]])J", 0,
         "FUNCTION    f\nACCESS      read\n\nDESCRIPTION\nd\n\nSIGNATURE\nf()\n\nDOCUMENTATION\ndoc\n", "", 1},
        {"tools call --help",
         R"({"function":{"description":"d","description":"e","documentation":"","functionName":"f",)"
         R"("mutating":true,"signature":""}})",
         5, "", kNoDetails, 1},
        {"tokens rotate", "null", 5, "", kNoExchange, 1},
        {"tokens rotate", R"("x")", 5, "", kNoExchange, 1},
        {"tokens rotate", "5", 5, "", kNoExchange, 1},
        {"tokens rotate", R"(["new-token",86400])", 0, "new-token\n", "The new token expires in 1 day.\n", 1},
        {"tokens rotate", R"({"access_token":5,"access_token":"new-token"})", 5, "", kNoExchange, 1},
        {"login", "null", 5, "", kNoSession, 1},
        {"login", R"("x")", 5, "", kNoSession, 1},
        {"login", "5", 5, "", kNoSession, 1},
        {"login", R"(["s1","CODE-1","https://v.test/l"])", 0, kLoginOut, kLoginHint, 1},
        {"login", R"({"sessionId":"s0","sessionId":"s1","verificationCode":"C","browserUrl":"https://v.test/l"})", 5,
         "", kNoSession, 1},
        {"login poll", "null", 5, "", kNoRedeem, 1},
        {"login poll", R"("x")", 5, "", kNoRedeem, 1},
        {"login poll", "5", 5, "", kNoRedeem, 1},
        {"login poll", R"(["expired"])", 4, "",
         "error: Login session expired.\n  hint: Run 'vlx login' to start a new one.\n", 1},
        {"login poll", R"({"status":"expired","status":"expired"})", 5, "", kNoRedeem, 1},
        {"doctor", "null", 0, "", unread, 3},
        {"doctor", R"("x")", 0, "", unread, 3},
        {"doctor", "5", 0, "", unread, 3},
        {"doctor", R"([[]])", 0, "", doctor_report("✔  Workers API authenticated successfully", "6 passed, 2 warnings"),
         3},
        {"doctor", R"({"workers":[5]})", 0, "", unread, 3},
        {"doctor", R"({"workers":[],"workers":[]})", 0, "", unread, 3},
    };
}

// One test runs the whole table, so a new answer shape needs a row in `rows()` and no test of its
// own.
TEST(AnswerShapes, EveryAccountAndToolAnswerIsReadAsItsRulesReadIt) { expect_public_shape_rows(rows()); }

// Being at namespace scope, this object is built during static initialization, outside any test.
// Its lambda calls `rows()` again, so the lines it gives are made from the same rows that the test
// checks.
const TableRows kShapeRows(CommandTable::AnswerShapes, [] { return lines_of(rows(), public_commands()); });

}  // namespace
}  // namespace vlx::test
