// The apps workflows commands below their requests: the command lines they
// read, the texts they print for people and scripts, the trigger's result and
// outcomes, and the offset rule of following logs across attempts.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/parser.h"
#include "commands/apps/workflows/list.h"
#include "commands/apps/workflows/runs/attempts.h"
#include "commands/apps/workflows/runs/cancel.h"
#include "commands/apps/workflows/runs/list.h"
#include "commands/apps/workflows/runs/logs.h"
#include "commands/apps/workflows/trigger.h"
#include "commands/tree.h"
#include "records/workflows.h"
#include "scoped_env.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using namespace apps::workflows;
using namespace apps::workflows::runs;

// Tests the workflow commands without sending a request: parsing, the tables and lines they print,
// the JSON forms, and the decisions on waiting and following logs. `parse_words` builds a fresh
// command tree for each line and reads it into typed arguments, which `workflows_of` and `runs_of`
// unwrap. The output tests start from small builders such as `summary`, `run_with` and `logs_of`
// and compare complete texts, so a change in spacing fails them. Log following is the one part
// with state: its calls build on each other and their order matters.
constexpr const char* kUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
constexpr const char* kWorker = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";

// The tree is on the heap, so its address stays the same when a `Parsed` is moved. Declared first,
// it is destroyed last, after the outcome made from it.
struct Parsed {
    std::unique_ptr<cli::Command> root;
    cli::Outcome outcome;
    std::optional<Cli> cli;
};

// `cli` is filled only when the line parses and its matches can be read. For a usage error or help
// it stays empty and `outcome` holds the result.
Parsed parse_words(std::vector<std::string> words) {
    Parsed p;
    p.root = std::make_unique<cli::Command>(build_cli_command({"apps"}));
    p.outcome = cli::parse(*p.root, words);
    if (p.outcome.kind == cli::Outcome::Kind::Parsed) {
        auto read = cli::read<Cli>(p.outcome.matches);
        // A failed read is recorded but does not stop here; the caller's own assertion on `cli`
        // then ends the test before it is dereferenced.
        EXPECT_TRUE(read) << read.error().message();
        if (read) p.cli = std::move(read).value();
    }
    return p;
}

// `std::get` throws when the line chose another command, so a wrong choice fails the test. `p.cli`
// must be set.
const apps::workflows::Args& workflows_of(const Parsed& p) {
    return std::get<apps::workflows::Args>(std::get<apps::Args>(p.cli->command).command);
}
const apps::workflows::runs::Args& runs_of(const Parsed& p) { return std::get<apps::workflows::runs::Args>(workflows_of(p).command); }

TEST(WorkflowsArgs, CommandLinesReadAs) {
    test::ScopedEnv env;
    auto trigger = parse_words({"apps", "workflows", "trigger", "nightly", "-d", R"({"a": 1})", "--wait", "--timeout",
                                "10m", "--worker-id", kUuid});
    ASSERT_TRUE(trigger.cli);
    // The reference points into `trigger`, so that variable has to outlive the checks below.
    const auto& t = std::get<apps::workflows::TriggerArgs>(workflows_of(trigger).command);
    EXPECT_EQ(t.workflow_key, "nightly");
    EXPECT_EQ(t.data, R"({"a": 1})");
    EXPECT_TRUE(t.wait);
    // Ten minutes arrive as 600 seconds.
    EXPECT_EQ(t.timeout, 600u);
    EXPECT_EQ(t.worker_id, kUuid);
    EXPECT_FALSE(t.output.json || t.output.plain);

    auto bare = parse_words({"apps", "workflows", "trigger", "k"});
    ASSERT_TRUE(bare.cli);
    const auto& b = std::get<apps::workflows::TriggerArgs>(workflows_of(bare).command);
    EXPECT_FALSE(b.data || b.wait || b.timeout);

    auto logs = parse_words({"apps", "workflows", "runs", "logs", kUuid, "--attempt", kUuid, "--plain"});
    ASSERT_TRUE(logs.cli);
    const auto& l = std::get<apps::workflows::runs::LogsArgs>(runs_of(logs).command);
    EXPECT_EQ(l.run_id, kUuid);  // as typed
    // The same text was given for both ids; only the attempt id comes out in lower case.
    EXPECT_EQ(l.attempt, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_FALSE(l.follow);

    // The short `-f` sets the same flag as `--follow`, and is allowed together with `--plain`.
    auto follow = parse_words({"apps", "workflows", "runs", "logs", kUuid, "-f", "--plain"});
    ASSERT_TRUE(follow.cli);
    EXPECT_TRUE(std::get<apps::workflows::runs::LogsArgs>(runs_of(follow).command).follow);

    auto list = parse_words({"apps", "workflows", "runs", "ls", "nightly", "--status", "waiting"});
    ASSERT_TRUE(list.cli);
    const auto& rl = std::get<apps::workflows::runs::ListArgs>(runs_of(list).command);
    EXPECT_EQ(rl.workflow_key, "nightly");
    EXPECT_EQ(rl.status, WorkflowRunStatus::Waiting);

    auto attempts = parse_words({"apps", "workflows", "runs", "attempts", kUuid, "--page-size", "5", "--cursor", "c"});
    ASSERT_TRUE(attempts.cli);
    const auto& a = std::get<apps::workflows::runs::AttemptsArgs>(runs_of(attempts).command);
    EXPECT_EQ(a.pagination.page_size, 5u);
    EXPECT_EQ(a.pagination.cursor, "c");

    auto cancel = parse_words({"apps", "workflows", "runs", "cancel", kUuid, "--yes", "--json"});
    ASSERT_TRUE(cancel.cli);
    const auto& c = std::get<apps::workflows::runs::CancelArgs>(runs_of(cancel).command);
    EXPECT_TRUE(c.yes && c.output.json);

    auto ls = parse_words({"apps", "workflows", "ls", "--plain"});
    ASSERT_TRUE(ls.cli);
    EXPECT_TRUE(std::get<apps::workflows::ListArgs>(workflows_of(ls).command).output.plain);
}

TEST(WorkflowsArgs, Refusals) {
    test::ScopedEnv env;
    // A case holds the words after the program name and a piece of text that the error must
    // contain.
    struct Case {
        std::vector<std::string> words;
        std::string expected;
    } cases[] = {
        {{"apps", "workflows", "trigger", "k", "--timeout", "10m"}, "--wait"},
        {{"apps", "workflows", "trigger", "k", "--wait", "--timeout", "721h"},
         "duration '721h' is too long; the maximum is 720h"},
        {{"apps", "workflows", "trigger", "k", "--wait", "--timeout", "0s"}, "invalid duration '0s'"},
        {{"apps", "workflows", "trigger"}, "<WORKFLOW_KEY>"},
        {{"apps", "workflows", "trigger", "k", "--json", "--plain"}, "cannot be used with"},
        {{"apps", "workflows", "runs", "logs", kUuid, "--follow", "--json"}, "cannot be used with"},
        {{"apps", "workflows", "runs", "logs", kUuid, "-f", "--attempt", kUuid}, "cannot be used with"},
        {{"apps", "workflows", "runs", "get", "nope"}, "Invalid workflow run ID `nope`."},
        {{"apps", "workflows", "runs", "get", kUuid, "--attempt", "x"}, "Invalid attempt run ID `x`."},
        {{"apps", "workflows", "runs", "cancel"}, "<RUN_ID>"},
    };
    // Every line here must be a usage error, not help and not a later failure of the command. On a
    // mismatch the whole rendered text is printed, since the fragment alone would not show what
    // went wrong.
    for (const Case& c : cases) {
        Parsed p = parse_words(c.words);
        EXPECT_EQ(p.outcome.kind, cli::Outcome::Kind::UsageError) << c.words.back();
        EXPECT_NE(p.outcome.rendered(false).find(c.expected), std::string::npos) << p.outcome.rendered(false);
    }
    // Alone, both groups show their help and fail.
    for (auto words : {std::vector<std::string>{"apps", "workflows"},
                       std::vector<std::string>{"apps", "workflows", "runs"}}) {
        Parsed p = parse_words(words);
        EXPECT_NE(p.outcome.kind, cli::Outcome::Kind::Parsed);
        // A group without a subcommand exits with 2, so a script does not take the help for
        // success.
        EXPECT_EQ(p.outcome.exit_code(), 2);
    }
}

TEST(WorkflowsArgs, TriggerHelpShowsExitCodesOnlyInLongHelp) {
    test::ScopedEnv env;
    Parsed long_help = parse_words({"apps", "workflows", "trigger", "--help"});
    Parsed short_help = parse_words({"apps", "workflows", "trigger", "-h"});
    // Searching for the start of the paragraph is enough to tell the help texts apart and leaves
    // the rest of its wording free.
    const std::string paragraph = "With --wait, the command exits 0 when the run succeeds, 6 when";
    EXPECT_NE(long_help.outcome.text.find(paragraph), std::string::npos) << long_help.outcome.text;
    EXPECT_NE(long_help.outcome.text.find("VELLIX_APPS_CONFIG_FILE"), std::string::npos);
    EXPECT_EQ(short_help.outcome.text.find(paragraph), std::string::npos);
}

// An `enum` list wins over `type`: its values are joined with `|`, strings bare and others as
// compact JSON with sorted keys. An `enum` that is not a list is ignored and `type` is used. An
// array takes the label of its items plus `[]`, so nested arrays of strings give `string[][]` and
// missing items give `any[]`. Entries of a type list that are not strings are skipped, and
// anything without a usable type is `any`.
TEST(JsonSchemaTypeLabel, Labels) {
    struct Case {
        const char* schema;
        const char* label;
    } cases[] = {
        {R"({"enum":["a",1,true]})", "a|1|true"},
        {R"({"type":["string","null"]})", "string|null"},
        {R"({"type":"array"})", "any[]"},
        {R"({"type":"array","items":{"type":"array","items":{"type":"string"}}})", "string[][]"},
        {R"({"type":[]})", ""},
        {R"({"type":[1,"x"]})", "x"},
        {R"({})", "any"},
        {R"({"type":7})", "any"},
        {R"("string")", "any"},
        {R"({"enum":"a","type":"integer"})", "integer"},
        {R"({"enum":[{"b":1,"a":null}],"type":"object"})", R"({"a":null,"b":1})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_schema_type_label(nlohmann::json::parse(c.schema)), c.label) << c.schema;
    }
}

// Leaves the description and the `disabled` flag at their defaults; tests that need them set them
// afterwards.
WorkflowCapabilitySummary summary(const std::string& name, std::vector<std::string> triggers,
                                  std::optional<nlohmann::json> schema = std::nullopt) {
    WorkflowCapabilitySummary s;
    s.name = name;
    s.trigger_types = std::move(triggers);
    s.manual_input_schema = std::move(schema);
    return s;
}

// PAUSED comes from the list item. MANUAL is yes for the item with a manual trigger and a schema,
// even an empty one, and no for those with neither. The trigger column is last, and the padding
// before it stays even when it is empty.
TEST(WorkflowsOutput, Table) {
    std::vector<WorkflowListItem> items = {
        {"k", false, summary("N", {})},
        {"nightly", true, summary("Nightly run", {"cron", "manual"}, nlohmann::json::object())},
    };
    EXPECT_EQ(format_workflows_table(items),
              "KEY      NAME         MANUAL  PAUSED  TRIGGERS\n"
              "k        N            no      no      \n"
              "nightly  Nightly run  yes     yes     cron, manual\n");
    // The accented letter takes two bytes but one column. Padding by bytes would put the MANUAL
    // cell one column too far left.
    std::vector<WorkflowListItem> short_keys = {{"ab", false, summary("é", {"x"})}};
    EXPECT_EQ(format_workflows_table(short_keys),
              "KEY  NAME  MANUAL  PAUSED  TRIGGERS\n"
              "ab   é     no      no      x\n");
}

// The manual input has three forms: no schema says the workflow cannot be triggered by hand, a
// schema without properties says none, and one with properties adds a table of fields.
TEST(WorkflowsOutput, Detail) {
    WorkflowDetailOutput none{"k", summary("Name", {})};
    EXPECT_EQ(format_workflow_detail(none),
              "Key          k\nName         Name\nDescription  -\nTriggers     \n"
              "Manual input not manually triggerable\n");

    WorkflowDetailOutput empty{"k", summary("Name", {"manual"}, nlohmann::json::parse(R"({"type":"object"})"))};
    empty.workflow.description = "Does things";
    EXPECT_EQ(format_workflow_detail(empty),
              "Key          k\nName         Name\nDescription  Does things\nTriggers     manual\nManual input none\n");

    // Rows sorted by name; `required` as a non-array marks nothing; a numeric description is empty.
    auto schema = nlohmann::json::parse(
        R"({"required":["zeta","nope"],"properties":{"zeta":{"type":"string","description":"Last"},)"
        R"("alpha":{"type":"integer","description":5},"mid":{"enum":["x","y"]}}})");
    // "nope" is required but is not among the properties, so it gets no row. The TYPE cell uses
    // the same labels as above, such as `x|y` for an enum. Rows without a description end after
    // the REQUIRED cell, with no trailing spaces.
    WorkflowDetailOutput fields{"k", summary("Name", {"manual", "cron"}, schema)};
    EXPECT_EQ(format_workflow_detail(fields),
              "Key          k\nName         Name\nDescription  -\nTriggers     manual, cron\n"
              "\nMANUAL INPUT\n"
              "FIELD  TYPE     REQUIRED  DESCRIPTION\n"
              "alpha  integer  no\n"
              "mid    x|y      no\n"
              "zeta   string   yes       Last\n");
    schema["required"] = "zeta";
    // Searching the whole text for "yes" works because only the REQUIRED column could contain it
    // in this output.
    EXPECT_EQ(format_workflow_detail({"k", summary("Name", {}, schema)}).find("yes"), std::string::npos);
}

// The key and, for list items, `paused` come first, followed by the workflow's fields on the same
// level and not in a nested object.
TEST(WorkflowsOutput, JsonForms) {
    WorkflowListItem item{"k", true, summary("N", {"manual"}, nlohmann::json::object())};
    // Set to show that the workflow's own flag is not written; `paused` in the output is the
    // item's value.
    item.workflow.disabled = true;
    EXPECT_EQ(*json::serialize(item, json::Layout::Compact),
              R"({"key":"k","paused":true,"name":"N","description":"","triggerTypes":["manual"],"manualInputSchema":{}})");
    EXPECT_EQ(*json::serialize(WorkflowDetailOutput{"k", summary("N", {})}, json::Layout::Compact),
              R"({"key":"k","name":"N","description":"","triggerTypes":[]})");
    EXPECT_EQ(*json::serialize(WorkflowPausedOutput{"k", false}, json::Layout::Compact), R"({"key":"k","paused":false})");
}

TEST(TriggerResult, ReadFromTheRunAnswer) {
    // Unknown fields are skipped, whatever they hold, and the written order is fixed as status,
    // then run id. If both are missing, `status` is named. The array form needs exactly two
    // elements, and a third is reported with the full length, 3.
    const test::RecordCase cases[] = {
        {R"({"runId":"r","status":"running"})", R"({"status":"running","runId":"r"})"},
        {R"({"status":"s","runId":"r","extra":[1,{"x":2}]})", R"({"status":"s","runId":"r"})"},
        {R"(["s","r"])", R"({"status":"s","runId":"r"})"},
        {R"({"status":"s","runId":1})", "error: invalid type: integer `1`, expected a string"},
        {R"({"status":null,"runId":"r"})", "error: invalid type: null, expected a string"},
        {R"({"runId":"r"})", "error: missing field `status`"},
        {R"({})", "error: missing field `status`"},
        {R"({"status":"s"})", "error: missing field `runId`"},
        {R"(["s"])", "error: invalid length 1, expected struct TriggerResult with 2 elements"},
        {R"(["s","r","x"])", "error: invalid length 3, expected fewer elements in array"},
        {R"("r")", "error: invalid type: string \"r\", expected struct TriggerResult"},
    };
    test::expect_value_cases<TriggerResult>(cases);
}

// The end time, the run's own attempt id and the input request stay unset. Output tests rely on
// this for the "-" cells and for falling back to the latest attempt, "a-2".
WorkflowRun run_with(std::string status) {
    WorkflowRun run;
    run.run_id = "r-1";
    run.latest_attempt_run_id = "a-2";
    run.workflow_key = "wf";
    run.status = std::move(status);
    run.started_at = "2026-01-01T00:00:00Z";
    run.attempt_number = 2;
    return run;
}

// The outcome has three forms: no value means the run has not settled and waiting goes on, a value
// holding success ends the wait well, and a value holding an error ends it with an exit code.
// Failed and cancelled runs give 6, a run waiting for something gives 7, and running out of time
// gives 8.
TEST(TriggerWait, OutcomesAndTimeOut) {
    const std::string get = "`vlx apps workflows runs get r-1 --worker-id w --env dev`";
    EXPECT_TRUE(workflow_wait_outcome(run_with("success"), "w", Environment::Dev).value());
    EXPECT_FALSE(workflow_wait_outcome(run_with("running"), "w", Environment::Dev));
    // Statuses are compared exactly, so an unfamiliar spelling counts as not settled and does not
    // end the wait.
    EXPECT_FALSE(workflow_wait_outcome(run_with("Success"), "w", Environment::Dev));
    struct Case {
        const char* status;
        int code;
        std::string message;
        std::string hint;
    } cases[] = {
        {"error", 6, "Workflow run r-1 finished with status error.",
         "See its logs with `vlx apps workflows runs logs r-1 --worker-id w --env dev`."},
        {"cancelled", 6, "Workflow run r-1 finished with status cancelled.",
         "See its logs with `vlx apps workflows runs logs r-1 --worker-id w --env dev`."},
        {"waiting", 7, "Workflow run r-1 is waiting for input, an event, or a timer.", "Check it with " + get + "."},
    };
    for (const Case& c : cases) {
        auto outcome = workflow_wait_outcome(run_with(c.status), "w", Environment::Dev);
        // Both parts matter: an outcome must be present, and it must hold an error. The lines
        // below read that error, so the test stops if either fails.
        ASSERT_TRUE(outcome && !*outcome) << c.status;
        EXPECT_EQ(outcome->error().exit_code(), c.code);
        EXPECT_EQ(outcome->error().message(), c.message);
        EXPECT_EQ(outcome->error().hint(), c.hint);
    }
    CliError first = wait_timed_out_error("r-1", "w", Environment::Dev, std::nullopt);
    EXPECT_EQ(first.exit_code(), 8);
    EXPECT_EQ(first.message(), "Timed out waiting for run r-1.");
    EXPECT_EQ(first.hint(), "Check it later with " + get + ".");
    // When a run was read before time ran out, its last status is added to the message; with none,
    // the shorter message above is used.
    EXPECT_EQ(wait_timed_out_error("r-1", "w", Environment::Dev, run_with("running")).message(),
              "Timed out waiting for run r-1; its last reported status was running.");

    // Missing parts are written as null and not left out, so a script finds the same three fields
    // each time.
    WorkflowTriggerOutput none{"r-1", std::nullopt, std::nullopt};
    EXPECT_EQ(*json::serialize(none, json::Layout::Compact), R"({"runId":"r-1","status":null,"run":null})");
}

// The run id and the log status are the same in every reply; only the attempt and its text vary.
GetWorkflowRunLogsResponse logs_of(std::string attempt, std::uint64_t number, std::string text) {
    return {"r", std::move(attempt), number, std::move(text), "complete"};
}

// Each reply carries the whole text so far, and the state remembers the attempt and how many bytes
// of it were printed. After "one\ntw" the offset is 6, so the same text again prints nothing and
// "one\ntwo" prints only its last byte, "o".
TEST(FollowLogs, PrintsEachByteOnceAcrossAttempts) {
    LogFollowState human;
    human.header = true;
    EXPECT_EQ(render_new_logs(human, logs_of("a1", 1, "one\ntw")), "== Attempt 1 (a1) ==\none\ntw");
    EXPECT_EQ(render_new_logs(human, logs_of("a1", 1, "one\ntw")), "");
    EXPECT_EQ(render_new_logs(human, logs_of("a1", 1, "one\ntwo")), "o");
    // A new attempt after a partial line: a line feed, then its header and whole text.
    EXPECT_EQ(render_new_logs(human, logs_of("a2", 2, "three\n")), "\n== Attempt 2 (a2) ==\nthree\n");
    // "three\n" was 6 bytes, so printing goes on from byte 6 with "four\n".
    EXPECT_EQ(render_new_logs(human, logs_of("a2", 2, "three\nfour\n")), "four\n");
    // The previous text ended with a line feed, so none is added before this header. The header is
    // printed even though the attempt has no text yet.
    EXPECT_EQ(render_new_logs(human, logs_of("a3", 3, "")), "== Attempt 3 (a3) ==\n");

    // Without headers the output is only the log bytes. Going from "x" to the next attempt adds no
    // line feed either, so scripts get nothing the logs did not contain.
    LogFollowState plain;
    EXPECT_EQ(render_new_logs(plain, logs_of("a1", 1, "x")), "x");
    EXPECT_EQ(render_new_logs(plain, logs_of("a2", 2, "y\n")), "y\n");
    // Shrunk, or an offset inside a character: the whole text again, no header.
    EXPECT_EQ(render_new_logs(plain, logs_of("a2", 2, "")), "");
    EXPECT_EQ(render_new_logs(plain, logs_of("a2", 2, "z")), "z");
    EXPECT_EQ(render_new_logs(plain, logs_of("a2", 2, "é!")), "é!");  // offset 1 is inside "é"
    // Printing the whole text again also reset the offset: "é!" is 3 bytes, so only the "?" after
    // them is new.
    EXPECT_EQ(render_new_logs(plain, logs_of("a2", 2, "é!?")), "?");
    LogFollowState shrink;
    shrink.header = true;
    (void)render_new_logs(shrink, logs_of("a1", 1, "abcdef\n"));
    // The text went from 7 bytes to 4, so it is printed from its start. The attempt is still the
    // same, which is why no header appears although headers are on.
    EXPECT_EQ(render_new_logs(shrink, logs_of("a1", 1, "new\n")), "new\n");
}

// The request is free-form JSON, so each field is used only if it is a string and is otherwise
// left unset; a bare 42 gives an empty result. The address is the base plus the page id without
// its dashes. `databaseBlockId` is used only when `requestPageId` is not a string: the number 7
// falls back to it, an empty string does not.
TEST(RunsOutput, PendingInputRequest) {
    const std::string base = "https://svc.test";
    struct Case {
        const char* request;
        PendingInputRequest expected;
    } cases[] = {
        {R"({"name":"Approve","stepKey":"s1","requestPageId":"1f2e-3d4c","expiresAt":"t"})",
         {"Approve", "s1", "https://svc.test/1f2e3d4c", "t"}},
        {R"({"requestPageId":7,"databaseBlockId":"ab-cd"})", {{}, {}, "https://svc.test/abcd", {}}},
        {R"({"requestPageId":"","databaseBlockId":"ab-cd"})", {{}, {}, "https://svc.test/", {}}},
        {R"({"name":"a\tb\nc\u0085d","stepKey":1})", {"a b c d", {}, {}, {}}},
        {R"(42)", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_pending_input_request(nlohmann::json::parse(c.request), base), c.expected) << c.request;
    }
    // Each control character becomes one space, also U+009F, which takes two bytes. U+00A0 comes
    // just after that range and is kept.
    EXPECT_EQ(replace_control_chars("a\x01\x7f\xc2\x9f\xc2\xa0z"), "a   \xc2\xa0z");
}

TEST(RunsOutput, TablesDetailsAndLines) {
    WorkflowRun done = run_with("success");
    // As wide as a usual UUID with its dashes, so the rows show the padding of the RUN ID column
    // to 36 characters.
    done.run_id = std::string(36, 'r');
    done.workflow_key = "nite";
    done.ended_at = "2026-01-01T00:01:00Z";
    WorkflowRun going = run_with("running");
    going.attempt_run_id = "a-1";
    std::vector<WorkflowRun> runs = {done, going};
    // The id, workflow and status cells are padded, but the two times are only set apart by two
    // spaces. That is why they do not line up with their headers.
    EXPECT_EQ(format_workflow_runs_table(runs),
              "RUN ID                                WORKFLOW  STATUS   STARTED AT  ENDED AT\n" +
                  std::string(36, 'r') + "  nite      success  2026-01-01T00:00:00Z  2026-01-01T00:01:00Z\n" +
                  "r-1                                   wf        running  2026-01-01T00:00:00Z  -\n");

    WorkflowRun waiting = run_with("waiting");
    waiting.workflow_input_request = nlohmann::json::parse(R"({"stepKey":"approve","databaseBlockId":"b-1"})");
    // With no name in the request, the step key is shown as "step approve". The missing expiry
    // shows as "-", and "b-1" becomes "b1" in the address.
    EXPECT_EQ(format_workflow_run_details(waiting, "https://svc.test").bytes(),
              "Run ID          r-1\nWorkflow        wf\nStatus          waiting\n"
              "Started at      2026-01-01T00:00:00Z\nEnded at        -\nAttempt         2\n"
              "Attempt run ID  a-2\nInput request   step approve\nAnswer at       https://svc.test/b1\n"
              "Expires at      -\n");
    waiting.workflow_input_request = 5;
    // The line has eleven tab-separated cells whatever the run holds, so scripts can count on
    // positions. The last four belong to the input request and are "-" here, because 5 has no
    // fields to read.
    EXPECT_EQ(format_workflow_run_line(waiting, "https://svc.test"),
              "r-1\twf\twaiting\t2026-01-01T00:00:00Z\t-\t2\ta-2\t-\t-\t-\t-");
    // Any request value marks the run as pending, even without a name or step. The search text
    // spans two rows to show that no "Answer at" row comes between them when there is no address.
    EXPECT_NE(format_workflow_run_details(waiting, "b").bytes().find("Input request   pending\nExpires at      -\n"),
              std::string::npos);
    EXPECT_EQ(format_workflow_run_details(going, "b").bytes().find("Input request"), std::string::npos);
    // The run's own attempt id is preferred over the latest one, "a-2".
    EXPECT_NE(format_workflow_run_details(going, "b").bytes().find("Attempt run ID  a-1\n"), std::string::npos);

    std::vector<WorkflowRunAttempt> attempts = {{std::string(36, 'a'), 1, "error", "t0", "t1"},
                                                {"b", 12, "running", "t2", std::nullopt}};
    // The attempt id column is padded like the run id column, so "b" is followed by 35 spaces and
    // the gap.
    EXPECT_EQ(format_workflow_run_attempts_table(attempts),
              "ATTEMPT  ATTEMPT RUN ID                        STATUS   STARTED AT  ENDED AT\n"
              "1        " + std::string(36, 'a') + "  error    t0  t1\n"
              "12       b                                     running  t2  -\n");
}

TEST(RunsOutput, AttemptCheckAndCancelMessages) {
    // The first argument is the attempt asked for and the second the one returned. When none was
    // asked for, there is nothing to compare.
    EXPECT_TRUE(check_returned_attempt(std::nullopt, std::nullopt));
    EXPECT_TRUE(check_returned_attempt("a", std::string("a")));
    // A reply without an attempt id is refused just like one with a different id. Otherwise the
    // user would be shown another attempt's data as the one asked for.
    for (auto returned : {std::optional<std::string>(), std::optional<std::string>("b")}) {
        Status refused = check_returned_attempt("a", returned);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().exit_code(), 5);
        EXPECT_EQ(refused.error().message(), "The server did not return attempt `a`.");
        EXPECT_EQ(refused.error().hint(),
                  "This Vellix environment may not support `--attempt` yet. Retry without it to read the latest "
                  "attempt.");
    }
    // The message depends on two values. Without `already_finished` the cancel took effect; with
    // it, the run's status tells whether an earlier cancel or another ending came first.
    CancelWorkflowRunResponse response{run_with("cancelled"), false};
    EXPECT_EQ(cancel_result_message(response), "Cancelled workflow run r-1");
    response.already_finished = true;
    EXPECT_EQ(cancel_result_message(response), "Workflow run r-1 was already cancelled");
    response.run.status = "success";
    EXPECT_EQ(cancel_result_message(response), "Workflow run r-1 already finished with status success");
}

}  // namespace
}  // namespace vlx
