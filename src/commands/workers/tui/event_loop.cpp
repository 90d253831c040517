/*
 * Settles the sign-in before touching the terminal, then opens the screen and loops until the
 * application asks to quit. Keys, ticks and finished requests change the application's state;
 * actions they leave in its pending queue are started on the next pass, after the frame is drawn.
 * The set of loads in flight ties starting and finishing together: an entry goes in when a load
 * starts and comes out when its outcome arrives.
 */
#include "commands/workers/tui/event_loop.h"

#include <unistd.h>

#include <optional>
#include <set>
#include <span>

#include "commands/shared/sign_in/sign_in.h"
#include "commands/workers/tui/draw.h"
#include "commands/workers/tui/requests.h"
#include "output.h"
#include "status.h"

namespace vlx::workers::tui {

namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 100ms;

}  // namespace

Status run_event_loop(vlx::tui::FullScreen& screen, TuiApp& app, InternalApiClient& client) {
    RequestSet running(client, app.now);
    std::set<LoadRequest> in_flight;
    Clock::time_point next_tick = app.now();  // the first tick is due at once

    while (true) {
        app.expire_status();
        if (Status drawn = screen.draw([&](vlx::tui::Frame& frame) { draw_screen(frame, app); }, app.no_color);
            !drawn) {
            // An error without a cause of its own is wrapped by turning its message into the
            // cause, so the reason is not lost.
            const CliError& error = drawn.error();
            return CliError::io("draw frame", error.cause() ? error.cause() : make_cause(error.message()));
        }

        std::vector<TuiAction> actions = std::move(app.pending);
        app.pending.clear();
        for (const TuiAction& action : actions) {
            // An action without a load identity is not checked for duplicates and is started each
            // time it is queued.
            std::optional<LoadRequest> request = action.load_request();
            if (request) {
                if (in_flight.count(*request) != 0) continue;
                in_flight.insert(*request);
            }
            running.start(action);
        }

        // Wait for the first of a finished request, a key and the tick, in that order.
        std::optional<LoadOutcome> outcome;
        std::optional<vlx::tui::Key> key;
        bool ticked = false;
        while (true) {
            if ((outcome = running.take_finished())) break;
            if ((key = screen.next_key())) break;
            Clock::time_point now = app.now();
            if (now >= next_tick) {
                // The next tick is counted from the last due time, not from now. After a 350 ms
                // stall the ticks due at 0, 100, 200 and 300 are handled one per pass, and the
                // rhythm is kept.
                next_tick += kTick;
                ticked = true;
                break;
            }
            Clock::time_point until = next_tick;
            // Pending input may need another look before the tick is due, so the earlier of the
            // two times ends the wait.
            if (auto deadline = screen.input_deadline()) until = std::min(until, *deadline);
            // The cast cuts off fractions: 40.6 ms becomes 40. The extra millisecond keeps the
            // wait from ending just short of the due time and going round again for nothing.
            auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(until - now) + 1ms;
            http::WaitFd fds[1] = {http::WaitFd{screen.input_fd(), false}};
            // A closed input is not watched, since a descriptor at its end counts as readable at
            // once and would turn the wait into a busy loop.
            std::span<http::WaitFd> watched(fds, screen.input_open() ? 1 : 0);
            client.http().wait(watched, timeout);
            if (!watched.empty() && fds[0].readable) (void)screen.read_input();  // a broken input is left out
        }

        if (outcome) {
            // The identity is released first, so the same load can be started again on the next
            // pass. The activity log has to read the outcome before its result is moved away.
            if (outcome->request) in_flight.erase(*outcome->request);
            app.activity_log.record(*outcome, app.now());
            app.apply_load_result(std::move(outcome->result));
        } else if (key) {
            app.handle_key(*key);
        } else if (ticked) {
            app.ticks += 1;
            app.on_tick();
        }
        if (app.quit) return {};
    }
}

Status run(const TuiArgs&, const CommandContext& ctx) {
    if (!is_interactive()) {
        return CliError::other("The TUI requires an interactive terminal.",
                               "Run `vlx workers tui` in a terminal, or use CLI subcommands (e.g. `vlx workers list`) "
                               "for scripted access.");
    }

    Result<ApiCredentials> credentials = resolve_api_credentials(ctx.environment, ctx.project_config, std::nullopt);
    // Only an authentication error leads to the browser login. Credentials are then resolved a
    // second time, and whatever error is left ends the command.
    if (!credentials && credentials.error().kind() == CliError::Kind::Auth) {
        print_warning(credentials.error().message() + " Starting login flow…");
        VLX_TRY(shared::sign_in::login_with_browser(ctx));
        credentials = resolve_api_credentials(ctx.environment, ctx.project_config, std::nullopt);
    }
    if (!credentials) return std::move(credentials).error();

    std::string workspace_id = credentials->workspace_id;
    // Without the trace: it would draw over the screen and could show the token.
    CommandContext quiet = ctx;
    quiet.verbose = false;
    quiet.unsafe_verbose = false;
    VLX_TRY_ASSIGN(InternalApiClient client, quiet.rpc(*credentials));

    // The fatal-error hook is in place before the terminal is touched and goes before it is put back.
    std::optional<vlx::tui::RestoreOnTerminate> hook;
    hook.emplace();
    Result<vlx::tui::FullScreen> opened = vlx::tui::FullScreen::open(STDIN_FILENO, std_stream_fd(StdStream::Err));
    if (!opened) return std::move(opened).error();
    vlx::tui::FullScreen screen = std::move(opened).value();
    // The inner scope destroys the application before the screen is restored, because its
    // clipboard callback holds a reference to that screen.
    Status result;
    {
        TuiApp app(workspace_id);
        app.clipboard = [&screen](std::string_view text) { return screen.copy_to_clipboard(text); };
        result = run_event_loop(screen, app, client);
    }
    hook.reset();
    // A failed restore is reported in place of the loop's own result.
    if (Status restored = screen.restore(); !restored) return restored;
    return result;
}

}  // namespace vlx::workers::tui
