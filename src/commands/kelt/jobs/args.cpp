/*
 * Defines the command line of the jobs group: which arguments exist, how their values are parsed
 * and bounded, and what help they carry. Each describe function binds arguments to members of its
 * own struct, so the run functions receive parsed values. Args::describe joins list, get and wait
 * under one group and makes choosing one of them mandatory.
 */
#include "commands/kelt/jobs/args.h"

#include <string>
#include <string_view>

#include "commands/kelt/args_common.h"
#include "commands/shared/arguments/value_sets.h"

namespace vlx::kelt::jobs {

namespace {

constexpr std::string_view kJobsHelp = R"(Jobs:
  Lists and inspects background jobs across provisioning, index builds,
  backfills, and syncs. `jobs wait` polls until completion and exits
  non-zero on failure, printing raw pg_sqlstate and error details.)";

}  // namespace

void ListArgs::describe(cli::Args<ListArgs>& a) {
    // The member and its key are plural, while long_name makes the typed flag the singular
    // --status, given once per value.
    a.opt(&ListArgs::statuses, "statuses", job_status_parser())
        .long_name("status")
        .value_name("STATUSES")
        .help("Filter by job status (repeatable)");
    a.opt(&ListArgs::kinds, "kinds", job_kind_parser())
        .long_name("kind")
        .value_name("KINDS")
        .help("Filter by job kind (repeatable)");
    // Bounds are checked while parsing: 1 and 50 pass, 0 and 51 are refused. Without the option
    // the member stays unset.
    a.opt(&ListArgs::limit, "limit", shared::arguments::u32_from_signed_range(1, 50))
        .value_name("LIMIT")
        .help("Maximum number of jobs to return (1-50)");
    shared::arguments::add_version_arg(a, &ListArgs::vellix_version);
    a.flatten(&ListArgs::output);
    a.command().after_long_help(after_help(kJobsHelp));
}

void GetArgs::describe(cli::Args<GetArgs>& a) {
    a.pos(&GetArgs::job_id, "job_id").value_name("JOB_ID").help("Job UUID").required();
    shared::arguments::add_version_arg(a, &GetArgs::vellix_version);
    a.flatten(&GetArgs::output);
    a.command().after_long_help(after_help(kJobsHelp));
}

void WaitArgs::describe(cli::Args<WaitArgs>& a) {
    a.pos(&WaitArgs::job_id, "job_id").value_name("JOB_ID").help("Job UUID").required();
    // The range starts at 1, so a zero wait is refused. The default text must stay equal to the
    // initializer of WaitArgs::timeout.
    a.opt(&WaitArgs::timeout, "timeout", shared::arguments::u64_range(1))
        .value_name("TIMEOUT")
        .help("Maximum wait in seconds")
        .default_value("300");
    shared::arguments::add_version_arg(a, &WaitArgs::vellix_version);
    a.flatten(&WaitArgs::output);
    a.command().after_long_help(after_help(kJobsHelp));
}

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<ListArgs>("list").about("List Kelt background jobs in the workspace").visible_alias("ls");
    set.add<GetArgs>("get").about("Inspect one Kelt background job by ID");
    set.add<WaitArgs>("wait").about("Wait for an Kelt background job to complete");
    a.command().subcommand_required();
}

}  // namespace vlx::kelt::jobs
