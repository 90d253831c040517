// The fixture of the tests of the sign-in state: a fresh VELLIX_HOME and none of the sign-in
// variables.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx::test {

// Gives each test its own temporary home directory and a known environment, then file helpers that
// take names relative to that directory. The constructor clears the sign-in variables before
// setting its own, and the members undo everything when the test ends.
class SignInState : public ::testing::Test {
protected:
    SignInState() {
        for (const char* name : {"VELLIX_KEYRING", "VELLIX_WORKSPACE_ID", "VELLIX_API_TOKEN", "CODEX_CI",
                                 "CODEX_SANDBOX", "VELLIX_BASE_URL"}) {
            env_.unset(name);
        }
        env_.set("VELLIX_HOME", dir_.path().string());
        env_.set("VELLIX_KEYRING", "0");
        env_.set("NO_COLOR", "1");
    }
    std::filesystem::path path(const std::string& name) const { return dir_.path() / name; }
    void write(const std::string& name, std::string_view text) const { test::write_file(path(name), text); }
    std::string read(const std::string& name) const { return test::read_file(path(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    // Declared before `env_`, so destroyed after it: the variables are restored before the
    // directory goes.
    test::TempDir dir_;
    test::ScopedEnv env_;
};

}  // namespace vlx::test
