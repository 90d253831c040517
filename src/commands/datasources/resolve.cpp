#include "commands/datasources/resolve.h"

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/shared/ids/ids.h"
#include "util/text_table.h"

namespace vlx::datasources {

Status print_database_data_sources(std::string_view database_id, std::span<const DatabaseDataSource> sources,
                                   OutputMode mode) {
    switch (mode) {
        case OutputMode::Json: {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& source : sources) list.push_back({{"id", source.id}, {"name", source.name}});
            nlohmann::json value = {{"data_sources", std::move(list)}, {"database_id", database_id}};
            return print_json_value(value, "Failed to serialize resolve output");
        }
        case OutputMode::Plain: {
            std::string out;
            for (const auto& source : sources) append_plain_line(out, {source.id, source.name});
            return write_stdout_exact(ExactBytes::plain_lines(out));
        }
        case OutputMode::Human: break;
    }
    if (sources.empty()) {
        write_stderr("Database " + HumanText::one_line(database_id) + " has no data sources.\n");
        return {};
    }
    TextTable table({"DATA SOURCE ID", "NAME"});
    for (const auto& source : sources) table.add_row({source.id, source.name});
    VLX_TRY(write_stdout(table.render()));
    if (sources.size() == 1) {
        write_stderr("\nQuery this data source with: vlx datasources query " + HumanText::one_line(sources.front().id) +
                     "\n");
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
