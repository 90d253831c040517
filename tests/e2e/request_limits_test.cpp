// Every command that talks to the service keeps the request policy: a service that never
// answers, one that trickles, an answer over the cap and one cut short each end the command with
// what happened named, whichever group the command belongs to. VLX_TEST_REQUEST_LIMITS=1 makes
// every time limit one second and the cap 1 MiB.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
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

enum class Kind { Silent, Trickle, OverCap, CutShort };

Misbehaviour misbehaviour(Kind kind) {
    std::vector<Chunk> trickle;
    for (int i = 0; i < 30; ++i) trickle.push_back(Chunk{" ", 1500ms});
    std::vector<Chunk> large;
    for (int i = 0; i < 8; ++i) large.push_back(Chunk{std::string(1 << 20, ' '), 0ms});
    Reply cut = Reply::json(200, std::string(100, ' '));
    cut.drop = Reply::Drop::mid_body;
    switch (kind) {
        case Kind::Silent:
            return {"a service that never answers", Reply::json(200, "{}").after(60s), {"the request timed out after 1 s"},
                    true};
        case Kind::Trickle:
            return {"a service that trickles its answer",
                    Reply::stream(200, "application/json", trickle),
                    {"the request timed out after 1 s", "the transfer stalled: less than 1 byte/s for 1 s"},
                    true};
        case Kind::OverCap:
            return {"an answer over the cap", Reply::stream(200, "application/json", large),
                    {"the answer is larger than 1 MiB"}};
        case Kind::CutShort:
            break;
    }
    return {"an answer cut short", cut, {"the connection closed after 50 of 100 bytes"}};
}

class RequestLimits : public ::testing::TestWithParam<Kind> {
protected:
    RunOptions limited(const ServiceCommand& command, const FakeService& svc) const {
        return runs.options(command, svc, {{"VLX_TEST_REQUEST_LIMITS", "1"}});
    }
    RunResult run_command(const ServiceCommand& command, const FakeService& svc) { return run(limited(command, svc)); }

    ServiceCommandRuns runs;
};

TEST_P(RequestLimits, EveryGroupEndsWithWhatHappenedNamed) {
    const Misbehaviour m = misbehaviour(GetParam());
    const std::vector<ServiceCommand>& commands = service_commands();
    std::vector<std::unique_ptr<FakeService>> services;
    std::vector<RunOptions> runs_of_commands;
    for (const ServiceCommand& command : commands) {
        services.push_back(std::make_unique<FakeService>());
        services.back()->on_regex("*", ".*", m.reply);
        runs_of_commands.push_back(limited(command, *services.back()));
    }
    auto started = std::chrono::steady_clock::now();
    std::vector<RunResult> results;
    if (m.waits) {
        results = run_all(runs_of_commands);
    } else {
        for (const RunOptions& o : runs_of_commands) results.push_back(run(o));
    }
    auto took = std::chrono::steady_clock::now() - started;

    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].name + " against " + m.name);
        const RunResult& r = results[i];
        EXPECT_FALSE(r.timed_out) << r.describe();
        EXPECT_EQ(r.exit_code, 5) << r.describe();
        bool named = false;
        for (const std::string& text : m.said) named = named || r.err.find(text) != std::string::npos;
        EXPECT_TRUE(named) << r.describe();
        EXPECT_EQ(r.err.find("parse"), std::string::npos) << r.describe();
        EXPECT_GE(services[i]->request_count(), 1u) << r.describe();
    }
    // Each request ends within its one-second limits; a loaded machine gets ample room, and a
    // command that waited for the service's own 60 s would not pass.
    EXPECT_LT(took, 30s);
}

INSTANTIATE_TEST_SUITE_P(Service, RequestLimits,
                         ::testing::Values(Kind::Silent, Kind::Trickle, Kind::OverCap, Kind::CutShort),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             switch (info.param) {
                                 case Kind::Silent: return std::string("NeverAnswers");
                                 case Kind::Trickle: return std::string("Trickles");
                                 case Kind::OverCap: return std::string("AnswersOverTheCap");
                                 case Kind::CutShort: return std::string("CutsTheAnswerShort");
                             }
                             return std::string();
                         });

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

    // An ID the service hands back is checked before it goes into a path.
    FakeService svc;
    svc.on("POST", "/v1/infra_as_code", Reply::json(200, R"({"id":".."})"));
    RunResult r = run_command(ServiceCommand{"", {"vellix-as-code", "apply", "intents.json"}, ""}, svc);
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_NE(r.err.find("Malformed response from the Vellix-as-Code submit: invalid task id"), std::string::npos)
        << r.describe();
    EXPECT_EQ(svc.request_count(), 1u) << r.describe();
}

}  // namespace
}  // namespace vlx::test
