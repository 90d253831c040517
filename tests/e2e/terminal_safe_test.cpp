// Text from the service never reaches a person's terminal as controls: an error message with a
// clipboard write, a screen clear, BEL, DEL, a one-byte C1 CSI and invalid UTF-8 goes through the
// error report of one command of every group, on a terminal and on a pipe, and none of those
// bytes comes out. Column names and page text shown on a terminal are made safe the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/service_commands.h"
#include "e2e/terminal_bytes.h"

namespace vlx::test {
namespace {

// The hostile text as a JSON error body (escapes) and as a body that is not JSON (raw bytes).
const std::string kHostileJson =
    R"({"code":"internal","message":"bad \u001b]52;c;SGVsbG8=\u0007\u001b[2J \u007f \u009b end"})";
const std::string kHostileText = "bad \x1b]52;c;SGVsbG8=\x07\x1b[2J \x7f \xc2\x9b \x9b \xff end";

class TerminalSafe : public ::testing::Test, protected ServiceCommandRuns {};

TEST_F(TerminalSafe, ErrorReportsOfEveryGroupCarryNoControls) {
    const std::vector<std::pair<std::string, Reply>> bodies = {
        {"a JSON error message", Reply::json(500, kHostileJson)},
        {"an error body that is not JSON", Reply::text(500, kHostileText)},
    };
    for (const auto& [body_name, reply] : bodies) {
        for (bool terminal : {true, false}) {
            for (const ServiceCommand& command : service_commands()) {
                SCOPED_TRACE(command.name + ", " + body_name + (terminal ? ", on a terminal" : ", on a pipe"));
                FakeService svc;
                svc.on_regex("*", ".*", reply);
                RunOptions o = options(command, svc, {{"TERM", "xterm-256color"}});
                o.pty_stderr = terminal;
                RunResult r = run(o);
                EXPECT_NE(r.exit_code, 0) << r.describe();
                EXPECT_NE(r.err.find("error:"), std::string::npos) << r.describe();
                EXPECT_EQ(first_forbidden(r.err), "") << r.describe();
                EXPECT_GE(svc.request_count(), 1u) << r.describe();
            }
        }
    }
}

TEST_F(TerminalSafe, ColumnNamesAndPageTextOnATerminal) {
    FakeService svc;
    svc.on("POST", "/v1/tools/kelt_sql_query",
           Reply::json(200, R"({"columns":[{"name":"a\u001b[2Jb","pgType":"text"}],"rows":[["x"]],"rowCount":1,)"
                            R"("durationMs":1})"));
    svc.on("GET", std::string("/v1/pages/") + kServiceId,
           Reply::json(200, R"({"object":"page","id":"p","properties":{}})"));
    svc.on("GET", std::string("/v1/pages/") + kServiceId + "/markdown",
           Reply::json(200, R"({"markdown":"# Title\n\ttab \u001b]52;c;SGVsbG8=\u0007 \u009b\n"})"));

    RunOptions sql = options(ServiceCommand{"kelt sql", {"kelt", "sql", "select 1"}, ""}, svc);
    sql.pty_stdout = true;
    RunResult table = run(sql);
    EXPECT_EQ(table.exit_code, 0) << table.describe();
    EXPECT_NE(table.out.find("a\xef\xbf\xbd[2Jb"), std::string::npos) << table.describe();
    EXPECT_EQ(first_forbidden(table.out), "") << table.describe();

    RunOptions get = options(ServiceCommand{"pages get", {"pages", "get", kServiceId}, ""}, svc);
    get.pty_stdout = true;
    RunResult page = run(get);
    EXPECT_EQ(page.exit_code, 0) << page.describe();
    EXPECT_NE(page.out.find("# Title"), std::string::npos) << page.describe();
    EXPECT_EQ(first_forbidden(page.out), "") << page.describe();

    // To a pipe the page stays exact, so that it can be fed back to `pages edit`.
    RunResult piped = run(options(ServiceCommand{"pages get", {"pages", "get", kServiceId}, ""}, svc));
    EXPECT_EQ(piped.exit_code, 0) << piped.describe();
    EXPECT_NE(piped.out.find("\ttab \x1b]52;c;SGVsbG8=\x07 \xc2\x9b\n"), std::string::npos) << piped.describe();
}

}  // namespace
}  // namespace vlx::test
