#include "commands/datasources/subsets/list.h"

#include <ctime>

#include "commands/datasources/kelt.h"
#include "commands/shared/kelt/table_rows.h"
#include "util/ascii.h"

namespace vlx::datasources::subsets {

std::string sync_time(std::optional<std::int64_t> millis) {
    if (!millis) return "never";
    std::int64_t seconds = *millis / 1000;
    if (*millis % 1000 < 0) --seconds;  // toward the earlier second
    // 0001-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
    if (seconds < -62135596800 || seconds > 253402300799) return "never";
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) return "never";
    char buffer[32];
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0) return "never";
    std::string text = buffer;
    // strftime writes years below 1000 without padding on some systems.
    if (text.size() < 20) text.insert(0, 20 - text.size(), '0');
    return text;
}

namespace {

Result<shared::kelt::Row> view_row(const kelt::DataSourceSubsets& subsets, std::size_t i) {
    VLX_TRY_ASSIGN(kelt::ViewSubset view, subsets.views.at(i));
    return shared::kelt::Row{view.view_id,
                             view.name,
                             view.state,
                             std::to_string(view.limit),
                             view.included_rows ? std::to_string(*view.included_rows) : "",
                             view.has_more_rows ? (*view.has_more_rows ? "yes" : "no") : "",
                             shared::kelt::join(view.problems, "; ")};
}

}  // namespace

Status print(StdoutLock& out, const kelt::DataSourceSubsets& subsets, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, subsets, "Failed to serialize the subsets");
    const auto row = [&subsets](std::size_t i) { return view_row(subsets, i); };
    if (mode == OutputMode::Plain) {
        return shared::kelt::print_table_rows(out, {}, subsets.views.size(), row, OutputMode::Plain);
    }
    VLX_TRY(out.write_all("Last full sync started  " + sync_time(subsets.last_full_sync_started_at) + "\n\n"));
    // The table a line at a time, each line without its trailing blanks.
    std::string line;
    auto trimmed = [&](std::string_view piece) -> Status {
        std::string lines;
        for (char c : piece) {
            if (c != '\n') {
                line += c;
                continue;
            }
            lines.append(trim_ascii_end(line, " "));
            lines += '\n';
            line.clear();
        }
        return out.write_all(lines);
    };
    return shared::kelt::write_table_rows({"VIEW ID", "NAME", "STATE", "LIMIT", "ROWS", "SPILLING", "PROBLEMS"},
                                          subsets.views.size(), row, trimmed);
}

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(kelt::DataSourceSubsets subsets,
                   shared::kelt::get_data_source_subsets({args.vellix_version, ctx}, {args.data_source_id}));
    StdoutLock out;
    return print(out, subsets, args.output.mode());
}

}  // namespace vlx::datasources::subsets
