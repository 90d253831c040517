// The drawn capability screen of the workers terminal app.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "commands/workers/tui/draw_capabilities.h"
#include "support/record_cases.h"
#include "workers_tui_samples.h"

namespace vlx::workers::tui {
namespace {

using test::capability;
using test::kNow;
using test::run;
using test::Screens;
using test::task;

// The Capability screen on top of the browser, drawn on a terminal of the size.
std::string draw_capability(const Screens& s, int width, int height) {
    // The area starts at 0,0, so snapshot rows and columns are the same as buffer coordinates.
    vlx::tui::Buffer buf(vlx::tui::Rect{0, 0, width, height});
    // std::get throws unless a CapabilityScreen is on top of the screens, so a test must call
    // push_capability before it draws. Passing the fixed kNow as the current time keeps relative
    // texts such as "5s ago" the same on every run.
    draw_capability_screen(buf, s.app, std::get<CapabilityScreen>(s.app.top()), kNow);
    return test::snapshot(buf);
}

// Covers the sections that a sync task adds. The capability, the task and the pushed screen all
// carry the key "mail-sync", which ties them together. The frame shows the task's status,
// database, schedule, checks and stats under the capability's name and type.
TEST(WorkersTuiRender, CapabilityScreenSyncSection) {
    Screens s;
    s.detail().capabilities = vlx::test::raw_list<Capability>({capability("sync", "mail-sync")});
    SyncTaskStatus t = task("mail-sync", vlx::CapabilityType::Sync, "healthy");
    // Becomes the last part of the Database row, "ws-1/ds/col-7".
    t.collection_id = "col-7";
    // 300000 ms divided by 60000 is 5 minutes, drawn as "every 5m".
    t.schedule = json::RawValue(nlohmann::json{{"type", "interval"}, {"intervalMs", 300000}});
    // The Health row shows the check's name and its message "Token valid"; the word "ok" does not
    // appear in the text.
    t.checks =
        vlx::test::raw_list<SyncTaskStatusCheck>({SyncTaskStatusCheck{"auth", "ok", "Token valid", std::nullopt}});
    // Times are in milliseconds: 5000 before kNow reads "5s ago", and the 120'000 after it, set
    // below, reads "in 2m". No completion time is set here, and that row reads "never".
    t.stats.last_succeeded_at = kNow - 5000;
    t.next_run_at = kNow + 120'000;
    s.detail().sync_status = std::vector<SyncTaskStatus>{t};
    s.push_capability("mail-sync");
    // Of the 22 rows, two are borders and 15 hold content, so five stay blank. The rule under the
    // facts is 40 columns long and does not stretch to the 62 columns inside the frame. The key
    // hints in the bottom border are cut at the corner.
    EXPECT_EQ(draw_capability(s, 64, 22), "╭ Workers › mail-sync ─────────────────────────────────────────╮\n"
                                          "│  Name     mail-sync                                          │\n"
                                          "│  Type     sync                                               │\n"
                                          "│  Status   healthy                                            │\n"
                                          "│  ────────────────────────────────────────                    │\n"
                                          "│  Database:        ws-1/ds/col-7                              │\n"
                                          "│  Schedule:        every 5m                                   │\n"
                                          "│  Health                                                      │\n"
                                          "│    auth             Token valid                              │\n"
                                          "│  Stats                                                       │\n"
                                          "│    Last succeeded:  5s ago                                   │\n"
                                          "│    Last completed:  never                                    │\n"
                                          "│    Next run:        in 2m                                    │\n"
                                          "│    Cycle:           0 upserts, 0 deletes                     │\n"
                                          "│    Total:           0 upserts, 0 deletes                     │\n"
                                          "│    Avg run:         —                                        │\n"
                                          "│                                                              │\n"
                                          "│                                                              │\n"
                                          "│                                                              │\n"
                                          "│                                                              │\n"
                                          "│                                                              │\n"
                                          "╰ ↑↓ scroll · t trigger · p pause sync · r refresh · esc back ·╯\n");
}

// Draws one screen twice: first while its capabilities have not arrived, then with a webhook whose
// lines are wider than the frame.
TEST(WorkersTuiRender, CapabilityScreenLoadingWrappedAndScrolled) {
    Screens s;
    s.push_capability("gmail");
    // No capabilities have been set yet, so the body is a single loading line and the bottom
    // border carries no key hints.
    EXPECT_EQ(draw_capability(s, 30, 4), "╭ Workers › gmail ───────────╮\n"
                                         "│Loading…                    │\n"
                                         "│                            │\n"
                                         "╰────────────────────────────╯\n");
    Capability hook = capability("webhook", "inbound-日本語");
    hook.webhook_urls = vlx::test::raw_list<std::string>({"https://hooks.example/w/abc"});
    s.detail().capabilities = vlx::test::raw_list<Capability>({hook});
    // The screen already pushed is pointed at the new capability by changing its key in place. The
    // title and the body both follow that key.
    std::get<CapabilityScreen>(s.app.top()).capability_key = "inbound-日本語";
    // Skips one body row, so the Name row is gone and Type comes first; the borders stay put.
    std::get<CapabilityScreen>(s.app.top()).scroll = 1;
    // Inside are 28 columns. The rule with its two leading blanks needs 42, so it breaks into 26
    // and 14 dashes. The address is 27 columns wide and would not fit behind the indent, so it
    // moves to a row of its own without one. The title's three wide characters count two columns
    // each.
    EXPECT_EQ(draw_capability(s, 30, 8), "╭ Workers › inbound-日本語 ──╮\n"
                                         "│  Type     webhook          │\n"
                                         "│  ──────────────────────────│\n"
                                         "│──────────────              │\n"
                                         "│  URL:                      │\n"
                                         "│https://hooks.example/w/abc │\n"
                                         "│                            │\n"
                                         "╰ ↑↓ scroll · r refresh · esc╯\n");
}

}  // namespace
}  // namespace vlx::workers::tui
