// Arguments of `vlx update`.
#pragma once

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::update {

struct Args {
    shared::arguments::OutputArgs output;
    bool force = false;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::update
