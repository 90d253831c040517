#include "commands/tools/list.h"

#include "commands/tools/tools.h"
#include "records/tools.h"
#include "util/text_table.h"

namespace vlx::tools {

Status run_list(const ListArgs& list, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(InternalApiClient client, tools_api_client(ctx));
    VLX_TRY_ASSIGN(ListFunctionsResponse reply, client.list_functions());
    return print_list(reply.functions, list.output.mode());
}

std::string list_table(const std::vector<ListFunction>& functions) {
    TextTable table({"FUNCTION", "ACCESS", "DESCRIPTION"}, {.keep_controls = "\n\t"});
    for (const ListFunction& f : functions) {
        table.add_row({tool_display_text(f.function_name), std::string(tool_access_word(f.mutating)),
                       tool_display_text(f.description)});
    }
    return table.render();
}

std::string list_plain_lines(const std::vector<ListFunction>& functions) {
    std::string out;
    for (const ListFunction& f : functions) {
        out += f.function_name;
        out += '\t';
        out += tool_access_word(f.mutating);
        out += '\t';
        out += f.description;
        out += '\n';
    }
    return out;
}

Status print_list(const std::vector<ListFunction>& functions, OutputMode mode) {
    if (mode == OutputMode::Json) return print_json(functions, "Failed to serialize tools");
    if (functions.empty()) {
        if (mode == OutputMode::Human) write_stderr("No tools found in this workspace.\n");
        return {};
    }
    if (mode == OutputMode::Plain) return write_stdout_exact(list_plain_lines(functions));  // exact: --plain
    return write_stdout(list_table(functions));
}

}  // namespace vlx::tools
