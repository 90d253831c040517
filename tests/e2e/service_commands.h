// One command of every group that talks to the service, with the project files each needs and a
// run against a fake service: the frame of the tests of guarantees that every command must keep
// (bounded requests, terminal-safe error reports), so that a new group is added in one place.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx::test {

inline constexpr const char* kServiceWorkspace = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kServiceId = "22222222-2222-4222-8222-222222222222";

// A command and the directory it runs in.
struct ServiceCommand {
    std::string name;
    std::vector<std::string> args;
    std::string dir;              // below the home root; empty: the root
    bool waits_for_work = false;  // its request is a long wait (http/request_policy.h)
};

inline const std::vector<ServiceCommand>& service_commands() {
    static const std::vector<ServiceCommand> all = {
        {"whoami", {"whoami"}, ""},
        {"pages get", {"pages", "get", kServiceId}, ""},
        {"datasources query", {"datasources", "query", kServiceId}, ""},
        {"files list", {"files", "list"}, ""},
        {"workers list", {"workers", "list"}, "worker"},
        {"workers deploy", {"workers", "deploy", "--no-git"}, "worker"},
        {"workers exec", {"workers", "exec", "k"}, "worker", true},
        {"apps workflows trigger --wait", {"apps", "workflows", "trigger", "nightly", "--wait"}, "app"},
        {"kelt sql", {"kelt", "sql", "select 1"}, ""},
        {"skills download", {"skills", "download", kServiceId, "out"}, ""},
        {"vellix-as-code apply", {"vellix-as-code", "apply", "intents.json"}, ""},
        {"tools list", {"tools", "list"}, ""},
    };
    return all;
}

// A home with a worker project, an app project and an intents file, and runs of a command
// signed in by environment against `svc`, every experiment it needs on.
class ServiceCommandRuns {
public:
    ServiceCommandRuns() {
        const std::string id(kServiceId);
        home.write("worker/workers.json", R"({"version":"1","environment":"prod","workerId":")" + id + "\"}");
        home.write("worker/package.json", "{}");
        home.write("app/app.json", R"({"version":"1","environment":"prod","workspaceId":")" +
                                       std::string(kServiceWorkspace) + R"(","workerId":")" + id + "\"}");
        home.write("intents.json", R"({"intents":[{"type":"space","resourceId":"S"}]})");
    }

    RunOptions options(const ServiceCommand& command, const FakeService& svc,
                       const std::map<std::string, std::string>& extra = {}) const {
        RunOptions o;
        o.args = command.args;
        o.env = home.env();
        o.env["VELLIX_BASE_URL"] = svc.base_url();
        o.env["VELLIX_API_BASE_URL"] = svc.base_url();
        o.env["VELLIX_API_TOKEN"] = "t";
        o.env["VELLIX_WORKSPACE_ID"] = kServiceWorkspace;
        o.env["VELLIX_API_VERSION"] = "2025-09-03";
        o.env["VELLIX_CLI_EXPERIMENTS"] = "apps,kelt,skills,agent-tools";
        for (const auto& [name, value] : extra) o.env[name] = value;
        o.cwd = (home.root() / command.dir).string();
        o.timeout = std::chrono::seconds(60);
        return o;
    }

    TempHome home;
};

}  // namespace vlx::test
