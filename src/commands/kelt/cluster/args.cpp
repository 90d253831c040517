/*
 * Declares the options and help of `vlx kelt cluster`. Each subcommand binds its own flags first,
 * then the shared version and output options, and closes its long help through after_help().
 * Args::describe joins them under one required choice.
 */
#include "commands/kelt/cluster/args.h"

#include <string>
#include <string_view>

#include "commands/kelt/args_common.h"
#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/kelt/completers.h"

namespace vlx::kelt::cluster {

namespace {

constexpr std::string_view kProvisionHelp = R"(Idempotency:
  If the cluster is already ready, provision returns its current state
  without starting a new job. If provisioning is in progress, it returns
  the active job ID. Run `vlx kelt cluster sizes` to see available tiers.)";

// status_word() takes the printed words from WorkspaceStorageStatus, but this list is typed by
// hand, so a new status has to be added here too. The --check paragraph keeps its indent because
// after_help() would style a line at the left margin as a heading.
constexpr std::string_view kStatusHelp = R"(Statuses:
  not_provisioned  Kelt storage has not been created for this workspace
  provisioning     Storage is being created
  ready            Storage is available
  failed           Provisioning failed

  --check exits non-zero unless the status is ready. The status is still
  written to stdout, so a script can read it and branch on the exit code.)";

}  // namespace

void ProvisionArgs::describe(cli::Args<ProvisionArgs>& a) {
    using S = ProvisionArgs;
    // No value parser restricts the tier here. When the API rejects a given size with a
    // validation_error, with_sizes_hint() points the user to the list of sizes.
    a.opt(&S::size, "size")
        .value_name("TIER")
        .help("Cluster size tier (for example VLX_10); defaults to the workspace default")
        .completer(shared::kelt::complete_cluster_sizes);
    a.flag(&S::wait, "wait").help("Wait until the cluster and read-only role are ready");
    // The default repeats the 600 that ProvisionArgs::timeout is initialised with, so change both
    // together.
    a.opt(&S::timeout, "timeout", shared::arguments::u64_range(1))
        .value_name("TIMEOUT")
        .help("Maximum wait in seconds when --wait is set")
        .default_value("600")
        .requires_arg("wait");
    shared::arguments::add_version_arg(a, &S::vellix_version);
    a.flatten(&S::output);
    a.command().after_long_help(after_help(kProvisionHelp));
}

void StatusArgs::describe(cli::Args<StatusArgs>& a) {
    a.flag(&StatusArgs::check, "check").help("Exit non-zero unless the Kelt cluster status is ready");
    shared::arguments::add_version_arg(a, &StatusArgs::vellix_version);
    a.flatten(&StatusArgs::output);
    a.command().after_long_help(after_help(kStatusHelp));
}

void SizesArgs::describe(cli::Args<SizesArgs>& a) {
    shared::arguments::add_version_arg(a, &SizesArgs::vellix_version);
    a.flatten(&SizesArgs::output);
    a.command().after_long_help(after_help());
}

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<ProvisionArgs>("provision").about("Provision the workspace's Kelt Postgres cluster");
    set.add<StatusArgs>("status").about("Show the workspace's Kelt Postgres cluster status");
    set.add<SizesArgs>("sizes").about("List entitled Kelt Postgres cluster size tiers");
    // Unlike `vlx kelt catalog`, this group has no action of its own to run without a subcommand.
    a.command().subcommand_required();
}

}  // namespace vlx::kelt::cluster
