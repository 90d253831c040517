// The frame of the sign-in end-to-end tests: a fake service, a fresh home with the file token
// store, runs of the built vlx whose outputs are all checked for the test token, sign-in state
// written as a previous login would have left it, and a private D-Bus session with an unlocked
// keyring daemon for the real credential store (per script, or kept up for the whole test).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx::test {

// The token the service hands out. It may appear on the output of `auth token` only.
inline constexpr const char* kToken = "vlx-test-secret-4f1c9d";

class SignInE2E : public ::testing::Test {
protected:
    // Base environment: the fake service for both APIs, a fixed API version (nothing fetches
    // the OpenAPI description), the file token store, and a release host of its own for the
    // update check after a command that succeeds at a terminal.
    std::map<std::string, std::string> env() const {
        auto e = home.env();
        e["VELLIX_BASE_URL"] = svc.base_url();
        e["VELLIX_API_BASE_URL"] = svc.base_url();
        e["VELLIX_API_VERSION"] = "2025-09-03";
        e["VELLIX_KEYRING"] = "0";
        e["VLX_TEST_RELEASE_BASE_URL"] = releases.base_url();
        return e;
    }

    // Runs vlx; its output must not show the token.
    RunResult vlx(std::vector<std::string> args) { return vlx(std::move(args), env()); }
    RunResult vlx(std::vector<std::string> args, std::map<std::string, std::string> e) {
        auto r = run_vlx(std::move(args), std::move(e));
        record(r);
        return r;
    }
    // Runs a command whose purpose is to print the token.
    RunResult vlx_showing_token(std::vector<std::string> args) { return run_vlx(std::move(args), env()); }

    // Keeps a run's outputs for the check that no output shows the token.
    void record(const RunResult& r) { outputs_.push_back(r.out + "\n" + r.err + "\n" + r.terminal); }

    void TearDown() override {
        for (const std::string& output : outputs_) {
            EXPECT_EQ(output.find(kToken), std::string::npos) << "the token was shown:\n" << output;
        }
    }

    // The state a login of workspace `id` in `environment` leaves with the file token store:
    // the token in auth.json, the workspace in workspaces.json, the default in config.json.
    void save_file_login(const std::string& environment, const std::string& id, const std::string& name,
                         const std::string& token) {
        auto auth = load_or("vellix/auth.json", nlohmann::json::object());
        auth[id] = token;
        store("vellix/auth.json", auth);
        ::chmod((home.vellix_home() / "auth.json").c_str(), 0600);

        auto workspaces =
            load_or("vellix/workspaces.json", {{"version", "1"}, {"environments", nlohmann::json::object()}});
        workspaces["environments"][environment][id] = {{"id", id}, {"name", name}};
        store("vellix/workspaces.json", workspaces);

        auto config =
            load_or("vellix/config.json", {{"version", "1"}, {"defaultWorkspaceIds", nlohmann::json::object()}});
        config["defaultWorkspaceIds"][environment] = id;
        store("vellix/config.json", config);
    }

    // Runs the shell `script` in a private D-Bus session (dbus-run-session) with the
    // environment `e`. The script starts and unlocks its own keyring daemon.
    RunResult in_keyring_session(const std::string& script, std::map<std::string, std::string> e) {
        auto runtime = home.root() / "runtime";
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        e["XDG_RUNTIME_DIR"] = runtime.string();
        RunOptions o;
        o.program = "/usr/bin/dbus-run-session";
        o.args = {"--", "/bin/sh", "-c", script};
        o.env = std::move(e);
        o.timeout = std::chrono::seconds(60);
        auto r = run(o);
        record(r);
        return r;
    }

    // The environment of runs on a private D-Bus session with an unlocked keyring daemon that
    // stay up until the test ends, with `token` saved there for workspace `id`: the keychain is
    // the token store (VELLIX_KEYRING unset). Unlike in_keyring_session, each run is vlx itself,
    // so a signal for a run reaches vlx. Empty when the session could not be started.
    std::map<std::string, std::string> keyring_env(const std::string& id, const std::string& token) {
        auto runtime = home.root() / "runtime";
        auto e = env();
        e.erase("VELLIX_KEYRING");
        e["XDG_RUNTIME_DIR"] = runtime.string();
        e["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (runtime / "bus").string();
        if (keyring_bus_.pid > 0) return e;
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        RunOptions o;
        o.program = "/bin/sh";
        // The script compares the stored token itself, so that it never reaches the output.
        o.args = {"-c", R"SH(
            dbus-daemon --session --fork --address="$DBUS_SESSION_BUS_ADDRESS" --print-pid=1 </dev/null || exit 91
            echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 90
            printf %s "$TOKEN" | secret-tool store --label=vellix service vellix-cli account "$ID" || exit 92
            [ "$(secret-tool lookup service vellix-cli account "$ID")" = "$TOKEN" ] || exit 93
        )SH"};
        o.env = e;
        o.env["TOKEN"] = token;
        o.env["ID"] = id;
        o.timeout = std::chrono::seconds(60);
        auto r = run(o);
        record(r);
        // The bus's process ID, on the first line; the keyring daemons end with the bus.
        keyring_bus_.pid = std::atoi(r.out.c_str());
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        if (r.exit_code != 0) return {};
        return e;
    }

    // Locks the keyring daemon's login collection on the bus of keyring_env's environment `e`,
    // through the Secret Service's own Lock method.
    void lock_keychain(const std::map<std::string, std::string>& e) {
        RunOptions o;
        o.program = "/usr/bin/gdbus";
        o.args = {"call",
                  "--session",
                  "--dest",
                  "org.freedesktop.secrets",
                  "--object-path",
                  "/org/freedesktop/secrets",
                  "--method",
                  "org.freedesktop.Secret.Service.Lock",
                  "['/org/freedesktop/secrets/collection/login']"};
        o.env = e;
        auto r = run(o);
        record(r);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
    }

    // Unlocks it again with its password: a keyring daemon started in place of the running one
    // opens the login keyring as it is on disk. Returns the secrets of this program's items (those
    // of service vellix-cli), a line each, once the new daemon answers; they are not recorded, so
    // they may be tokens.
    std::string unlock_keychain_and_list_secrets(const std::map<std::string, std::string>& e) {
        RunOptions o;
        o.program = "/bin/sh";
        o.args = {"-c", R"SH(
            echo -n pw | gnome-keyring-daemon --replace --unlock --components=secrets >/dev/null 2>&1 || exit 90
            # The new daemon takes over the bus name shortly after; until then the old one answers.
            for i in 1 2 3 4 5 6 7 8 9 10; do
                if [ "$(secret-tool search --all --unlock service vellix-cli 2>&1 | grep -c locked)" = 0 ]; then
                    secret-tool search --all service vellix-cli 2>/dev/null | sed -n 's/^secret = //p'
                    exit 0
                fi
                sleep 0.2
            done
            exit 91
        )SH"};
        o.env = e;
        o.timeout = std::chrono::seconds(60);
        auto r = run(o);
        EXPECT_EQ(r.exit_code, 0) << "exit " << r.exit_code << ": " << r.err;
        return r.out;
    }

    // No file under VELLIX_HOME holds the token.
    void expect_token_absent_from_vellix_home() const {
        for (const std::string& file : list_files(home.vellix_home())) {
            EXPECT_EQ(read_file(home.vellix_home() / file).find(kToken), std::string::npos) << file;
        }
    }

    FakeService svc;
    FakeService releases;
    TempHome home;

private:
    // The bus that keyring_env started, stopped when the test ends.
    struct KeyringBus {
        pid_t pid = 0;
        ~KeyringBus() {
            if (pid > 0) ::kill(pid, SIGTERM);
        }
    } keyring_bus_;

    nlohmann::json load_or(const std::string& relative, nlohmann::json fallback) const {
        return home.exists(relative) ? nlohmann::json::parse(home.read(relative)) : std::move(fallback);
    }
    void store(const std::string& relative, const nlohmann::json& value) const { home.write(relative, value.dump(2)); }

    std::vector<std::string> outputs_;
};

}  // namespace vlx::test
