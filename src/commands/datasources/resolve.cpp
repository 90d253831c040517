/*
 * Checks the database ID, fetches the data sources of that database and prints them as JSON, plain
 * lines or a table. run_resolve returns at the first failure, so a bad ID or a failed fetch prints
 * no list. The printer takes sources out of the sent list one at a time, so a source that cannot
 * be decoded is found only while printing and ends the command with its error.
 */
#include "commands/datasources/resolve.h"

#include "commands/context.h"
#include "commands/shared/ids/ids.h"
#include "commands/shared/printing/list_output.h"
#include "json/writer.h"
#include "util/text_table.h"

namespace vlx::datasources {

Status print_database_data_sources(std::string_view database_id, const json::SentList<DatabaseDataSource>& sources,
                                   OutputMode mode) {
    switch (mode) {
        case OutputMode::Json: {
            // Keys in byte order, as the tree of it was written.
            StdoutLock out;
            return write_json_with(
                out,
                [&](JsonOut& w) -> Status {
                    w.begin_object();
                    w.key("data_sources");
                    w.begin_array();
                    // The loop also ends once the writer reports that it has stopped, so later
                    // sources are not decoded for nothing.
                    for (std::size_t i = 0; i < sources.size() && !w.stopped(); ++i) {
                        VLX_TRY_ASSIGN(DatabaseDataSource source, sources.at(i));
                        VLX_TRY(w.record(source));
                    }
                    w.end_array();
                    w.key("database_id");
                    w.string(database_id);
                    w.end_object();
                    return {};
                },
                "Failed to serialize resolve output");
        }
        case OutputMode::Plain: {
            // The lines are gathered first and written in one go, so a source that fails to decode
            // leaves stdout empty.
            std::string out;
            for (std::size_t i = 0; i < sources.size(); ++i) {
                VLX_TRY_ASSIGN(DatabaseDataSource source, sources.at(i));
                append_plain_line(out, {source.id, source.name});
            }
            return write_stdout_exact(Exact::PlainLines, out);
        }
        case OutputMode::Human: break;
    }
    // Human mode goes on from here. An empty list is a success: the note goes to stderr and stdout
    // stays empty.
    if (sources.empty()) {
        write_stderr("Database " + HumanText::one_line(database_id) + " has no data sources.\n");
        return {};
    }
    VLX_TRY(shared::printing::write_table_rows(
        TextTable({"DATA SOURCE ID", "NAME"}), sources.size(),
        [&sources](std::size_t i) -> Result<std::vector<std::string>> {
            // Rows are asked for by index, and each call decodes its own copy, so moving the
            // strings out leaves the list intact for another pass.
            VLX_TRY_ASSIGN(DatabaseDataSource source, sources.at(i));
            return std::vector<std::string>{std::move(source.id), std::move(source.name)};
        }));
    // With several sources there is no single ID to suggest, so the hint is left out.
    if (sources.size() == 1) {
        VLX_TRY_ASSIGN(DatabaseDataSource only, sources.at(0));
        write_stderr("\nQuery this data source with: vlx datasources query " + HumanText::one_line(only.id) + "\n");
    }
    return {};
}

Status run_resolve(const ResolveArgs& args, const CommandContext& ctx) {
    VLX_TRY(shared::ids::check_path_id("database ID", args.id,
                                       "Pass the database's ID, for example the last part of its link."));
    auto sources = shared::data_sources::fetch_database_data_sources(args.vellix_version, args.id, ctx);
    if (!sources) return shared::data_sources::add_database_not_found_hint(std::move(sources).error(), args.id);
    return print_database_data_sources(args.id, sources.value(), args.output.mode());
}

}  // namespace vlx::datasources
