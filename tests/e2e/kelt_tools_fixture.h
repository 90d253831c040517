// The frame of the Kelt end-to-end tests: a signed-in run of the built vlx with the kelt
// experiment on and a fixed workspace, and the fake service's /v1/tools/<tool> routes with the
// inputs each one received.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/signin_fixture.h"
#include "support/sleep_log.h"

namespace vlx::test {

inline constexpr const char* kKeltWorkspace = "0f8fad5b-d9cb-469f-a165-70867728950e";

class KeltToolsE2E : public SignInE2E {
protected:
    std::map<std::string, std::string> kenv() const {
        auto e = env();
        e["VELLIX_CLI_EXPERIMENTS"] = "kelt";
        e["VELLIX_API_TOKEN"] = kToken;
        e["VELLIX_WORKSPACE_ID"] = kKeltWorkspace;
        e["NO_COLOR"] = "1";
        return e;
    }
    // `vlx <group> <args...>` with kenv().
    RunResult run_group(const std::string& group, std::vector<std::string> args,
                        std::optional<std::string> stdin_data = std::nullopt) {
        args.insert(args.begin(), group);
        auto r = run_vlx(std::move(args), kenv(), std::move(stdin_data));
        record(r);
        return r;
    }
    RunResult kelt(std::vector<std::string> args, std::optional<std::string> stdin_data = std::nullopt) {
        return run_group("kelt", std::move(args), std::move(stdin_data));
    }
    // `vlx <args...>` with kenv() and the pauses between polls cut short (support/sleep_log.h):
    // for a wait that ends on a status the service reports, long before its deadline.
    RunResult vlx_without_pauses(std::vector<std::string> args) {
        auto e = kenv();
        cut_sleeps(e);
        auto r = run_vlx(std::move(args), e);
        record(r);
        return r;
    }
    void tool(const std::string& name, Handler handler) { svc.on("POST", "/v1/tools/" + name, std::move(handler)); }
    void tool(const std::string& name, const nlohmann::json& answer) {
        svc.on("POST", "/v1/tools/" + name, Reply::json(200, answer.dump()));
    }
    // The input of every call of a tool, in order.
    std::vector<nlohmann::json> inputs(const std::string& name) const {
        std::vector<nlohmann::json> out;
        for (const auto& r : svc.requests_to("POST", "/v1/tools/" + name)) out.push_back(nlohmann::json::parse(r.body));
        return out;
    }
};

}  // namespace vlx::test
