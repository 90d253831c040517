// Help pieces shared by the argument descriptions of the workers commands.
#pragma once

#include <string>

namespace vlx::workers {

// "Environment Variables:" of the workers commands.
std::string env_block();

}  // namespace vlx::workers
