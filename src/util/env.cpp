/*
 * Wraps getenv in readers that differ in what they count as set; those that return text return a
 * copy, which later changes to the environment do not touch.
 */
#include "util/env.h"

#include <csignal>
#include <cstdlib>

#include "build_config.h"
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
    // The null test must come first, as the later ones read through the pointer.
    if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

void kill_if_planted(const char* name, std::string_view instant) {
#if VLX_TEST_HOOKS
    // SIGKILL cannot be caught, so no destructor or exit handler runs.
    if (auto value = env_raw(name); value && *value == instant) ::raise(SIGKILL);
#else
    (void)name;
    (void)instant;
#endif
}

}  // namespace vlx
