// Arguments of `vlx update`.
#pragma once

#include "cli/command.h"

namespace vlx {

struct SelfUpdateArgs {
    bool json = false;
    bool plain = false;
    bool force = false;
    static void describe(cli::Args<SelfUpdateArgs>& a);
};

}  // namespace vlx
