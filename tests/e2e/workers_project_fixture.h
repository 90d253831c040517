// The frame of the end-to-end tests of worker commands run inside a project:
// a signed-in home, a project directory with workers.json naming the worker,
// and runs of vlx there with pipes or a pseudo-terminal.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/signin_fixture.h"

namespace vlx::test {

inline constexpr const char* kProjectWorkerId = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";

// Which standard streams are put on the pseudo-terminal.
struct Streams {
    bool in = false, out = false, err = false;
};

class WorkersProjectE2E : public SignInE2E {
protected:
    void SetUp() override {
        save_file_login("prod", "ws-1", "Acme", kToken);
        std::filesystem::create_directories(project());
        write_file(project() / "workers.json",
                   nlohmann::json{{"version", "1"}, {"environment", "prod"}, {"workerId", kProjectWorkerId}}.dump());
    }

    virtual std::filesystem::path project() const { return home.root() / "proj"; }

    // The JSON body of the only request to `operation` ("workersPullEnv").
    nlohmann::json body_of(const std::string& operation, std::size_t index = 0) const {
        auto reqs = svc.requests_to("POST", "/api/v3/" + operation);
        if (reqs.size() <= index) return nullptr;
        return nlohmann::json::parse(reqs[index].body);
    }
    std::size_t calls_to(const std::string& operation) const {
        return svc.requests_to("POST", "/api/v3/" + operation).size();
    }

    RunResult run_in_project(std::vector<std::string> args, Streams terminal = {},
                             std::map<std::string, std::string> extra = {}, std::vector<TerminalStep> script = {},
                             std::optional<std::string> stdin_data = std::nullopt) {
        RunOptions o;
        o.args = std::move(args);
        o.env = env();
        for (auto& [k, v] : extra) o.env[k] = v;
        o.cwd = project().string();
        o.pty_stdin = terminal.in;
        o.pty_stdout = terminal.out;
        o.pty_stderr = terminal.err;
        o.cols = 200;
        o.script = std::move(script);
        o.stdin_data = std::move(stdin_data);
        auto r = run(o);
        record(r);
        return r;
    }
};

}  // namespace vlx::test
