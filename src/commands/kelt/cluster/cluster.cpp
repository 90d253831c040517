/*
 * Prints a cluster status in the chosen output mode and sends the parsed `vlx kelt cluster`
 * command to its handler. print_with() serves callers that hold no stdout lock: it takes one and
 * hands over to print_status(), which picks the layout by mode and makes one write.
 */
#include "commands/kelt/cluster/cluster.h"

#include "commands/kelt/cluster/provision.h"
#include "commands/kelt/cluster/sizes.h"
#include "commands/kelt/cluster/status.h"
#include "commands/shared/kelt/table_rows.h"
#include "util/overloaded.h"
#include "util/text_table.h"

namespace vlx::kelt::cluster {

std::string status_word(WorkspaceStorageStatus status) { return std::string(json::name_of(status)); }

Status print_with(const ClusterStatus& status, OutputMode mode) {
    StdoutLock out;
    return print_status(out, status, mode);
}

Status print_status(StdoutLock& out, const ClusterStatus& status, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, status, "Failed to serialize Kelt cluster status");
    std::string text;
    if (mode == OutputMode::Plain) {
        // A missing size becomes an empty cell, so a record has three columns whatever the state
        // of the cluster.
        std::string cells[] = {status_word(status.status), status.size.value_or(""),
                               status.read_role_ready ? "true" : "false"};
        append_plain_line(text, cells);
        return out.write_exact(Exact::PlainLines, text);
    }
    // `text` is captured by reference: the calls below append to one buffer, which is written in a
    // single go at the end.
    auto line = [&](std::string_view label, std::string_view value) { append_label_line(text, label, 17, value); };
    line("Status", status_word(status.status));
    // In Human mode an optional value that the status lacks gets no line at all.
    if (status.provider) line("Provider", *status.provider);
    if (status.size) line("Size", *status.size);
    line("Read role", status.read_role_ready ? "ready" : "not ready");
    if (!status.available_sizes.empty()) line("Available sizes", shared::kelt::join(status.available_sizes, ", "));
    if (status.job_id) line("Job ID", *status.job_id);
    return out.write_all(text);
}

Status run(const Args& command, const CommandContext& context) {
    return command.command.visit(Overloaded{
        [&](const ProvisionArgs& args) { return run_provision(args, context); },
        [&](const StatusArgs& args) { return run_status(args, context); },
        [&](const SizesArgs& args) { return run_sizes(args, context); },
    });
}

}  // namespace vlx::kelt::cluster
