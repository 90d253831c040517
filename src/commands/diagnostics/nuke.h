// `vlx nuke`: removes every saved token, config.json, workspaces.json and
// auth.json after a confirmation.
#pragma once

#include "error.h"

namespace vlx::diagnostics {

Status run_nuke(bool yes);

}  // namespace vlx::diagnostics
