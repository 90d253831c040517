// Arguments of `vlx update`.
#pragma once

#include "cli/command.h"

namespace vlx::update {

struct Args {
    bool json = false;
    bool plain = false;
    bool force = false;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::update
