/*
 * Shows one saved state, either whole as JSON or as a short list of facts. The file is loaded
 * once, and a single set of rows then feeds both text layouts: labelled lines on a terminal,
 * tab-separated ones otherwise.
 */
#include "commands/vellix_as_code/state/show.h"

#include "commands/vellix_as_code/apply.h"
#include "commands/vellix_as_code/state/state.h"
#include "commands/vellix_as_code/state_store.h"
#include "output.h"
#include "status.h"
#include "util/display_text.h"
#include "util/text_table.h"
#include "util/utf8.h"

namespace vlx::vellix_as_code::state {

Status run_show(const ShowArgs& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    VLX_TRY_ASSIGN(ResolvedStateFile file, resolve_state_file(environment, ctx.project_config, args.name));
    VLX_TRY_ASSIGN(std::optional<RawState> loaded, load_state(file.path));
    if (!loaded) return no_such_state(args.name, file.workspace_id);
    const RawState& state = *loaded;
    // This prints the state as load_state returns it, after migration, so it can differ from the
    // text in the file.
    if (args.output.json) return print_json(state, "Failed to serialize the state file");

    // Output to a pipe or a file counts as plain even without --plain, so scripts get raw
    // milliseconds instead of a relative time.
    bool human = !args.output.plain && is_terminal(StdStream::Out);
    // Without meta the ID is taken from the path, whose last directory is the workspace: for
    // <env>/ws1/dev.json that is ws1.
    std::string workspace =
        state.meta ? state.meta->workspace_id : utf8_lossy(file.path.parent_path().filename().string());
    std::string applied = "-";
    if (state.meta) {
        applied = human ? format_time_ago(static_cast<double>(state.meta->last_applied_at_ms))
                        : std::to_string(state.meta->last_applied_at_ms);
    }
    // The "-" covers both a state without meta and meta without a script.
    std::string script = state.meta && state.meta->last_script ? *state.meta->last_script : "-";
    std::vector<std::pair<std::string, std::string>> rows = {
        {"Name", args.name},
        {"Workspace", workspace_display(environment, workspace)},
        {"Environment", std::string(environment.as_str())},
        {"State file", display_path(file.path)},
        {"Last applied", applied},
        {"Last script", script},
        {"Resources", std::to_string(state.resource_id_to_resource_pointers.size()) + " resource pointers"},
    };
    std::string out;
    for (const auto& [label, value] : rows) {
        if (human) {
            append_label_line(out, label + ":", 15, value);
        } else {
            out += label + "\t" + value + "\n";
        }
    }
    if (!human) return write_stdout_exact(Exact::PlainLines, out);
    return write_stdout(out);
}

}  // namespace vlx::vellix_as_code::state
