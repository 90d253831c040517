// Arguments of `vlx pages`.
#pragma once

#include "cli/command.h"

namespace vlx {

struct PagesArgs {};

}  // namespace vlx
