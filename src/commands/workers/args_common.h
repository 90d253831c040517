// Help pieces shared by the argument descriptions of the workers commands.
#pragma once

#include <string>

namespace vlx::workers {

// "Environment Variables:" of the workers commands.
std::string env_block();

// "Environment Variables:" of the workers commands that also call the public API.
std::string api_env_block();

}  // namespace vlx::workers
