// `vlx workers sync`: status in plain, JSON and human form and the live watch
// on a pseudo-terminal; trigger (force run and preview through the pager),
// pause, resume and the saved state, against the fake service.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/workers_project_fixture.h"

namespace vlx::test {
namespace {

// Each test runs vlx in the project directory and compares exit codes, exact output bytes and the
// requests the fake service received. The fixture registers a default status reply before each
// test, and a test registers a reply again to change what later runs get, so replies must be in
// place before the run that needs them. Requests pile up in the service across the runs of a test:
// indexes and counts include earlier runs until clear_requests() is called. The output form
// follows standard output: status prints plain rows on a pipe, and coloured blocks on standard
// error when it is a terminal.
constexpr const char* kStatus = "/api/v3/workersGetSyncStatus";

// Builds the counters of a task and lays `extra` over them. The update replaces top-level keys and
// adds new ones: {"consecutiveFailureCount", 4} turns that 0 into 4 and leaves
// totalUpsertsProcessed at 10. `extra` must be a JSON object, hence the empty object as default,
// since update() throws on null.
nlohmann::json stats(nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json s = {{"consecutiveFailureCount", 0},       {"recentRunDurationsMs", nlohmann::json::array()},
                        {"totalUpsertsProcessed", 10},        {"totalDeletesProcessed", 2},
                        {"cycleUpsertsProcessed", 3},         {"cycleDeletesProcessed", 1},
                        {"consecutiveEmptyResponseCount", 0}, {"consecutiveHasMoreCount", 0}};
    s.update(extra);
    return s;
}

// The two tasks are opposites: a failing sync with checks, a schedule and a next run, and an
// executing AI connector with none of these. Both carry collectionId and aiConnectorId, one of
// them a decoy ("ignored", "not-this"), so the output has to choose the ID by capabilityType.
std::string status_body() {
    // The raw escape character in the check's error and the fraction in nextRunAt are there on
    // purpose: the blocks must replace the first, and plain output must drop the second.
    nlohmann::json sync = {
        {"capabilityKey", "sync-a"},
        {"capabilityType", "sync"},
        {"status", "error"},
        {"executing", false},
        {"checks",
         {{{"slug", "execution"}, {"status", "error"}, {"description", "failing"}, {"error", "boom\x1b[2J"}},
          {{"slug", "scheduling"}, {"status", "healthy"}, {"description", "on time"}}}},
        {"collectionId", "coll-1"},
        {"aiConnectorId", "ignored"},
        {"disabled", false},
        {"schedule", {{"type", "interval"}, {"intervalMs", 300000}}},
        {"stats", stats({{"recentRunDurationsMs", {1000, 2000}}, {"consecutiveFailureCount", 4}})},
        {"nextRunAt", 4102444800000.4}};
    // Status "initializing" together with executing true tells the two apart in the output: plain
    // rows print both values, the human block says RUNNING. nextRunAt is left out, which plain
    // output shows as an empty last field.
    nlohmann::json ai = {{"capabilityKey", "conn-b"},
                         {"capabilityType", "ai_connector"},
                         {"status", "initializing"},
                         {"executing", true},
                         {"checks", nlohmann::json::array()},
                         {"aiConnectorId", "conn-1"},
                         {"collectionId", "not-this"},
                         {"disabled", false},
                         {"schedule", nullptr},
                         {"stats", stats()}};
    // The braces around sync and ai make an array, because the elements are objects and not pairs
    // that start with a string.
    return nlohmann::json{{"syncTasks", {sync, ai}}}.dump();
}

class WorkersSync : public WorkersProjectE2E {
protected:
    // The base class goes first: it writes the login and workers.json that each run in the project
    // depends on. The status reply is the default which a test may replace.
    void SetUp() override {
        WorkersProjectE2E::SetUp();
        svc.on("POST", kStatus, Reply::json(200, status_body()));
    }
    // The link a run should print for a collection. It is built from the address of the running
    // fake service, so expected texts that hold it are put together at run time.
    std::string db(const std::string& id) const { return svc.base_url() + "/ds/" + id; }
};

TEST_F(WorkersSync, StatusPlainAndJson) {
    auto plain = run_in_project({"workers", "sync", "status"});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // Both rows have eleven tab-separated fields, so a missing value leaves an empty field and
    // does not shift the columns. In the first row, fields four and five are the states of the
    // execution and scheduling checks, and 4102444800000.4 comes out as 4102444800000. The second
    // row has no checks and no next run, so these fields are empty.
    EXPECT_EQ(plain.out, "sync-a\terror\tfalse\terror\thealthy\t\tcoll-1\t10\t2\t4\t4102444800000\n"
                         "conn-b\tinitializing\ttrue\t\t\t\tconn-1\t10\t2\t0\t\n");

    // A key after the options narrows the result to that capability; the output remains an array,
    // here with one entry.
    auto json = run_in_project({"workers", "sync", "status", "--json", "conn-b"});
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    auto entries = nlohmann::json::parse(json.out);
    ASSERT_EQ(entries.size(), 1u) << json.out;
    EXPECT_EQ(entries[0]["_tag"], "ai_connector");
    EXPECT_EQ(entries[0]["aiConnectorId"], "conn-1");
    EXPECT_FALSE(entries[0].contains("collectionId"));
    EXPECT_EQ(entries[0]["nextRunAt"], nullptr);
    // The order of keys is checked in the raw text, because nlohmann::json sorts the keys of an
    // object when it parses and the order printed would be lost.
    EXPECT_LT(json.out.find("\"_tag\""), json.out.find("\"capabilityKey\""));
    // Pins the ID as the last member of the entry and the two-space indentation up to the closing
    // bracket.
    EXPECT_NE(json.out.find("\"aiConnectorId\": \"conn-1\"\n  }\n]"), std::string::npos) << json.out;

    // An unknown capability is an empty array in JSON form, whereas the human form of the same
    // request ends with an error and exit code 5.
    auto none = run_in_project({"workers", "sync", "status", "--json", "nope"});
    EXPECT_EQ(none.out, "[]\n");
}

TEST_F(WorkersSync, StatusBlocksOnceWhenStandardErrorIsNoTerminal) {
    // With standard output on a terminal, the human form is chosen. It is written to standard
    // error, here a pipe, so the whole text can be compared in r.err.
    auto r = run_in_project({"workers", "sync", "status"}, {.out = true});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    const std::string& e = r.err;
    // The interval of 300000 ms reads "every 5m". The escape character in the check's error
    // becomes U+FFFD (EF BF BD), and the rest of the sequence, "[2J", stays as harmless text, so
    // the service's message cannot clear the screen.
    EXPECT_NE(e.find("\x1b[1msync-a  \x1b[31mERROR\x1b[0m\n  Database:        \x1b[2m" + db("coll-1") +
                     "\x1b[0m\n"
                     "  Schedule:        every 5m\n  \x1b[1mHealth\x1b[0m\n"
                     "    execution      \x1b[31mfailing\x1b[0m\n" +
                     std::string(17, ' ') +
                     "\x1b[2mboom\xEF\xBF\xBD[2J\x1b[0m\n"
                     "    scheduling     \x1b[2mon time\x1b[0m\n"),
              std::string::npos)
        << e;
    EXPECT_NE(e.find("    Last succeeded:  \x1b[2mnever\x1b[0m\n"), std::string::npos);
    // The average is (1000 + 2000) / 2 ms = 1.5s, and a blank line closes the block before the
    // next one.
    EXPECT_NE(e.find("    Cycle:           3 upserts, 1 deletes\n    Total:           10 upserts, 2 deletes\n"
                     "    Avg run:         1.5s\n\n"),
              std::string::npos)
        << e;
    // Executing wins over the status: the task is "initializing" but its heading says RUNNING.
    EXPECT_NE(e.find("\x1b[1mconn-b  \x1b[32mRUNNING\x1b[0m\n  AI connector ID: \x1b[2mconn-1\x1b[0m\n"),
              std::string::npos);
    EXPECT_NE(e.find("    Next run:        \x1b[1mrunning now\x1b[0m\n"), std::string::npos);
    // With an empty list of durations there is nothing to average, and a dimmed dash takes the
    // place of the number.
    EXPECT_NE(e.find("    Avg run:         \x1b[2m-\x1b[0m\n"), std::string::npos);
    EXPECT_EQ(e.find("\x1b[?25l"), std::string::npos) << "no watch without a terminal on standard error";

    auto missing = run_in_project({"workers", "sync", "status", "nope"}, {.out = true});
    EXPECT_EQ(missing.exit_code, 5);
    EXPECT_NE(missing.err.find("No sync or ai_connector tasks found for capability 'nope'"), std::string::npos);
}

// The heading of each block: the key in bold, two spaces, the label in its colour on top of the
// bold, one reset. The blocks carry these bytes whatever the colour settings.
TEST_F(WorkersSync, StatusHeadingBytesForEveryLabel) {
    struct Case {
        const char* status;
        bool executing;
        std::string heading;  // after "ESC[1mk<n>  "
    };
    // "initializing" is listed twice to show that executing changes both label and colour. The
    // last case is a status the program has no colour for: it is printed in capitals with the bold
    // of the key alone.
    const Case cases[] = {
        {"error", false, "\x1b[31mERROR"},
        {"warning", false, "\x1b[33mWARNING"},
        {"healthy", false, "\x1b[32mHEALTHY"},
        {"initializing", true, "\x1b[32mRUNNING"},
        {"initializing", false, "\x1b[36mINITIALIZING"},
        {"disabled", false, "\x1b[2mDISABLED"},
        {"needs_configuration", false, "\x1b[2mNEEDS_CONFIGURATION"},
        {"paused_weird", false, "PAUSED_WEIRD"},
    };
    nlohmann::json tasks = nlohmann::json::array();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // No aiConnectorId is given, so the check below looks for the label of that line and not
        // for a value.
        tasks.push_back({{"capabilityKey", "k" + std::to_string(i)},
                         {"capabilityType", "ai_connector"},
                         {"status", cases[i].status},
                         {"executing", cases[i].executing},
                         {"checks", nlohmann::json::array()},
                         {"disabled", false},
                         {"schedule", nullptr},
                         {"stats", stats()}});
    }
    // Takes the place of the reply from SetUp for the runs that follow.
    svc.on("POST", kStatus, Reply::json(200, nlohmann::json{{"syncTasks", tasks}}.dump()));
    for (const auto& extra :
         {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"NO_COLOR", "1"}}}) {
        auto r = run_in_project({"workers", "sync", "status"}, {.out = true}, extra);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const std::string line = "\x1b[1mk" + std::to_string(i) + "  " + cases[i].heading + "\x1b[0m\n";
            // From the second block on, a newline must come before the heading, which proves that
            // it starts a row. The first block may be at the very start of the output, where no
            // newline precedes it.
            const std::string before = i == 0 ? "" : "\n";
            EXPECT_NE(r.err.find(before + line + "  AI connector ID: "), std::string::npos)
                << cases[i].status << (extra.empty() ? "" : " NO_COLOR") << "\n"
                << r.err;
        }
    }
}

TEST_F(WorkersSync, WatchPollsAtMostOncePerSecondAndShowsTheCursorOnSignals) {
    // The expected codes are 128 plus the signal number: 128 + 2 = 130 for SIGINT and 128 + 15 =
    // 143 for SIGTERM.
    for (auto [sig, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        // Without this the second round would still count the polls of the first, and the
        // condition of at least 3 requests would hold before its own watch had polled.
        svc.clear_requests();
        // The signal comes once the service has seen the first fetch and two refreshes.
        TerminalStep stop = signal_once([&] { return svc.requests_to("POST", kStatus).size() >= 3; }, sig);
        stop.wait_for = "press Ctrl+C to exit";
        auto r = run_in_project({"workers", "sync", "status", "--interval", "0"},
                                {.in = true, .out = true, .err = true}, {}, {stop});
        EXPECT_EQ(r.exit_code, status) << r.describe();
        EXPECT_EQ(r.steps_done, 1) << r.describe();
        // A refresh is sent a whole second after the answer before it came, which was after that
        // request had arrived: so a second at least between two arrivals, however busy the machine.
        auto polls = svc.requests_to("POST", kStatus);
        // Three arrivals give two gaps to measure. With fewer than two, the loop below would have
        // nothing to compare and would pass without proving anything.
        ASSERT_GE(polls.size(), 3u);
        for (std::size_t i = 1; i < polls.size(); ++i) {
            EXPECT_GE(polls[i].received - polls[i - 1].received, std::chrono::milliseconds(1000))
                << "an interval of 0 must not poll in a loop (refresh " << i << ")";
        }
        EXPECT_NE(r.terminal.find("Polling every 1s"), std::string::npos);
        std::size_t hidden = r.terminal.find("\x1b[?25l");
        ASSERT_NE(hidden, std::string::npos) << r.describe();
        // The search starts at the hiding sequence, so a show sequence printed earlier does not
        // count.
        EXPECT_NE(r.terminal.find("\x1b[?25h", hidden), std::string::npos) << "the cursor stayed hidden";
        // Matches the end of a cursor-up sequence followed by erase-to-end. The number of rows
        // before the "A" depends on the height of the frame and is left out of the match.
        EXPECT_NE(r.terminal.find("A\x1b[J"), std::string::npos) << "the frame is redrawn in place";
    }
}

TEST_F(WorkersSync, ForceRunAndPreview) {
    svc.on("POST", "/api/v3/workersSyncForceRun", Reply::json(200, R"({"success":true})"));
    auto json = run_in_project({"workers", "sync", "trigger", "sync-a", "--json"});
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    // The reply to the forced run holds no collection, so the link has to come from the status
    // reply, where sync-a has coll-1.
    EXPECT_EQ(nlohmann::json::parse(json.out),
              (nlohmann::json{{"databaseLink", db("coll-1")}, {"key", "sync-a"}, {"triggered", true}}));
    EXPECT_EQ(body_of("workersSyncForceRun"),
              (nlohmann::json{{"workerId", kProjectWorkerId}, {"capabilityKey", "sync-a"}}));
    // "force-run" is accepted in place of "trigger", and below "dry-run" stands for "trigger
    // --preview".
    auto human = run_in_project({"workers", "sync", "force-run", "conn-b"}, {.out = true});
    EXPECT_NE(human.err.find("Triggered capability 'conn-b'\n"), std::string::npos) << human.describe();
    EXPECT_EQ(human.err.find("database:"), std::string::npos) << "an AI connector has no database";

    svc.on("POST", "/api/v3/workersRunCapability",
           Reply::json(200, R"({"result":{"done":false,"nextContext":{"cursor":"c2"},"collectionId":"coll-1",)"
                            R"("objects":[{"key":"k1","properties":{"n":1,"s":"\u009b2J\u007f"}},)"
                            R"({"key":"k2","properties":null}]}})"));
    auto plain =
        run_in_project({"workers", "sync", "trigger", "sync-a", "--preview", "--context", R"({"cursor":"c1"})"});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // The literals are split after \x9B because a hex escape takes in as many hex digits as
    // follow, and the "2" of "2J" would become part of it.
    EXPECT_EQ(plain.out,
              R"({"done":false,"nextContext":{"cursor":"c2"},"objects":[{"key":"k1","properties":{"n":1,"s":")"
              "\xC2\x9B"
              "2J\x7F"  // C1 and DEL as they came
              R"("}},{"key":"k2","properties":null}],"collectionId":"coll-1"})"
              "\n");
    EXPECT_EQ(body_of("workersRunCapability")["context"], (nlohmann::json{{"cursor", "c1"}}));
    EXPECT_EQ(body_of("workersRunCapability")["stream"], false);

    auto paged = run_in_project({"workers", "sync", "dry-run", "sync-a"}, {.out = true}, {{"PAGER", "cat"}});
    EXPECT_EQ(paged.exit_code, 0) << paged.describe();
    // Index 1 is the second preview, which was run without --context.
    EXPECT_EQ(body_of("workersRunCapability", 1)["context"], nullptr);
    EXPECT_NE(paged.err.find("Preview for 'sync-a': 2 object(s) fetched, done: no\n"), std::string::npos);
    // The hint repeats nextContext from the reply as a ready option. It belongs to a result that
    // is not done and so has another page.
    EXPECT_NE(paged.err.find("database: coll-1\nhint: pass --context '{\"cursor\":\"c2\"}' to fetch the next page\n"),
              std::string::npos)
        << paged.describe();
    EXPECT_NE(paged.out.find("\"key\": \"k1\""), std::string::npos) << paged.describe();
    // Through a pager that shows bytes as they are, C1 controls and DEL come as JSON escapes; the
    // plain output above keeps them.
    EXPECT_NE(paged.out.find("\"s\": \"\\u009b2J\\u007f\""), std::string::npos) << paged.describe();

    // Without a pager the objects are printed directly.
    auto direct = run_in_project({"workers", "sync", "trigger", "sync-a", "--preview"}, {.out = true},
                                 {{"PAGER", "no-such-pager-program"}});
    EXPECT_NE(direct.out.find("\"key\": \"k2\""), std::string::npos) << direct.describe();
    EXPECT_NE(direct.out.find("\"s\": \"\\u009b2J\\u007f\""), std::string::npos) << direct.describe();

    // The previews above are already counted, so the count is compared with its value just before
    // the run: malformed JSON must be refused before a request goes out.
    std::size_t before = calls_to("workersRunCapability");
    auto bad = run_in_project({"workers", "sync", "trigger", "sync-a", "--preview", "--context", "{oops"});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("Invalid JSON in --context"), std::string::npos) << bad.describe();
    EXPECT_EQ(calls_to("workersRunCapability"), before);
}

TEST_F(WorkersSync, PauseResumeAndState) {
    // This one reply, with disabled true, also answers the resume runs below. They still report
    // "Resumed", so that word follows the command given and not the reply.
    svc.on("POST", "/api/v3/workersUpdateCapabilityDisabled",
           Reply::json(200, R"({"capability":{"_tag":"sync","key":"sync-a","disabled":true}})"));
    auto pause = run_in_project({"workers", "sync", "pause", "sync-a", "--json"});
    EXPECT_EQ(pause.exit_code, 0) << pause.describe();
    EXPECT_EQ(pause.out, "{\n  \"key\": \"sync-a\",\n  \"paused\": true\n}\n");
    // The command line names only the key; the capability type in the request has to be found out
    // first, from the status reply.
    EXPECT_EQ(body_of("workersUpdateCapabilityDisabled"), (nlohmann::json{{"workerId", kProjectWorkerId},
                                                                          {"capabilityKey", "sync-a"},
                                                                          {"capabilityType", "sync"},
                                                                          {"disabled", true}}));

    auto resume = run_in_project({"workers", "sync", "resume", "sync-a"}, {.out = true});
    EXPECT_EQ(resume.exit_code, 0) << resume.describe();
    EXPECT_NE(resume.err.find("Resumed sync 'sync-a'\ndatabase: " + db("coll-1") + "\n"), std::string::npos)
        << resume.describe();
    EXPECT_EQ(body_of("workersUpdateCapabilityDisabled", 1)["disabled"], false);
    // Resets the counts, so that the single status request expected below belongs to the --plain
    // run alone.
    svc.clear_requests();
    auto plain = run_in_project({"workers", "sync", "resume", "sync-a", "--plain"});
    EXPECT_EQ(plain.out, "sync-a\n");
    EXPECT_EQ(calls_to("workersGetSyncStatus"), 1u);

    // One task with eight default counters plus an error message, but no time of failure. The
    // extra pair of braces makes "tasks" an array with a single object in it.
    svc.on("POST", "/api/v3/workersSyncStateGet",
           Reply::json(200,
                       nlohmann::json{
                           {"tasks",
                            {{{"key", "task-1"},
                              {"state", {{"cursor", "abc"}}},
                              {"initializedAt", 1000},
                              {"stats", stats({{"consecutiveFailureCount", 2}, {"lastFailureErrorMessage", "bad"}})}}}}}
                           .dump()));
    auto state = run_in_project({"workers", "sync", "state", "get", "sync-a"});
    EXPECT_EQ(state.exit_code, 0) << state.describe();
    // The saved state in human form goes to standard error even though standard output is a pipe;
    // the status command would print plain rows here.
    EXPECT_EQ(state.out, "");
    EXPECT_NE(
        state.err.find("\x1b[1mDatabase:\x1b[0m \x1b[2m" + db("coll-1") + "\x1b[0m\n\x1b[1mTask:\x1b[0m task-1  "),
        std::string::npos)
        << state.describe();
    // Each line of the state's JSON is dimmed and reset by itself, so no style runs on across a
    // line break.
    EXPECT_NE(state.err.find("    \x1b[2m{\x1b[0m\n    \x1b[2m  \"cursor\": \"abc\"\x1b[0m\n    \x1b[2m}\x1b[0m\n"),
              std::string::npos);
    // The count of 2 comes from the stats above; since the reply has no time for the first
    // failure, the text says "since unknown".
    EXPECT_NE(state.err.find("    Failures:        2 consecutive (since unknown)\n"
                             "    Last error:      \x1b[2mbad\x1b[0m\n"),
              std::string::npos);
    EXPECT_NE(state.err.find("    Pagination:      0 consecutive has-more, 0 consecutive empty\n"), std::string::npos);

    auto json = run_in_project({"workers", "sync", "state", "get", "sync-a", "--json"});
    auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["databaseLink"], db("coll-1"));
    // The reply holds nine stats, the eight defaults and the error message. The JSON output has
    // sixteen, so fields absent from the reply are printed as well.
    EXPECT_EQ(parsed["tasks"][0]["stats"].size(), 16u);
    EXPECT_LT(json.out.find("\"initializedAt\""), json.out.find("\"key\": \"task-1\""));

    // With no tasks the message is the entire standard error, compared in full so that no heading
    // or database line can slip in before it.
    svc.on("POST", "/api/v3/workersSyncStateGet", Reply::json(200, R"({"tasks":[]})"));
    auto empty = run_in_project({"workers", "sync", "state", "get", "other"});
    EXPECT_EQ(empty.err, "No sync tasks found for capability 'other'.\n");

    svc.on("POST", "/api/v3/workersSyncStateReset", Reply::json(200, R"({"success":true})"));
    auto reset = run_in_project({"workers", "sync", "state", "reset", "sync-a"});
    EXPECT_EQ(reset.exit_code, 0) << reset.describe();
    EXPECT_NE(reset.err.find("Reset state for capability 'sync-a'"), std::string::npos);
}

}  // namespace
}  // namespace vlx::test
