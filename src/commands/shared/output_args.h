// The output flags shared by commands that print records: `--json` and
// `--plain`, which exclude each other.
#pragma once

#include "cli/command.h"

namespace vlx {

struct OutputArgs {
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<OutputArgs>& a);
};

}  // namespace vlx
