// `vlx apps workflows runs logs`: one attempt's log text, or with --follow the
// latest attempt's text as it grows, across attempts, until the run ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "commands/apps/workflows/common.h"
#include "commands/apps/workflows/runs/args.h"
#include "error.h"
#include "records/workflow_runs.h"

namespace vlx::apps::workflows::runs {

// What following has printed so far. The service answers each poll with the
// attempt's whole text; only the bytes past `printed` are new.
struct LogFollowState {
    std::optional<std::string> attempt;  // the attempt whose text was printed last
    std::size_t printed = 0;             // bytes of that attempt's text already printed
    bool needs_newline = false;          // the last byte printed was not a line feed
    bool header = false;                 // print "== Attempt N (ID) ==" when an attempt starts
};

// The text one poll adds (often empty), updating the state: a new attempt
// gets its header (after a line feed when the previous text ended mid-line)
// and its whole text; the same attempt its bytes past the printed offset. A
// text that shrank, or whose offset falls inside a character, was replaced:
// it is printed again whole.
std::string render_new_logs(LogFollowState& state, const GetWorkflowRunLogsResponse& answer);

Status run_logs(const LogsArgs& args, const CommandContext& ctx);

}  // namespace vlx::apps::workflows::runs
