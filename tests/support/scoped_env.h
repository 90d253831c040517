// Sets environment variables of the test process for one scope and puts the
// old values back afterwards.
//
//   vlx::test::ScopedEnv env;
//   env.set("VELLIX_HOME", home.string());
//   env.set("XDG_CONFIG_HOME", std::nullopt);   // unset
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vlx::test {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

    // nullopt unsets the variable.
    void set(const std::string& name, const std::optional<std::string>& value);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace vlx::test
