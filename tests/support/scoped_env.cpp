/*
 * Changes variables of the process environment and, on destruction, gives each one back the value
 * it had before its first change.
 */
#include "support/scoped_env.h"

#include <stdlib.h>

namespace vlx::test {

namespace {

void put(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, old] : saved_) put(name, old);
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
    // Later changes skip this: after X=1 and then X=2, the destructor still restores what preceded
    // X=1.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    put(name, value);
}

}  // namespace vlx::test
