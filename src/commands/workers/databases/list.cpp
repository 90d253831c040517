#include "commands/workers/databases/list.h"

#include "commands/workers/databases/databases.h"
#include "commands/workers/printing.h"
#include "output.h"
#include "rpc/client.h"
#include "util/text_table.h"

namespace vlx::workers::databases {

namespace {

std::string_view type_name(DatabaseDeclarationType type) {
    return type == DatabaseDeclarationType::Attached ? "attached" : "managed";
}

}  // namespace

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(DatabasesTarget target, resolve_target(args.worker_id, ctx));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(target.credentials));
    VLX_TRY_ASSIGN(ListDatabasesResponse response, client.list_databases(target.worker_id));
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) return print_json(response.databases, "Failed to serialize databases");
    if (response.databases.empty()) {
        print_empty_notice(mode, "No databases declared for this worker.");
        return {};
    }
    if (mode == OutputMode::Plain) return write_stdout_exact(ExactBytes::plain_lines(plain_lines(response.databases)));
    return write_stdout(table(response.databases, target.credentials.base_url));
}

std::string table(const std::vector<DatabaseDeclaration>& databases, std::string_view base_url) {
    TextTable table({"KEY", "TYPE", "DATABASE"});
    for (const DatabaseDeclaration& database : databases) {
        table.add_row({database.key, std::string(type_name(database.type)),
                       database.collection_id ? data_source_url(base_url, *database.collection_id)
                                              : std::string("(not attached)")});
    }
    return table.render();
}

std::string plain_lines(const std::vector<DatabaseDeclaration>& databases) {
    std::string out;
    for (const DatabaseDeclaration& database : databases) {
        append_plain_line(out, {database.key, type_name(database.type), database.collection_id.value_or("")});
    }
    return out;
}

}  // namespace vlx::workers::databases
