// Help texts of environment variables that several commands list alike.
#pragma once

#include <string_view>

namespace vlx {

inline constexpr std::string_view ENV_HEADING = "Environment Variables:";
inline constexpr std::string_view ENV_TARGET_HELP = "Environment to target: local, dev, stg, prod (same as --env)";
inline constexpr std::string_view KEYRING_HELP =
    "Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of the OS keychain";

}  // namespace vlx
