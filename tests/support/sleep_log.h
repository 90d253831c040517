// The sleeps a program run by the tests asks for, recorded by a small library preloaded into it
// (tests/tools/sleep_log.cpp). Their lengths are exact and the same on a busy machine as on an
// idle one, so a poll schedule (the pauses, how they grow, the last one cut at a deadline) is
// checked on them rather than timed from outside.
//
//   vlx::test::SleepLog sleeps(home.root() / "sleeps");
//   RunOptions o = ...;
//   sleeps.attach(o.env);
//   auto r = vlx::test::run(o);
//   EXPECT_EQ(sleeps.lengths(), (std::vector<std::chrono::nanoseconds>{500ms, 1s}));
//
// Every sleep of the process is recorded (std::this_thread::sleep_for and sleep_until, nanosleep,
// clock_nanosleep), not the time-outs of poll or select; the same sleeps can be cut short
// (cut_sleeps).
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vlx::test {

class SleepLog {
public:
    explicit SleepLog(std::filesystem::path file);

    // Preloads the recorder into a run with the environment `env` (LD_PRELOAD and the log's
    // file; the runner lets a sanitizer build accept the preloaded library).
    void attach(std::map<std::string, std::string>& env) const;
    // The recorded lengths, in the order asked for; empty when none was recorded.
    std::vector<std::chrono::nanoseconds> lengths() const;
    // Forgets what was recorded.
    void clear() const;

private:
    std::filesystem::path file_;
};

// Preloads the recorder into a run with the environment `env` so that none of its sleeps lasts
// longer than `longest` (an attached SleepLog still records the lengths asked for). For a run
// whose checks do not depend on how long its pauses really last: it polls until the service
// reports an end, and no deadline of the program is reached. (The program's clock is not
// moved: a deadline would come after more polls than it would without the cut.)
void cut_sleeps(std::map<std::string, std::string>& env,
                std::chrono::nanoseconds longest = std::chrono::milliseconds(1));

}  // namespace vlx::test
