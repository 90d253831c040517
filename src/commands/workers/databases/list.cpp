/*
 * Fetches the databases declared for a worker and prints them as JSON, tab-separated lines or a
 * table. Entries are decoded one by one as rows are made, so a malformed entry surfaces as an
 * error from table or plain_lines. Both build their whole text before run_list writes it, so such
 * an error leaves no partial rows on standard output.
 */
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
    // JSON comes before the empty check, so scripts get a serialized list even when nothing is
    // declared.
    if (mode == OutputMode::Json) return print_json(response.databases, "Failed to serialize databases");
    if (response.databases.empty()) {
        print_empty_notice(mode, "No databases declared for this worker.");
        return {};
    }
    if (mode == OutputMode::Plain) {
        VLX_TRY_ASSIGN(std::string lines, plain_lines(response.databases));
        return write_stdout_exact(Exact::PlainLines, lines);
    }
    VLX_TRY_ASSIGN(std::string text, table(response.databases, target.credentials.base_url));
    return write_stdout(text);
}

Result<std::string> table(const json::RawList<DatabaseDeclaration>& databases, std::string_view base_url) {
    TextTable table({"KEY", "TYPE", "DATABASE"});
    std::string text;
    VLX_TRY(table.write_rows_to(
        databases.size(),
        [&](std::size_t i) -> Result<std::vector<std::string>> {
            // Decoding afresh on each call lets the same row be made twice, once to measure and
            // once to write, although its key is moved out of the local value.
            VLX_TRY_ASSIGN(DatabaseDeclaration database, databases.at(i));
            return std::vector<std::string>{std::move(database.key), std::string(type_name(database.type)),
                                            database.collection_id ? data_source_url(base_url, *database.collection_id)
                                                                   : std::string("(not attached)")};
        },
        [&text](std::string_view piece) -> Status {
            text += piece;
            return {};
        }));
    return text;
}

Result<std::string> plain_lines(const json::RawList<DatabaseDeclaration>& databases) {
    std::string out;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        VLX_TRY_ASSIGN(DatabaseDeclaration database, databases.at(i));
        // An unbound database keeps its third column as an empty string: key docs of type managed
        // gives docs, tab, managed, tab and nothing after it.
        append_plain_line(out, {database.key, type_name(database.type), database.collection_id.value_or("")});
    }
    return out;
}

}  // namespace vlx::workers::databases
