// The deployment stage of the service that an invocation works against.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"

namespace vlx {

// One value offered to the command-line parser: its name and the one alias
// the command line also accepts (empty when there is none).
struct EnvironmentPossibleValue {
    std::string_view name;
    std::string_view alias;
};

class Environment {
public:
    enum Value : std::uint8_t { Local, Dev, Stg, Prod };

    constexpr Environment(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr Value value() const { return value_; }

    // "local", "dev", "stg" or "prod": the only text form, used in keys, paths
    // and messages.
    std::string_view as_str() const;

    // This value as the command line offers it: its name plus its alias.
    EnvironmentPossibleValue to_possible_value() const;

    // The four values in declared order.
    static constexpr std::array<Value, 4> all() { return {Local, Dev, Stg, Prod}; }

    // Exactly one of the four names (case-sensitive, no aliases): the form of
    // stored files.
    static std::optional<Environment> from_name(std::string_view name);
    // A name or an alias ("development", "staging", "production"), as the
    // command line and VELLIX_ENV accept them.
    static std::optional<Environment> from_cli_value(std::string_view text);

private:
    Value value_;
};

// The JSON form of stored files: exactly the four names, no aliases.
VLX_JSON_VALUE_SET(Environment::Value);

// The base URL of the internal RPC API: VELLIX_BASE_URL when set (present,
// valid UTF-8, not empty; used unchanged), else the environment's default
// (scheme and host, a port only for Local, no trailing slash).
std::string internal_api_base_url(Environment environment);

// The environment's default internal base URL, ignoring VELLIX_BASE_URL.
std::string_view default_internal_api_base_url(Environment environment);

}  // namespace vlx
