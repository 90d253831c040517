/*
 * Fetches worker usage and prints it in one of three output modes. Without --all one worker is
 * resolved and requested; with it, the workers are listed and their usage is requested one after
 * another. The formatters only return text, and `run_usage` does the requests and the printing.
 * The credit text is shared by the labelled block, the table and the plain lines, so a change to
 * it shows in all three.
 */
#include "commands/workers/usage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/workers/printing.h"
#include "output.h"
#include "records/workers.h"
#include "rpc/client.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::workers {

namespace {

std::string two_decimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Pads the label to 29 columns: "Estimated preview credits" has 25 characters and gets 4 blanks. A
// label must not exceed 29 bytes, since the unsigned subtraction would wrap to a huge count.
void usage_line(std::string& out, std::string_view label, std::string_view value) {
    constexpr std::size_t kLabelWidth = 29;
    out += label;
    out.append(kLabelWidth - label.size(), ' ');
    out += value;
    out += '\n';
}

// `text` right-aligned in `width` columns (never cut).
std::string right_aligned(std::string_view text, std::size_t width) {
    std::size_t shown = text_display_width(text);
    std::string out(shown < width ? width - shown : 0, ' ');
    out += text;
    return out;
}

}  // namespace

std::string usage_credits_text(double credits) {
    // Whole amounts lose their decimals only below 1e15, a range in which a double holds every
    // integer exactly. From 1e15 up, and for fractions, two decimals are printed: 1e15 becomes
    // "1000000000000000.00".
    if (std::isfinite(credits) && credits == std::trunc(credits) && std::fabs(credits) < 1e15) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.0f", credits);
        return buffer;
    }
    return two_decimals(credits);
}

std::string usage_megabytes(std::uint64_t bytes) {
    // 1048576 is 1024 * 1024; dividing as a double keeps the fraction.
    return two_decimals(static_cast<double>(bytes) / 1048576.0) + " MB";
}

std::string usage_details(const GetWorkerUsageResponse& usage) {
    const WorkerUsageSummary& u = usage.usage;
    std::string out;
    usage_line(out, "ID", safe_display_text(usage.worker.worker_id));
    usage_line(out, "Name", safe_display_text(usage.worker.name));
    usage_line(out, "Space ID", safe_display_text(usage.worker.space_id));
    usage_line(out, "Window", "Last " + std::to_string(usage.days) + " days");
    usage_line(out, "Estimated preview credits", usage_credits_text(u.credits));
    usage_line(out, "Executions", std::to_string(u.sandbox_count));
    usage_line(out, "Active CPU duration", std::to_string(u.active_cpu_duration_ms) + " ms");
    usage_line(out, "Wall duration", std::to_string(u.duration_ms) + " ms");
    usage_line(out, "Network transfer",
               usage_megabytes(u.network_ingress_bytes) + " in / " + usage_megabytes(u.network_egress_bytes) + " out");
    return out;
}

std::string usage_table(const std::vector<GetWorkerUsageResponse>& usages) {
    // The counts line up on the right: every cell of a count column, and its
    // header, is filled on the left to the column's widest cell (12 and 10 at least).
    std::vector<std::string> credits;
    std::vector<std::string> executions;
    std::size_t credits_width = 12;
    std::size_t executions_width = 10;
    for (const GetWorkerUsageResponse& usage : usages) {
        // Cells are formatted before the table is made because the widest one sets the width of
        // its header: an amount of 16 characters pushes the 12-character header 4 blanks to the
        // right. Byte sizes serve as widths since these texts are plain ASCII.
        credits.push_back(usage_credits_text(usage.usage.credits));
        executions.push_back(std::to_string(usage.usage.sandbox_count));
        credits_width = std::max(credits_width, credits.back().size());
        executions_width = std::max(executions_width, executions.back().size());
    }
    TextTable table({"ID", "NAME", right_aligned("EST. CREDITS", credits_width),
                     right_aligned("EXECUTIONS", executions_width), "WINDOW"});
    for (std::size_t i = 0; i < usages.size(); ++i) {
        const GetWorkerUsageResponse& usage = usages[i];
        table.add_row({usage.worker.worker_id, usage.worker.name, right_aligned(credits[i], credits_width),
                       right_aligned(executions[i], executions_width), std::to_string(usage.days) + "d"});
    }
    return table.render();
}

std::string usage_plain_lines(const std::vector<GetWorkerUsageResponse>& usages) {
    std::string out;
    for (const GetWorkerUsageResponse& usage : usages) {
        append_tab_line(out, {usage.worker.worker_id, usage.worker.name, usage.worker.space_id,
                              usage_credits_text(usage.usage.credits), std::to_string(usage.usage.sandbox_count),
                              std::to_string(usage.days)});
    }
    return out;
}

Status run_usage(const UsageArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    OutputMode mode = args.output.mode();
    if (!args.all) {
        VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                                 shared::workers::WORKERS_ID_HINTS));
        VLX_TRY_ASSIGN(GetWorkerUsageResponse usage, client.get_worker_usage(worker_id));
        // Each mode returns here, so the code below runs only with --all.
        switch (mode) {
            case OutputMode::Json: return print_json(usage, "Failed to serialize worker usage");
            case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, usage_plain_lines({usage}));
            case OutputMode::Human: return write_stdout(usage_details(usage));
        }
    }

    VLX_TRY_ASSIGN(ListWorkersResponse listed, client.list_workers());
    // Eleven workers bring the notice, exactly ten do not. It goes to stderr, which keeps stdout
    // to the results alone, and its number is written out, so it has to change together with the
    // limit.
    if (listed.workers.size() > USAGE_ALL_LIMIT) {
        write_stderr("Showing usage for the first 10 workers returned by the API.\n");
    }
    VLX_TRY_ASSIGN(std::vector<Worker> workers, listed.workers.decoded(USAGE_ALL_LIMIT));
    std::vector<GetWorkerUsageResponse> usages;
    for (const Worker& worker : workers) {
        // The first failed request ends the command, and as printing comes after the loop, no
        // partial result is shown.
        VLX_TRY_ASSIGN(GetWorkerUsageResponse usage, client.get_worker_usage(worker.worker_id));
        usages.push_back(std::move(usage));
    }
    // JSON is handled before the empty check, so that a script gets a JSON document even with no
    // workers, rather than a notice.
    if (mode == OutputMode::Json) return print_json(usages, "Failed to serialize worker usage");
    if (usages.empty()) {
        print_empty_notice(mode, "No workers found in this workspace.");
        return {};
    }
    if (mode == OutputMode::Plain) return write_stdout_exact(Exact::PlainLines, usage_plain_lines(usages));
    return write_stdout(usage_table(usages));
}

}  // namespace vlx::workers
