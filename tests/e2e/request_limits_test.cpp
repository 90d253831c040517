// Every command that talks to the service keeps the request policy: a service that never
// answers, one that trickles, an answer over the cap and one cut short each end the command with
// what happened named, whichever group the command belongs to, and so does a redirect loop; the
// later steps of a command (an upload's parts, login's poll) keep the same limits; streamed lines
// and downloads to disk keep theirs. VLX_TEST_REQUEST_LIMITS=1 makes every time limit one second,
// the cap 1 MiB and the line and download limits 4 MiB; "sizes" shortens the size limits alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/service_commands.h"

namespace vlx::test {
namespace {

using namespace std::chrono_literals;

// How the service misbehaves, and what the command must say about it.
struct Misbehaviour {
    std::string name;
    Reply reply;
    std::vector<std::string> said;  // one of these is in standard error
    // The command waits out a time limit, however busy the machine: the commands then run at
    // once. An answer read against a time limit is read by one command at a time.
    bool waits = false;
};

enum class Kind { Silent, Trickle, OverCap, CutShort, RedirectLoop };

// `long_wait`: the command's request is a long wait (its whole exchange three seconds under the
// hook).
Misbehaviour misbehaviour(Kind kind, bool long_wait = false) {
    std::vector<Chunk> trickle;
    for (int i = 0; i < 30; ++i) trickle.push_back(Chunk{" ", 1500ms});
    std::vector<Chunk> large;
    for (int i = 0; i < 8; ++i) large.push_back(Chunk{std::string(1 << 20, ' '), 0ms});
    Reply cut = Reply::json(200, std::string(100, ' '));
    cut.drop = Reply::Drop::mid_body;
    switch (kind) {
        case Kind::Silent:
            return {"a service that never answers",
                    Reply::json(200, "{}").after(60s),
                    {long_wait ? "the request timed out after 3 s" : "the request timed out after 1 s"},
                    true};
        case Kind::Trickle:
            return {"a service that trickles its answer",
                    Reply::stream(200, "application/json", trickle),
                    {"the request timed out after 1 s", "the transfer stalled: less than 1 byte/s for 1 s"},
                    true};
        case Kind::OverCap:
            return {"an answer over the cap",
                    Reply::stream(200, "application/json", large),
                    {"the answer is larger than 1 MiB"}};
        case Kind::CutShort: break;
        case Kind::RedirectLoop:
            return {"a service that redirects to itself",
                    Reply::empty(302).header("Location", "/loop"),
                    {"there were too many redirects (more than 10)"}};
    }
    return {"an answer cut short", cut, {"the connection closed after 50 of 100 bytes"}};
}

std::string kind_name(const ::testing::TestParamInfo<Kind>& info) {
    switch (info.param) {
        case Kind::Silent: return "NeverAnswers";
        case Kind::Trickle: return "Trickles";
        case Kind::OverCap: return "AnswersOverTheCap";
        case Kind::CutShort: return "CutsTheAnswerShort";
        case Kind::RedirectLoop: return "RedirectsToItself";
    }
    return "";
}

class RequestLimits : public ::testing::TestWithParam<Kind> {
protected:
    // Every limit shortened, or the size limits alone: a fault that no time limit should
    // meet is then never mistaken for a slow answer on a busy machine.
    RunOptions limited(const ServiceCommand& command, const FakeService& svc, bool time_limits = true) const {
        return runs.options(command, svc, {{"VLX_TEST_REQUEST_LIMITS", time_limits ? "1" : "sizes"}});
    }
    RunResult run_command(const ServiceCommand& command, const FakeService& svc) { return run(limited(command, svc)); }

    ServiceCommandRuns runs;
};

// The runs at once when they wait out a time limit, however busy the machine; one at a time else.
std::vector<RunResult> run_against(const Misbehaviour& m, const std::vector<RunOptions>& options) {
    if (m.waits) return run_all(options);
    std::vector<RunResult> results;
    for (const RunOptions& o : options) results.push_back(run(o));
    return results;
}

// The command failed as a request does, with what happened named and not taken for a parse failure.
void expect_named(const Misbehaviour& m, const RunResult& r) {
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    bool named = false;
    for (const std::string& text : m.said) named = named || r.err.find(text) != std::string::npos;
    EXPECT_TRUE(named) << r.describe();
    EXPECT_EQ(r.err.find("parse"), std::string::npos) << r.describe();
}

TEST_P(RequestLimits, EveryGroupEndsWithWhatHappenedNamed) {
    const Misbehaviour m = misbehaviour(GetParam());
    const std::vector<ServiceCommand>& commands = service_commands();
    std::vector<std::unique_ptr<FakeService>> services;
    std::vector<RunOptions> runs_of_commands;
    for (const ServiceCommand& command : commands) {
        services.push_back(std::make_unique<FakeService>());
        services.back()->on_regex("*", ".*", m.reply);
        runs_of_commands.push_back(limited(command, *services.back(), m.waits));
    }
    auto started = std::chrono::steady_clock::now();
    std::vector<RunResult> results = run_against(m, runs_of_commands);
    auto took = std::chrono::steady_clock::now() - started;

    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].name + " against " + m.name);
        expect_named(misbehaviour(GetParam(), commands[i].waits_for_work), results[i]);
        EXPECT_GE(services[i]->request_count(), 1u) << results[i].describe();
    }
    // The commands that wait out a one-second limit run at once, so together they end within a
    // few seconds; a loaded machine gets ample room, and a command that waited for the service's
    // own 60 s, or read the whole trickle, would not pass. The others run one at a time under
    // the full time limits: their sum grows with the machine's load and says nothing of the
    // limits, and a command that hung would be stopped by the run's own time limit, named above.
    if (m.waits) {
        EXPECT_LT(took, 30s);
    }
}

INSTANTIATE_TEST_SUITE_P(Service, RequestLimits,
                         ::testing::Values(Kind::Silent, Kind::Trickle, Kind::OverCap, Kind::CutShort,
                                           Kind::RedirectLoop),
                         kind_name);

// A later step of a command: the service answers the steps before it well, then misbehaves.
struct LaterStep {
    std::string name;
    std::vector<std::string> args;
    std::function<void(FakeService&)> earlier;  // the answers of the steps before
    std::optional<std::string> stdin_data;
    bool retried_on_time_out = false;  // a step that waits out time-outs by design
};

const std::vector<LaterStep>& later_steps() {
    static const std::vector<LaterStep> all = {
        {"vlx api on a JSON answer", {"api", "/v1/users/me"}, nullptr, std::nullopt, false},
        {"files create, a part's answer",
         {"files", "create"},
         [](FakeService& svc) { svc.on("POST", "/v1/file_uploads", Reply::json(200, R"({"id":"fu-1"})")); },
         std::string("hello\n"),
         false},
        {"login, its init", {"login", "--no-browser"}, nullptr, std::nullopt, false},
        // The poll waits out a time-out by asking again, for minutes: only the answers that
        // arrive name their fault.
        {"login poll, its redeem", {"login", "poll"}, nullptr, std::nullopt, true},
    };
    return all;
}

using LaterSteps = RequestLimits;

TEST_P(LaterSteps, EndWithWhatHappenedNamed) {
    const Misbehaviour m = misbehaviour(GetParam());
    std::vector<const LaterStep*> steps;
    std::vector<std::unique_ptr<FakeService>> services;
    std::vector<RunOptions> options;
    for (const LaterStep& step : later_steps()) {
        if (m.waits && step.retried_on_time_out) continue;
        steps.push_back(&step);
        services.push_back(std::make_unique<FakeService>());
        FakeService& svc = *services.back();
        svc.on_regex("*", ".*", m.reply);
        if (step.earlier) step.earlier(svc);
        options.push_back(limited(ServiceCommand{step.name, step.args, ""}, svc, m.waits));
        options.back().stdin_data = step.stdin_data;
    }
    // A pending login for the poll, left by a login against a service that answers well.
    {
        FakeService good;
        good.on("POST", "/api/v3/workersCliLoginInit",
                Reply::json(200, R"({"sessionId":"s-1","verificationCode":"C-1","browserUrl":"https://x.test/"})"));
        RunResult started = run_command(ServiceCommand{"", {"login", "--no-browser"}, ""}, good);
        ASSERT_EQ(started.exit_code, 0) << started.describe();
    }
    std::vector<RunResult> results = run_against(m, options);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i]->name + " against " + m.name);
        expect_named(m, results[i]);
        if (steps[i]->earlier) {
            EXPECT_GE(services[i]->request_count(), 2u) << results[i].describe();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Service, LaterSteps,
                         ::testing::Values(Kind::Silent, Kind::Trickle, Kind::OverCap, Kind::CutShort,
                                           Kind::RedirectLoop),
                         kind_name);

// What `vlx api` only prints is streamed: it may take longer than the whole-exchange limit while it
// flows, and under --verbose too; what it parses is read whole under that limit (LaterSteps).
TEST_F(RequestLimits, VlxApiStreamsWhatItOnlyPrints) {
    // Longer than the shortened whole-exchange limit, each line well within the low-speed window
    // however busy the machine.
    std::vector<Chunk> slow;
    std::string all;
    for (int i = 0; i < 25; ++i) {
        slow.push_back(Chunk{"line " + std::to_string(i) + "\n", 100ms});
        all += slow.back().data;
    }
    FakeService svc;
    svc.on("GET", "/v1/report", Reply::stream(200, "text/plain", slow));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"api", "/v1/report"}, std::vector<std::string>{"-v", "api", "/v1/report"}}) {
        RunResult r = run_command(ServiceCommand{"", args, ""}, svc);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(r.out, all) << r.describe();
        if (args.front() == "-v") {
            EXPECT_NE(r.err.find("< line 24\n"), std::string::npos) << r.describe();
        }
    }
}

// The low-speed abort holds from the head on, whatever the head lifted: a streamed answer has no
// whole-exchange limit and a long wait (an answer given once the work has ended) a long one, yet
// an answer that goes silent after its head, or trickles below the rate, ends the command by the
// abort, named, whether it is streamed (`workers exec --stream`) or read whole (`workers exec`,
// `tools call`, the sync dry run of `workers sync trigger --preview`).
TEST_F(RequestLimits, AStallAfterTheHeadEndsStreamsAndLongWaits) {
    const std::vector<ServiceCommand> commands = {
        {"workers exec --stream", {"workers", "exec", "k", "--data", "{}", "--stream"}, "worker"},
        {"workers exec", {"workers", "exec", "k", "--data", "{}"}, "worker"},
        {"tools call", {"tools", "call", "search", "--data", "{}"}, ""},
        {"workers sync trigger --preview", {"workers", "sync", "trigger", "k", "--preview"}, "worker"},
    };
    std::vector<Chunk> trickle;
    for (int i = 0; i < 30; ++i) trickle.push_back(Chunk{" ", 1500ms});
    const std::vector<std::pair<std::string, Reply>> answers = {
        {"a head, then silence", Reply::stream(200, "application/json", {Chunk{"", 60s}})},
        {"a head, then a trickle", Reply::stream(200, "application/json", trickle)},
    };
    std::vector<std::string> names;
    std::vector<std::unique_ptr<FakeService>> services;
    std::vector<RunOptions> options;
    for (const auto& [answer, reply] : answers) {
        for (const ServiceCommand& command : commands) {
            names.push_back(command.name + " against " + answer);
            services.push_back(std::make_unique<FakeService>());
            services.back()->on_regex("*", ".*", reply);
            options.push_back(limited(command, *services.back()));
        }
    }
    auto started = std::chrono::steady_clock::now();
    std::vector<RunResult> results = run_all(options);
    auto took = std::chrono::steady_clock::now() - started;
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const RunResult& r = results[i];
        EXPECT_FALSE(r.timed_out) << r.describe();
        EXPECT_EQ(r.exit_code, 5) << r.describe();
        EXPECT_NE(r.err.find("the transfer stalled: less than 1 byte/s for 1 s"), std::string::npos) << r.describe();
        EXPECT_EQ(services[i]->request_count(), 1u) << r.describe();
    }
    // Each would run for its whole trickle (45 s) or the service's silence (60 s) without it.
    EXPECT_LT(took, 30s);
}

// Only the status of a part's answer is used: a part answered with a head and then nothing is
// done with at once, and the upload goes on to its completion (under the full limits, which would
// wait a minute for the stall).
TEST_F(RequestLimits, APartsAnswerIsDoneOnceItsHeadIsIn) {
    FakeService svc;
    svc.on("POST", "/v1/file_uploads", Reply::json(200, R"({"id":"fu-1","status":"pending"})"));
    svc.on("POST", "/v1/file_uploads/fu-1/send", Reply::stream(200, "application/json", {Chunk{"", 60s}}));
    svc.on("POST", "/v1/file_uploads/fu-1/complete",
           Reply::json(200, R"({"id":"fu-1","filename":"upload.txt","status":"uploaded"})"));
    RunOptions o = runs.options(ServiceCommand{"files create", {"files", "create"}, ""}, svc);
    o.stdin_data = "hello\n";
    o.timeout = 30s;
    RunResult r = run(o);
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(svc.requests_to("POST", "/v1/file_uploads/fu-1/send").size(), 1u) << r.describe();
    EXPECT_EQ(svc.requests_to("POST", "/v1/file_uploads/fu-1/complete").size(), 1u) << r.describe();
}

// A streamed line that never ends is refused at the line limit: the command fails with the
// limit named, having held little more than one line.
TEST_F(RequestLimits, AnEndlessStreamedLineEndsTheCommandAtTheLineLimit) {
    const std::string record = R"({"_tag":"log","event":{"stream":"stdout","data":"ok"}})"
                               "\n";
    std::vector<Chunk> endless{Chunk{record, 0ms}};
    for (int i = 0; i < 32; ++i) endless.push_back(Chunk{std::string(1 << 20, 'x'), 0ms});
    const ServiceCommand exec{"workers exec --stream", {"workers", "exec", "k", "--stream"}, "worker"};

    auto measured = [&](const FakeService& svc) {
        RunOptions o = limited(exec, svc, false);
        o.measure_peak_memory = true;
        // The program's memory, not the sanitizer's quarantine of what it freed.
        o.env["ASAN_OPTIONS"] = "exitcode=" + std::to_string(kSanitizerExitCode) + ":quarantine_size_mb=0";
        return run(o);
    };
    FakeService short_stream;
    short_stream.on(
        "POST", "/api/v3/workersRunCapability",
        Reply::stream(200, "application/x-ndjson", {Chunk{record, 0ms}, Chunk{std::string(1 << 20, 'x'), 0ms}}));
    RunResult baseline = measured(short_stream);

    FakeService svc;
    svc.on("POST", "/api/v3/workersRunCapability", Reply::stream(200, "application/x-ndjson", endless));
    RunResult r = measured(svc);
    EXPECT_NE(r.exit_code, 0) << r.describe();
    EXPECT_NE(r.err.find("a streamed line is longer than 4 MiB"), std::string::npos) << r.describe();
    // Within 1.2 times the line limit of what the same command holds for a short stream.
    EXPECT_LT(r.peak_rss_kib - baseline.peak_rss_kib, 12 * 4 * 1024 / 10)
        << r.peak_rss_kib << " KiB against " << baseline.peak_rss_kib << " KiB";
}

using PathIds = RequestLimits;

TEST_F(PathIds, IdsThatNameAnotherPathSendNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"files", "get", ".."}, "error: Invalid upload ID `..`."},
        {{"files", "get", "."}, "error: Invalid upload ID `.`."},
        {{"datasources", "resolve", ".."}, "error: Invalid database ID `..`."},
        {{"pages", "get", ".."}, "error: Invalid page ID `..`."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.at(0) + " " + c.args.at(2));
        FakeService svc;
        RunResult r = run_command(ServiceCommand{"", c.args, ""}, svc);
        EXPECT_EQ(r.exit_code, 2) << r.describe();
        EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.describe();
        EXPECT_EQ(svc.request_count(), 0u) << r.describe();
    }

    // An ID the service hands back is checked before it goes into a path (`.` and `..` are refused
    // by its record, see the returned-ID tests): an empty one would name the collection.
    FakeService svc;
    svc.on("POST", "/v1/infra_as_code", Reply::json(200, R"({"id":""})"));
    RunResult r = run_command(ServiceCommand{"", {"vellix-as-code", "apply", "intents.json"}, ""}, svc);
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_NE(r.err.find("Malformed response from the Vellix-as-Code submit: invalid task id"), std::string::npos)
        << r.describe();
    EXPECT_EQ(svc.request_count(), 1u) << r.describe();
}

}  // namespace
}  // namespace vlx::test
