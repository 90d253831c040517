// Arguments of `vlx kelt cluster`: provision, status and sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::kelt::cluster {

struct ProvisionArgs {
    // Handed to provision_cluster() even when empty, but only a given size can earn the hint of
    // with_sizes_hint().
    std::optional<std::string> size;
    bool wait = false;
    // In seconds, counted from the answer to the provision request. Without `wait`,
    // run_provision() does not read it.
    std::uint64_t timeout = 600;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ProvisionArgs>& a);
};

struct StatusArgs {
    bool check = false;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<StatusArgs>& a);
};

struct SizesArgs {
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<SizesArgs>& a);
};

struct Args {
    // run() in cluster.cpp visits this with one handler for each alternative, so a new type needs
    // one there.
    cli::ChosenSubcommand<ProvisionArgs, StatusArgs, SizesArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::kelt::cluster
