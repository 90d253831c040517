// The body of `vlx workers tui`: the checks before anything is changed, the credentials (with a
// browser login when none are saved), the terminal set-up on standard error, and the event loop.
//
// Each pass of the loop drops an old status line, draws the screen, starts the queued actions
// (an action whose request identity is still running is dropped), then waits in one
// curl_multi_poll for the first of: a finished request, a key press, the 100 ms tick, and
// handles that one thing. The loop ends when the state's `quit` is set or a frame cannot be
// drawn; running requests are then dropped unfinished.
#pragma once

#include "commands/context.h"
#include "commands/workers/args.h"
#include "commands/workers/tui/app.h"
#include "rpc/client.h"
#include "tui/screen.h"

namespace vlx::workers::tui {

// The loop over an open screen; ends with success on quit or with the "draw frame" error.
Status run_event_loop(vlx::tui::FullScreen& screen, TuiApp& app, InternalApiClient& client);

Status run(const TuiArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::tui
