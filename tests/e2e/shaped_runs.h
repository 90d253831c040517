// Runs of commands against one fake service, each run under a path prefix of its own on every base
// URL, so that the runs of a table go at once and each sees only its own answers: the frame of the
// tables that walk every command through one kind of answer (answer shapes, a closed output).
//
//   ShapedRuns runs(prepare);
//   std::size_t i = runs.add(command, R"({"results":null})");
//   std::vector<RunResult> results = runs.run_all();
//   EXPECT_EQ(runs.sent(i), command.requests);
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/command_tables.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx::json {
struct TypeOps;
}

namespace vlx::test {

// An answer of the service: a JSON body with its status, or a whole reply (a stream, headers).
struct Route {
    std::string method;
    std::string path;
    std::string body;  // "{base}" in it stands for the run's base URL (with its prefix)
    int status = 200;
    std::optional<Reply> reply = std::nullopt;  // in place of `body` and `status`
};

// A command whose answer a row shapes: how it runs, the answers of a run that gets to its end, the
// route whose answer the row gives, and the requests that run sends, in order.
struct ShapedCommand {
    std::vector<std::string> args;
    std::string dir;  // below the home root; empty: "work"
    std::vector<Route> answers;
    std::string shaped;  // "METHOD /path"; empty for a command that sends nothing
    std::vector<std::string> requests;
    std::optional<std::string> input = std::nullopt;  // standard input
    bool editor = false;                              // standard input and error on a terminal
    std::string file = {};                            // a file below the home root that a row checks afterwards
    std::string good = {};  // an answer of the shaped route with which the run gets to its end
    // More environment; "{base}" in a value stands for the run's base URL (with its prefix).
    std::map<std::string, std::string> env = {};
    // The type the command reads the shaped route's answer into (`&vlx::json::ops<Record>`), whose
    // declaration gives the places of the memory table's generated rows; null: none is declared.
    const vlx::json::TypeOps& (*answer)() = nullptr;
};

class ShapedRuns {
public:
    // `prepare` lays out each run's home before it runs.
    using Prepare = std::function<void(const TempHome&)>;
    explicit ShapedRuns(Prepare prepare = {});

    FakeService& service() { return svc_; }

    // Adds a run of `command` whose shaped route answers `answer` ("{base}" in it as in a Route's
    // body); returns the run's index.
    std::size_t add(const ShapedCommand& command, const std::string& answer, int status = 200);
    std::size_t add(const ShapedCommand& command, Reply answer);

    RunOptions& options(std::size_t i) { return runs_[i]; }
    const TempHome& home(std::size_t i) const { return *homes_[i]; }

    // Runs every run added, a few at a time (a loaded machine keeps up).
    std::vector<RunResult> run_all() const;

    // The requests that run `i` sent, as "METHOD /path" without its prefix.
    std::vector<std::string> sent(std::size_t i) const;
    // `text` with run `i`'s home root written "<home>".
    std::string with_home(std::size_t i, std::string text) const;
    // `text` with each "{base}" written run `i`'s base URL (with its prefix).
    std::string with_base(std::size_t i, std::string text) const;

private:
    FakeService svc_;
    Prepare prepare_;
    std::vector<std::unique_ptr<TempHome>> homes_;
    std::vector<RunOptions> runs_;
};

// Standard error without the trace of --verbose: the request and response lines and the timing
// lines ("* kelt tool ...").
std::string without_trace(const std::string& err);

// `options` run with the standard descriptor `fd` closed, as `sh -c 'exec 1>&-; vlx ...'` does.
RunOptions with_closed(RunOptions options, int fd);

// The command lines of a table's rows, for its registration (command_tables.h).
template <class Rows, class Commands>
CommandLines lines_of(const Rows& rows, const Commands& commands) {
    CommandLines out;
    for (const auto& row : rows) out.push_back(commands.at(row.command).args);
    return out;
}

}  // namespace vlx::test
