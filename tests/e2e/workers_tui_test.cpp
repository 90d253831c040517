// `vlx workers tui` run in a real terminal (tmux) against the fake service: start, navigate,
// filter, refresh and quit, with the terminal settings the same before and after, also when
// the program is ended by SIGTERM; screenshots of the screens; the copy of a run log to the
// clipboard; and the refusal without a terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/signin_fixture.h"
#include "support/installed.h"
#include "support/snapshot.h"

namespace vlx::test {
namespace {

using namespace std::chrono_literals;

// The tests drive the program from outside: start() runs it through a shell script in a detached
// tmux session, keys() types into the pane, and the wait functions poll the pane's text until the
// expected screen is there. Because drawing and requests run on their own time, a test waits for a
// text of the new screen before it sends the next key. The script leaves files in the home
// directory with the terminal settings and the exit status, which are read after wait_exit().
// Replies of the fake service have to be registered before start(), as the program fetches from it
// on its own. The refusal test needs no tmux session and runs the program directly.
constexpr const char* kWorkspace = "ws-1";

std::string worker_json(const std::string& id, const std::string& name) {
    return R"({"workerId":")" + id + R"(","name":")" + name +
           R"(","spaceId":"ws-1","createdAt":"2026-01-02T03:04:05Z","updatedAt":"2026-02-03T04:05:06Z"})";
}

// Wraps the text in single quotes, where the shell expands nothing. A single quote inside closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text gives
// '', which is still one argument.
std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Holds one tmux server per test, reached through socket_. The default replies describe two
// workers with no capabilities, runs or secrets; tests that need more register their own before
// start().
class WorkersTui : public SignInE2E {
protected:
    void SetUp() override {
        VLX_SKIP_UNLESS_INSTALLED("tmux");
        save_file_login("prod", kWorkspace, "Acme", kToken);
        std::filesystem::create_directories(project());
        svc.on("POST", "/api/v3/workersListWorkers",
               Reply::json(200, "{\"workers\":[" + worker_json("w-1", "Alpha Sync") + "," +
                                    worker_json("w-2", "Beta Tool") + "]}"));
        svc.on("POST", "/api/v3/workersGetSyncStatus", Reply::json(200, R"({"syncTasks":[]})"));
        svc.on("POST", "/api/v3/workersListCapabilities", Reply::json(200, R"({"capabilities":[]})"));
        svc.on("POST", "/api/v3/workersListRunsForWorker", Reply::json(200, R"({"runs":[]})"));
        svc.on("POST", "/api/v3/workersListSecrets", Reply::json(200, R"({"secrets":[]})"));
        // Set last, so that it stays empty when SetUp ends early and TearDown can tell there is no
        // server. The pid keeps apart the servers of test processes that run at the same time.
        socket_ = "vlx-tui-" + std::to_string(::getpid());
    }

    void TearDown() override {
        // Ends the server before the base class tears down, so that neither the program nor the
        // script's sleep outlasts the test. The result is not checked, because a test that never
        // called start() has no server to end.
        if (!socket_.empty()) tmux({"kill-server"});
        SignInE2E::TearDown();
    }

    std::filesystem::path project() const { return home.root() / "proj"; }
    std::filesystem::path file(const std::string& name) const { return home.root() / name; }

    // Runs one tmux command against the test's own server. The separate socket name and /dev/null
    // as configuration keep the developer's sessions, key bindings and options out of the test.
    // Each call has to use the same TMUX_TMPDIR, or it would look for the server's socket in
    // another place.
    RunResult tmux(std::vector<std::string> args) {
        RunOptions o;
        o.program = "/usr/bin/tmux";
        o.args = {"-L", socket_, "-f", "/dev/null"};
        for (auto& a : args) o.args.push_back(std::move(a));
        o.env = {{"PATH", "/usr/bin:/bin"},
                 {"HOME", home.home().string()},
                 {"TMUX_TMPDIR", home.root().string()},
                 {"TERM", "xterm-256color"}};
        o.timeout = 10s;
        return run(o);
    }

    // Starts `vlx workers tui` in a new tmux window; the pane's shell writes the terminal
    // settings before and after, and the exit status.
    void start(int width = 100, int height = 30) {
        std::ostringstream script;
        script << "cd " << shell_quote(project().string()) << "\n";
        script << "stty -g > " << shell_quote(file("before").string()) << "\n";
        // The program gets just the variables listed here and nothing from the pane's shell. TERM
        // is written after those of env(), so it wins if both set it.
        script << "env -i";
        for (const auto& [k, v] : env()) script << " " << shell_quote(k + "=" + v);
        script << " TERM=xterm-256color " << shell_quote(VLX_BINARY_PATH) << " workers tui\n";
        // $? has to be saved directly after the program, since the next stty would replace it with
        // its own status.
        script << "echo $? > " << shell_quote(file("rc.tmp").string()) << "\n";
        script << "stty -g > " << shell_quote(file("after").string()) << "\n";
        // The rename comes last: once "rc" exists, its number is complete and "after" has been
        // written. A reader that polls for "rc" can therefore read both files at once.
        script << "mv " << shell_quote(file("rc.tmp").string()) << " " << shell_quote(file("rc").string()) << "\n";
        // Keeps the pane open after the program has ended. Without it tmux would close the session
        // with its last process, and the tests could not look at the screen left behind.
        script << "sleep 30\n";
        write_file(file("run.sh"), script.str());
        // A status left by an earlier start() would make wait_exit() return before the new program
        // had ended.
        std::filesystem::remove(file("rc"));
        RunResult started = tmux({"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height),
                                  "sh " + file("run.sh").string()});
        ASSERT_EQ(started.exit_code, 0) << started.describe();
    }

    // Takes the visible part of the pane as plain text, without colours. It shows whichever screen
    // is active, so after the program has quit it is the shell's normal screen.
    std::string screen() { return tmux({"capture-pane", "-p"}).out; }

    // The pane as text, each row's trailing blanks trimmed.
    std::string trimmed_screen() {
        std::istringstream in(screen());
        std::string out;
        for (std::string line; std::getline(in, line);) {
            // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
            // row is erased. For "ab  " it gives 1, and erasing from 2 leaves "ab".
            line.erase(line.find_last_not_of(' ') + 1);
            out += line + "\n";
        }
        return out;
    }

    // Compares the pane with tests/data/workers_tui/<name>.txt (see support/snapshot.h), giving a
    // frame still being written a few seconds to arrive whole.
    void expect_screenshot(const std::string& name) {
        const std::string relative = "workers_tui/" + name + ".txt";
        // A snapshot that is not there counts as empty text. The pane will normally not equal it,
        // so the loop uses up its 20 seconds before matches_snapshot() decides.
        std::string expected = read_snapshot(relative).value_or("");
        std::string shot = trimmed_screen();
        for (auto deadline = std::chrono::steady_clock::now() + 20s;
             shot != expected && std::chrono::steady_clock::now() < deadline; shot = trimmed_screen()) {
            std::this_thread::sleep_for(50ms);
        }
        // The last capture is judged whether the loop ended by a match or by the deadline, so a
        // lasting difference is reported with the real content of the pane.
        EXPECT_TRUE(matches_snapshot(relative, shot)) << "screenshot " << name;
    }

    // Polls the pane every 50 ms and returns false once the timeout is over. The text must lie
    // within one row, and it should not be on the previous screen too, or the wait ends before the
    // key has had its effect.
    bool wait_screen(const std::string& text, std::chrono::milliseconds timeout = 30s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Waits until `text` has gone from the screen; false when it stays.
    bool wait_screen_without(const std::string& text, std::chrono::milliseconds timeout = 30s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // True at the first look if the text is not there yet, so call this only after the
            // text has been seen.
            if (screen().find(text) == std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Sends the keys in order with a single tmux command. Names such as "Enter", "Tab" or "Escape"
    // stand for those keys; other strings are typed as they are.
    void keys(std::vector<std::string> names) {
        std::vector<std::string> args{"send-keys"};
        for (auto& n : names) args.push_back(std::move(n));
        ASSERT_EQ(tmux(args).exit_code, 0);
    }

    // The exit status the pane's shell wrote, once the program has ended.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = 30s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // The script moves the file into place when it is complete, so finding it is enough to
            // read it. std::stoi stops at the newline that echo added.
            if (std::filesystem::exists(file("rc"))) return std::stoi(read_file(file("rc")));
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    // The pid of the program: the only child of the pane's shell.
    pid_t program_pid() {
        std::string shell = tmux({"display-message", "-p", "#{pane_pid}"}).out;
        std::string id = shell.substr(0, shell.find('\n'));
        // Linux lists the child processes of a thread in this file, separated by spaces. The shell
        // has one thread, whose ID equals its pid, hence the same number twice in the path.
        std::ifstream children("/proc/" + id + "/task/" + id + "/children");
        // Stays 0 when the shell has no child or the file cannot be read; callers must check for
        // that before they send a signal.
        pid_t pid = 0;
        children >> pid;
        return pid;
    }

    std::size_t list_requests() { return svc.requests_to("POST", "/api/v3/workersListWorkers").size(); }

    std::string socket_;
};

TEST_F(WorkersTui, NavigatesFiltersRefreshesAndQuitsRestoringTheTerminal) {
    start();
    ASSERT_TRUE(wait_screen("Alpha Sync")) << screen();
    EXPECT_TRUE(wait_screen("▸ Alpha Sync")) << screen();
    keys({"j"});
    ASSERT_TRUE(wait_screen("▸ Beta Tool")) << screen();
    // The slash opens the filter line and the letters go into it. "alp" finds "Alpha Sync", so the
    // match ignores case, and the block after the text is the input cursor.
    keys({"/", "a", "l", "p"});
    ASSERT_TRUE(wait_screen("/ alp█")) << screen();
    EXPECT_TRUE(wait_screen("╭ Workers / alp ─")) << screen();
    keys({"Enter"});
    // "▸ Alpha Sync" already shows while the filter is typed: the key has been handled once the
    // filter line has gone.
    EXPECT_TRUE(wait_screen_without("/ alp█")) << "the filter shows in the title only:\n" << screen();
    ASSERT_TRUE(wait_screen("▸ Alpha Sync")) << screen();
    EXPECT_EQ(screen().find("Beta Tool"), std::string::npos) << screen();
    EXPECT_NE(screen().find("╭ Workers / alp ─"), std::string::npos) << screen();
    // Taken before the key is sent, because the request may arrive before keys() returns. The
    // check after the loop wants exactly one more, not just a change.
    std::size_t before = list_requests();
    keys({"r"});
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (list_requests() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(list_requests(), before + 1);
    keys({"Escape"});  // the filter goes
    ASSERT_TRUE(wait_screen("Beta Tool")) << screen();
    keys({"Tab"});
    ASSERT_EQ(tmux({"resize-window", "-x", "80"}).exit_code, 0);  // one pane: the focused detail
    ASSERT_TRUE(wait_screen("╭ vlx › Workers › Alpha Sync ─")) << screen();
    // Back at 100 columns both panes fit again, and the detail's title loses the path it showed at
    // 80 columns.
    ASSERT_EQ(tmux({"resize-window", "-x", "100"}).exit_code, 0);
    ASSERT_TRUE(wait_screen("╭ Alpha Sync ─")) << screen();
    keys({"?"});
    ASSERT_TRUE(wait_screen("Show this help")) << screen();
    // The help takes the first key to close itself, so "x" is used up there and "q" reaches the
    // program as the command to quit.
    keys({"x", "q"});
    auto rc = wait_exit();
    ASSERT_TRUE(rc) << screen();
    EXPECT_EQ(*rc, 0) << screen();
    EXPECT_EQ(read_file(file("before")), read_file(file("after")));
    EXPECT_EQ(screen().find("Alpha Sync"), std::string::npos) << "the alternate screen was left:\n" << screen();
    EXPECT_EQ(screen().find(kToken), std::string::npos);
}

TEST_F(WorkersTui, ScreenshotsOfTheListAndTheHelp) {
    svc.on("POST", "/api/v3/workersListWorkers",
           Reply::json(200, "{\"workers\":[" + worker_json("w-1", "Alpha Sync") + "," +
                                worker_json("w-2", "日本語の同期") + "," + worker_json("w-3", "Esc\\u001b[31mape") +
                                "]}"));
    svc.on(
        "POST", "/api/v3/workersGetSyncStatus",
        Reply::json(
            200, R"({"syncTasks":[{"capabilityKey":"orders","capabilityType":"sync","status":"warning",)"
                 R"("disabled":false,"executing":false,"schedule":{"type":"interval","intervalMs":60000},)"
                 R"("checks":[],"stats":{"cycleUpsertsProcessed":0,"cycleDeletesProcessed":0,)"
                 R"("totalUpsertsProcessed":0,"totalDeletesProcessed":0,"recentRunDurationsMs":[],)"
                 R"("consecutiveFailureCount":0,"consecutiveEmptyResponseCount":0,"consecutiveHasMoreCount":0}}]})"));
    // The pane size is part of the snapshots taken below; another width or height would change the
    // frames.
    start(72, 18);
    ASSERT_TRUE(wait_screen("Escape")) << screen();          // the colour sequence in the name is dropped
    auto deadline = std::chrono::steady_clock::now() + 30s;  // every health answer is in
    // Nothing is asserted when the deadline passes: an ellipsis still on the screen then shows up
    // as a difference in the screenshot.
    while (screen().find("…") != std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    expect_screenshot("tmux_worker_list");
    keys({"?"});
    ASSERT_TRUE(wait_screen("Press any key to dismiss")) << screen();
    expect_screenshot("tmux_help");
    keys({"x", "q"});
    auto rc = wait_exit();
    ASSERT_TRUE(rc) << screen();
    EXPECT_EQ(*rc, 0);
}

// The detail pane, the Capability screen and the run log of one worker, and the log copied to
// the clipboard: tmux takes the OSC 52 sequence into its paste buffer.
TEST_F(WorkersTui, ScreenshotsOfTheDetailCapabilityAndRunLogAndTheCopy) {
    // Has what a display has to alter: a carriage return, wide characters, a colour sequence and a
    // tab. The screenshot shows the drawn form, while the clipboard must hold these very bytes.
    const std::string logs = "starting sync\r\nfetched 3 pages 日本語\n\x1b[31mfailed\x1b[0m:\tretry later\n";
    svc.on(
        "POST", "/api/v3/workersListWorkers",
        Reply::json(
            200,
            R"({"workers":[{"workerId":"w-1","name":"Mail Sync","spaceId":"ws-1",)"
            R"("createdAt":"2026-01-02T03:04:05Z","updatedAt":"2026-02-03T04:05:06.789Z","updatedByName":"Ada"}]})"));
    svc.on("POST", "/api/v3/workersListCapabilities",
           Reply::json(
               200, R"({"capabilities":[{"_tag":"sync","key":"mail-sync","state":null},)"
                    R"({"_tag":"tool","key":"send-mail","state":null},{"_tag":"oauth","key":"gmail","state":null}]})"));
    svc.on("POST", "/api/v3/workersGetSyncStatus",
           Reply::json(
               200, R"({"syncTasks":[{"capabilityKey":"mail-sync","capabilityType":"sync","status":"healthy",)"
                    R"("executing":false,"checks":[{"slug":"auth","status":"ok","description":"Token valid"}],)"
                    R"("collectionId":"col-7","disabled":false,"schedule":{"type":"interval","intervalMs":300000},)"
                    R"("stats":{"consecutiveFailureCount":0,"recentRunDurationsMs":[1000,2000],)"
                    R"("totalUpsertsProcessed":42,"totalDeletesProcessed":1,"cycleUpsertsProcessed":2,)"
                    R"("cycleDeletesProcessed":0,"consecutiveEmptyResponseCount":0,"consecutiveHasMoreCount":0}}]})"));
    // The runs differ on purpose: the first ended with 0 after two seconds and names its actor,
    // the second has exit code 1, no end time and no actor.
    svc.on("POST", "/api/v3/workersListRunsForWorker",
           Reply::json(
               200,
               R"({"runs":[{"workerId":"w-1","spaceId":"ws-1","runId":"run-1","name":"mail-sync",)"
               R"("actorName":"Ada","exitCode":0,"startedAt":"2026-03-04T05:06:07Z","endedAt":"2026-03-04T05:06:09Z"},)"
               R"({"workerId":"w-1","spaceId":"ws-1","runId":"run-2","name":"send-mail",)"
               R"("exitCode":1,"startedAt":"2026-03-04T06:00:00Z","endedAt":null}]})"));
    svc.on("POST", "/api/v3/workersListSecrets",
           Reply::json(200, R"({"secrets":[{"key":"API_KEY","createdAt":"2026-01-05T00:00:00Z"}]})"));
    // The gmail capability asks for a token that does not exist; the detail pane has to come up
    // complete in spite of the 404.
    svc.on("POST", "/api/v3/workersGetOauthToken", Reply::json(404, R"({"message":"not found"})"));
    // The log goes through nlohmann::json, which escapes its control characters and line breaks;
    // pasted into the text by hand they would make the JSON invalid.
    svc.on("POST", "/api/v3/workersGetRunLogs", Reply::json(200, nlohmann::json{{"logs", logs}}.dump()));
    start(100, 24);
    // Lets a program inside the pane fill tmux's paste buffer by OSC 52. It has to follow start(),
    // because a server must be running to take the option, and come before the copy.
    ASSERT_EQ(tmux({"set-option", "-g", "set-clipboard", "on"}).exit_code, 0);

    // The row joins two replies, the type from the capabilities and the health from the sync
    // status, so seeing it proves that both have arrived.
    ASSERT_TRUE(wait_screen("SYNC       HEALTHY")) << screen();  // capabilities and sync status are in
    auto deadline = std::chrono::steady_clock::now() + 30s;      // and the list's health column
    while (screen().find("…") != std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    expect_screenshot("tmux_detail_overview");

    // Tab moves the focus from the list to the detail pane, where Enter opens the selected
    // capability.
    keys({"Tab", "Enter"});
    ASSERT_TRUE(wait_screen("Recent runs:")) << screen();
    expect_screenshot("tmux_capability_sync");

    // Escape leaves the capability screen and Right moves on to the list of runs, known by its
    // "RUN ID" heading.
    keys({"Escape", "Right"});
    ASSERT_TRUE(wait_screen("RUN ID")) << screen();
    keys({"Enter"});
    ASSERT_TRUE(wait_screen("starting sync")) << screen();
    expect_screenshot("tmux_run_log");

    keys({"c"});
    ASSERT_TRUE(wait_screen("Copied to clipboard")) << screen();
    // Prints the newest paste buffer, which is the one the copy has just filled.
    RunResult buffer = tmux({"show-buffer"});
    EXPECT_EQ(buffer.exit_code, 0) << buffer.describe();
    EXPECT_EQ(buffer.out, logs);  // the log exactly as loaded, escape sequence and all
    keys({"q"});
    auto rc = wait_exit();
    ASSERT_TRUE(rc) << screen();
    EXPECT_EQ(*rc, 0);
}

TEST_F(WorkersTui, SigtermRestoresTheTerminal) {
    start();
    ASSERT_TRUE(wait_screen("Alpha Sync")) << screen();
    // Looked up only after the list is on the screen. Earlier the shell's child might still be the
    // stty that runs before the program.
    pid_t pid = program_pid();
    // Guards the call below: kill() with pid 0 would send SIGTERM to the whole process group of
    // the test itself.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    auto rc = wait_exit();
    ASSERT_TRUE(rc) << screen();
    // The shell gives 128 + 15 = 143 both for a program that exits with that code and for one
    // killed by the signal. What proves the clean-up are the next two checks, on the settings and
    // on the screen.
    EXPECT_EQ(*rc, 128 + SIGTERM);
    EXPECT_EQ(read_file(file("before")), read_file(file("after")));
    EXPECT_EQ(screen().find("Alpha Sync"), std::string::npos) << screen();
}

TEST_F(WorkersTui, RefusesWithoutATerminal) {
    RunOptions o;
    o.args = {"workers", "tui"};
    o.env = env();
    o.cwd = project().string();
    // A terminal on standard output alone must not be enough to start the interface.
    o.pty_stdout = true;
    o.pty_stderr = false;  // standard input and standard error are no terminals
    RunResult r = run(o);
    record(r);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err,
              "error: The TUI requires an interactive terminal.\n"
              "  hint: Run `vlx workers tui` in a terminal, or use CLI subcommands (e.g. `vlx workers list`) for "
              "scripted access.\n");
    // No escape character on the terminal means that the refusal came before the program switched
    // screens or drew anything.
    EXPECT_EQ(r.terminal.find('\x1b'), std::string::npos);
    // The refusal also comes before the first fetch, although the environment is the same as in
    // the other tests.
    EXPECT_EQ(svc.request_count(), 0u);
}

}  // namespace
}  // namespace vlx::test
