// What the parts of `workers deploy` and `apps deploy` share: the kind of what is deployed and a
// database the deployed worker writes to.
#pragma once

#include <string>
#include <string_view>

#include "output.h"

namespace vlx::shared::deploy {

enum class DeployKind { Worker, App };

// "app" or "worker", as messages name what is deployed.
inline std::string_view kind_word(DeployKind kind) { return kind == DeployKind::App ? "app" : "worker"; }

// One database that a sync capability of the worker writes to.
struct DatabaseLink {
    std::string key;
    std::string url;

    bool operator==(const DatabaseLink&) const = default;
};

// `url` as a link for people on standard error.
HumanText link(std::string_view url);

}  // namespace vlx::shared::deploy
