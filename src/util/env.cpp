#include "util/env.h"

#include <cstdlib>

#include "util/utf8.h"

namespace vlx {

bool env_present(const char* name) { return std::getenv(name) != nullptr; }

std::optional<std::string> env_raw(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> env_setting(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace vlx
