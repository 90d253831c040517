/*
 * Keeps the names, aliases and default URLs of the environments in one table and answers each
 * lookup from it. Conversions to text index the table by the enum value; conversions from text
 * walk all() and compare rows.
 */
#include "config/environment.h"

#include "util/env.h"

namespace vlx {

namespace {

struct EnvironmentInfo {
    std::string_view name;
    std::string_view alias;
    std::string_view base_url;
};

// Row order must follow Environment::Value, because info() uses the value as an index without a
// check: Stg is 2 and so reads the "stg" row.
constexpr EnvironmentInfo kEnvironments[] = {
    {"local", "", "http://localhost:3000"},
    {"dev", "development", "https://app.dev.vellix.com"},
    {"stg", "staging", "https://app.stg.vellix.com"},
    {"prod", "production", "https://app.vellix.com"},
};

const EnvironmentInfo& info(Environment environment) { return kEnvironments[environment.value()]; }

}  // namespace

std::string_view Environment::as_str() const { return info(*this).name; }

EnvironmentPossibleValue Environment::to_possible_value() const { return {info(*this).name, info(*this).alias}; }

std::optional<Environment> Environment::from_name(std::string_view name) {
    for (Value value : all()) {
        if (info(value).name == name) return Environment(value);
    }
    return std::nullopt;
}

std::optional<Environment> Environment::from_cli_value(std::string_view text) {
    for (Value value : all()) {
        const auto& i = info(value);
        // The empty alias of "local" is skipped; otherwise an empty text would select Local.
        if (i.name == text || (!i.alias.empty() && i.alias == text)) return Environment(value);
    }
    return std::nullopt;
}

VLX_JSON_VALUE_SET(Environment::Value) {
    // Taken from the table so that stored names match as_str(); listed in enum order.
    static const json::ValueSetDesc d{kEnvironments[0].name, kEnvironments[1].name, kEnvironments[2].name,
                                      kEnvironments[3].name};
    return d;
}

std::string_view default_internal_api_base_url(Environment environment) { return info(environment).base_url; }

std::string internal_api_base_url(Environment environment) {
    if (auto url = env_setting("VELLIX_BASE_URL")) return *url;
    return std::string(default_internal_api_base_url(environment));
}

}  // namespace vlx
