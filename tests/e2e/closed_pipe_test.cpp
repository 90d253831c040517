// A closed standard output ends vlx with its own write error, never with SIGPIPE: a pipe nobody
// reads, and a descriptor closed before vlx starts (which no socket or file of vlx may take). A
// closed standard error or input takes nothing else's place either.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/command_tables.h"
#include "e2e/public_commands.h"
#include "e2e/service_commands.h"
#include "e2e/shaped_runs.h"
#include "support/fake_service.h"
#include "support/process.h"

namespace vlx::test {
namespace {

// The read end of out is gone before the spawn, so no process holds one and the child's first
// write to standard output meets a broken pipe. The err pipe stays readable, to catch the message.
TEST(ClosedPipe, VersionIntoClosedPipeExitsWithOwnStatus) {
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    ::close(out[0]);  // nobody will ever read standard output

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child would otherwise inherit the read end of err, which only the parent uses.
    posix_spawn_file_actions_addclose(&actions, err[0]);

    // The child starts with SIGPIPE at its default action, as from a shell.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // An ignored signal stays ignored across exec, so a test runner that ignores SIGPIPE would
    // pass that on and hide a death by signal. The set takes effect only with the
    // POSIX_SPAWN_SETSIGDEF flag.
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    char binary[] = VLX_BINARY_PATH;
    char flag[] = "--version";
    char* argv[] = {binary, flag, nullptr};
    char* envp[] = {nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, binary, &actions, &attr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    ::close(err[1]);

    // The read loop ends at end of file, which comes only when every write end of err is closed,
    // so the parent's own copy had to go first. Reading before waitpid also keeps a child with
    // much to say from blocking on a full pipe.
    std::string stderr_text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(err[0], buf, sizeof buf)) > 0) stderr_text.append(buf, static_cast<size_t>(n));
    ::close(err[0]);

    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Death by SIGPIPE fails here, and WEXITSTATUS below has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(stderr_text, "error: Failed to write output\n");
}

struct ClosedRow {
    std::string command;  // a key of public_commands(), run against its good answers
    // The whole expected text of standard error, so anything reported before the failed write
    // belongs in it too.
    std::string err;      // exit status 1
};

std::vector<ClosedRow> closed_rows() {
    const std::string lines = "error: Failed to write output\n";
    const std::string json = "error: Failed to write JSON output\n";
    // This notice reaches standard error before the result is written, so it comes first: "tokens
    // rotate --json" must give the expiry line, then the JSON error.
    const std::string expiry = "The new token expires in 1 day.\n";
    // By the time the JSON fails to print, the apply is finished and its state file reported as
    // written, yet the exit status is still 1.
    const std::string applied = std::string("Reading intents from intents.json...\nSubmitted task t1. Waiting for ") +
                                "completion...\n✔ Applied to workspace " + kPublicWorkspace +
                                ". Created: no new records. State 'default' written to <home>/vellix/vellix-as-code/" +
                                "prod/" + kPublicWorkspace + "/default.json\n";
    return {
        {"whoami", lines},
        {"whoami --json", json},
        {"auth token", lines},
        {"auth token --json", json},
        {"files list", lines},
        {"files list --json", json},
        {"files get", lines},
        {"files get --json", json},
        {"files create", lines},
        {"pages get: markdown", lines},
        {"pages get --json", json},
        {"pages create", lines},
        {"pages edit", lines},
        {"datasources query", lines},
        {"datasources query --json", json},
        {"datasources resolve", lines},
        {"datasources resolve --json", json},
        {"skills create: page", lines},
        {"skills create --json", json},
        {"skills upload", lines},
        {"skills upload --json", json},
        {"vellix-as-code apply --json", applied + json},
        {"vellix-as-code list", lines},
        {"vellix-as-code list --json", json},
        {"vellix-as-code state list", lines},
        {"vellix-as-code state show", lines},
        {"vellix-as-code state show --json", json},
        {"tools list", lines},
        {"tools list --json", json},
        {"tools call", json},
        {"tools call --help", lines},
        {"tools call --help --json", json},
        {"tools call: help", "error: Failed to print `vlx tools call` help\n"},
        {"tokens rotate", expiry + lines},
        {"tokens rotate --json", expiry + json},
        {"login", lines},
        {"api", "error: Failed to write the public API response to stdout\n"},
        {"api ls", lines},
        {"api ls --json", json},
        {"api: help", "error: Failed to print `vlx api` help\n"},
        {"api ls: help", "error: Failed to print `vlx api ls` help\n"},
        {"debug", lines},
        {"completions", "error: failed to write shell completions\n"},
        {"update", lines},
        {"update --json", json},
    };
}

TEST(ClosedPipe, EveryCommandFailsToWriteIntoAClosedStandardOutput) {
    ShapedRuns runs(prepare_public_home);
    const std::vector<ClosedRow> table = closed_rows();
    for (const ClosedRow& row : table) {
        // A row whose command is no key of public_commands() throws here instead of being skipped.
        const ShapedCommand& command = public_commands().at(row.command);
        const std::size_t i = add_public_run(runs, command, command.good);
        runs.options(i) = with_closed(runs.options(i), 1);
    }
    const std::vector<RunResult> results = runs.run_all();
    // Results are matched to rows by position, which holds because each row adds one run, in table
    // order.
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].command);
        EXPECT_EQ(results[i].exit_code, 1) << results[i].describe();
        EXPECT_EQ(runs.with_home(i, results[i].err), table[i].err);
    }
}

// POSIX gives a newly opened file or socket the lowest free number. With descriptor 2 closed, a
// connection could become 2 and receive the trace meant for standard error.
TEST(ClosedPipe, AClosedStandardErrorOrInputTakesNothingElsesPlace) {
    FakeService svc;
    svc.on("GET", "/v1/users/me", Reply::json(200, R"({"object":"user","id":"u-1","type":"person","name":"Ann"})"));
    ServiceCommandRuns runs;
    // The trace goes nowhere, not into the connection, and the answer is printed.
    RunResult traced = run(with_closed(runs.options({"whoami", {"-v", "whoami", "--json"}, ""}, svc), 2));
    EXPECT_EQ(traced.exit_code, 0) << traced.describe();
    EXPECT_NE(traced.out.find("\"id\": \"u-1\""), std::string::npos) << traced.describe();
    // Content read from a closed standard input is a read error.
    RunResult read = run(with_closed(runs.options({"pages create", {"pages", "create"}, ""}, svc), 0));
    EXPECT_EQ(read.exit_code, 1) << read.describe();
    EXPECT_EQ(read.err, "error: Failed to read Markdown from stdin\n");
    // The failed read must not pass for empty content: no page is created.
    EXPECT_EQ(svc.requests_to("POST", "/v1/pages").size(), 0u);
}

// Registers at static initialisation, before main, but the lambda builds the rows only when the
// table's lines are asked for.
const TableRows kClosedRows(CommandTable::ClosedOutput, [] { return lines_of(closed_rows(), public_commands()); });

}  // namespace
}  // namespace vlx::test
