/*
 * Fetches the workspace's tools and prints them in the chosen mode. print_list settles the JSON
 * and empty cases itself and leaves the rest to write_list_text, which produces text piece by
 * piece and passes it to a sink, so the formatting does not depend on where the text goes. Entries
 * stay raw in the list and are decoded one at a time by index.
 */
#include "commands/tools/list.h"

#include <string>
#include <vector>

#include "commands/tools/tools.h"
#include "records/tools.h"
#include "util/text_table.h"

namespace vlx::tools {

Status run_list(const ListArgs& list, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(InternalApiClient client, tools_api_client(ctx));
    VLX_TRY_ASSIGN(ListFunctionsResponse reply, client.list_functions());
    return print_list(reply.functions, list.output.mode());
}

Status write_list_text(const json::RawList<ListFunction>& functions, OutputMode mode,
                       const std::function<Status(std::string_view)>& sink) {
    if (mode != OutputMode::Plain) {
        TextTable table({"FUNCTION", "ACCESS", "DESCRIPTION"}, {.keep_controls = KeptControls::LineFeedAndTab});
        return table.write_rows_to(
            functions.size(),
            [&functions](std::size_t i) -> Result<std::vector<std::string>> {
                // A tool that fails to decode returns its error here in place of a row.
                VLX_TRY_ASSIGN(ListFunction f, functions.at(i));
                return std::vector<std::string>{std::move(f.function_name), std::string(tool_access_word(f.mutating)),
                                                std::move(f.description)};
            },
            sink);
    }
    return write_lines_to(
        functions.size(),
        [&functions](std::string& out, std::size_t i) -> Status {
            VLX_TRY_ASSIGN(ListFunction f, functions.at(i));
            out += f.function_name;
            out += '\t';
            out += tool_access_word(f.mutating);
            out += '\t';
            out += f.description;
            out += '\n';
            return {};
        },
        sink);
}

Status print_list(const json::RawList<ListFunction>& functions, OutputMode mode) {
    if (mode == OutputMode::Json) return print_json(functions, "Failed to serialize tools");
    // Comes after the JSON branch, so an empty list is still printed as JSON; Plain prints nothing
    // and succeeds.
    if (functions.empty()) {
        if (mode == OutputMode::Human) write_stderr("No tools found in this workspace.\n");
        return {};
    }
    // Declared outside the sink, so one lock spans all pieces of the list.
    StdoutLock out;
    return write_list_text(functions, mode, [&](std::string_view piece) {
        if (mode == OutputMode::Plain) return out.write_exact(Exact::PlainLines, piece);
        return out.write_all(piece);
    });
}

}  // namespace vlx::tools
