/*
 * Fetches the Kelt subsets of a data source's views and prints them as JSON, plain rows or a
 * table. run_list gets the whole answer before it prints, and the plain and human modes share one
 * function that turns a view into cells. Human output puts the time of the last full sync above
 * the table and strips trailing blanks from the table's lines.
 */
#include "commands/datasources/subsets/list.h"

#include <ctime>

#include "commands/datasources/kelt.h"
#include "commands/shared/kelt/table_rows.h"
#include "util/ascii.h"

namespace vlx::datasources::subsets {

std::string sync_time(std::optional<std::int64_t> millis) {
    if (!millis) return "never";
    // Division rounds toward zero, so times before 1970 need a step back: -1500 ms gives -1 with
    // remainder -500, then -2, which prints as 1969-12-31T23:59:58Z.
    std::int64_t seconds = *millis / 1000;
    if (*millis % 1000 < 0) --seconds;  // toward the earlier second
    // 0001-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
    if (seconds < -62135596800 || seconds > 253402300799) return "never";
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) return "never";
    char buffer[32];
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0) return "never";
    // The full form has 20 characters. Year 33 without padding gives 18, so two zeros go in front
    // and the year reads 0033.
    std::string text = buffer;
    // strftime writes years below 1000 without padding on some systems.
    if (text.size() < 20) text.insert(0, 20 - text.size(), '0');
    return text;
}

Status print(StdoutLock& out, const records::kelt::DataSourceSubsets& subsets, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, subsets, "Failed to serialize the subsets");
    // A missing row count or spill flag becomes an empty cell, which keeps "not known" apart from
    // 0 and "no".
    auto row = [&views = subsets.views](std::size_t i) -> Result<shared::kelt::Row> {
        VLX_TRY_ASSIGN(records::kelt::ViewSubset view, views.at(i));
        return shared::kelt::Row{view.view_id,
                                 view.name,
                                 view.state,
                                 std::to_string(view.limit),
                                 view.included_rows ? std::to_string(*view.included_rows) : "",
                                 view.has_more_rows ? (*view.has_more_rows ? "yes" : "no") : "",
                                 shared::kelt::join(view.problems, "; ")};
    };
    // Plain rows go out without headings and without the sync time, so a script reads nothing but
    // data.
    if (mode == OutputMode::Plain) return shared::kelt::print_table_rows(out, {}, subsets.views.size(), row, mode);
    VLX_TRY(out.write_all("Last full sync started  " + sync_time(subsets.last_full_sync_started_at) + "\n\n"));
    // Lines end without trailing blanks; the pieces are whole lines.
    return shared::kelt::write_table_rows({"VIEW ID", "NAME", "STATE", "LIMIT", "ROWS", "SPILLING", "PROBLEMS"},
                                          subsets.views.size(), row, OutputMode::Human, [&out](std::string_view table) {
                                              std::string text;
                                              std::size_t start = 0;
                                              // Each line is trimmed and gets its line feed back,
                                              // one at the end included if it was missing: "A  \nB
                                              // " becomes "A\nB\n". A piece that stopped in the
                                              // middle of a line would be split in two here.
                                              while (start < table.size()) {
                                                  std::size_t end = table.find('\n', start);
                                                  if (end == std::string::npos) end = table.size();
                                                  text.append(trim_ascii_end(table.substr(start, end - start), " "));
                                                  text += '\n';
                                                  start = end + 1;
                                              }
                                              return out.write_all(text);
                                          });
}

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(records::kelt::DataSourceSubsets subsets,
                   shared::kelt::get_data_source_subsets({args.vellix_version, ctx}, {args.data_source_id}));
    // Stdout is locked after the fetch, so the lock is not held while waiting for the answer.
    StdoutLock out;
    return print(out, subsets, args.output.mode());
}

}  // namespace vlx::datasources::subsets
