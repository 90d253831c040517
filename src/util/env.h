// Environment variables.
//
// Most settings read from the environment count as set only when the variable
// is present, holds valid UTF-8 and is not empty: `env_setting`. The few rules
// that differ (a variable that decides by merely being present, one whose
// empty value means something) use the raw forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlx {

// Whether the variable is present at all, whatever its value (even empty or
// not valid UTF-8).
bool env_present(const char* name);

// The value of a present variable, exactly as stored (any bytes, maybe empty).
std::optional<std::string> env_raw(const char* name);

// The value of a present variable that holds valid UTF-8 (maybe empty); a
// value that is not valid UTF-8 reads as absent.
std::optional<std::string> env_text(const char* name);

// The value of a variable that counts as set: present, valid UTF-8, not empty.
std::optional<std::string> env_setting(const char* name);

// In builds with test hooks, ends the process with SIGKILL when the variable `name` holds
// `instant`: how tests stop a command at a chosen instant. Nothing in other builds.
void kill_if_planted(const char* name, std::string_view instant);

}  // namespace vlx
