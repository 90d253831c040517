// The capability sections of the workers terminal app.
#include <gtest/gtest.h>

#include "commands/workers/tui/capability_sections.h"
#include "status.h"
#include "support/record_cases.h"
#include "workers_tui_samples.h"

namespace vlx::workers::tui {
namespace {

using test::bold;
using test::capability;
using test::kNow;
using test::line_text;
using test::run;
using test::task;
using test::texts;
using vlx::tui::Color;
using vlx::tui::Style;

// The span holding `text` in a line (a failure when there is none).
Style style_of(const Line& line, std::string_view text) {
    // Compares the whole text of a span, not a part of it, and returns the first match, so pass
    // the text exactly as the section splits it.
    for (const Span& span : line.spans) {
        if (span.text == text) return span.style;
    }
    // This failure does not end the test, so the function goes on to return a default style. An
    // ASSERT macro cannot be used in a function that returns a value.
    ADD_FAILURE() << "no span \"" << text << "\" in \"" << line_text(line) << "\"";
    return {};
}

TEST(WorkersTuiCapabilitySections, SyncSection) {
    // A null task means that no status is known for the capability; the section is then this
    // single line.
    EXPECT_EQ(texts(sync_section_lines(nullptr, {}, "k", "ws", kNow)),
              std::vector<std::string>{"Syncable status not available"});

    SyncTaskStatus sync = task("mail", vlx::CapabilityType::Sync, "healthy");
    // 60000 ms is one minute, shown as "every 1m".
    sync.schedule = json::RawValue(nlohmann::json{{"type", "interval"}, {"intervalMs", 60000}});
    // The second check has a detail text, which gets a line of its own below the message.
    sync.checks = vlx::test::raw_list<SyncTaskStatusCheck>(
        {SyncTaskStatusCheck{"auth", "ok", "Token valid", std::nullopt},
         SyncTaskStatusCheck{"fetch", "error", "Fetching pages", std::string("HTTP 500")}});
    // 90 seconds ago is shown as "1m ago": the age is rounded down to whole minutes.
    sync.stats.last_succeeded_at = kNow - 90'000;
    sync.stats.cycle_upserts_processed = 3;
    sync.stats.total_upserts_processed = 1200;
    sync.stats.total_deletes_processed = 4;
    // The average is (1000 + 2000) / 2 = 1500 ms. The expected line builds its text with
    // format_duration_ms, so this test fixes the average but not the format.
    sync.stats.recent_run_durations_ms = vlx::test::raw_list<double>({1000, 2000});
    sync.stats.consecutive_failure_count = 2;
    sync.stats.last_failure_error_message = "boom";
    // A run belongs to the capability when its name contains the key. "sync:mail-daily" contains
    // "mail" and "other" does not, so one recent run is counted.
    std::vector<vlx::Run> runs{run("sync:mail-daily"), run("other")};
    std::vector<Line> lines = sync_section_lines(&sync, runs, "mail", "ws-1", kNow);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{
                                "Database:        not created",
                                "Schedule:        every 1m",
                                "Health",
                                "  auth             Token valid",
                                "  fetch            Fetching pages",
                                "                   HTTP 500",
                                "Stats",
                                "  Last succeeded:  1m ago",
                                "  Last completed:  never",
                                "  Next run:        now",
                                "  Cycle:           3 upserts, 0 deletes",
                                "  Total:           1200 upserts, 4 deletes",
                                "  Avg run:         " + format_duration_ms(1500),
                                "  Failures:        2 consecutive",
                                "                   boom",
                                "  Recent runs:     1",
                            }));
    // The styles are looked up by line position, so a line added to the section shifts these
    // indexes as well as the texts above.
    EXPECT_EQ(style_of(lines[0], "not created"), Style{}.dim());
    EXPECT_EQ(style_of(lines[2], "Health"), Style{}.bold().dim());
    EXPECT_EQ(style_of(lines[13], "2 consecutive"), Style{}.fg(Color::Red));

    // No failures: neither the count nor the kept message; no runs, no checks, no durations.
    sync.stats.consecutive_failure_count = 0;
    sync.stats.recent_run_durations_ms = {};
    sync.checks.clear();
    sync.collection_id = "col-9";
    // No runs are passed, so the "Recent runs" line goes away and the average becomes the last
    // line, showing a dash for want of durations.
    std::vector<std::string> quiet = texts(sync_section_lines(&sync, {}, "mail", "ws-1", kNow));
    EXPECT_EQ(quiet[0], "Database:        ws-1/ds/col-9");
    EXPECT_EQ(quiet[3], "  —");
    EXPECT_EQ(quiet.back(), "  Avg run:         —");

    // The AI connector's location lines.
    SyncTaskStatus ai = task("bot", vlx::CapabilityType::AiConnector, "healthy");
    // A connector starts with its own line. A sync without a collection says "not created" for its
    // database, while a connector leaves that line out until a collection ID is set.
    std::vector<std::string> ai_lines = texts(sync_section_lines(&ai, {}, "bot", "ws-1", kNow));
    EXPECT_EQ(ai_lines[0], "AI connector:    not created");
    EXPECT_EQ(ai_lines[1], "Schedule:        unknown");  // no Database line without a collection
    ai.ai_connector_id = "aic-1";
    ai.collection_id = "col-2";
    ai_lines = texts(sync_section_lines(&ai, {}, "bot", "ws-1", kNow));
    EXPECT_EQ(ai_lines[0], "AI connector:    aic-1");
    EXPECT_EQ(ai_lines[1], "Database:        ws-1/ds/col-2");
}

TEST(WorkersTuiCapabilitySections, NextRunLine) {
    struct Case {
        std::optional<double> next;
        bool executing, disabled;
        std::string text;
        Style style;
    } cases[] = {
        {kNow + 30'000, true, false, "in 30s", Style{}},  // a known next run wins over "running now"
        {std::nullopt, true, true, "running now", Style{}.bold()},
        {std::nullopt, false, true, "paused", Style{}.dim()},
        {std::nullopt, false, false, "now", Style{}},
    };
    // The cases run in order of precedence: a known time, then a run in progress, then the pause,
    // and "now" when none applies. The second case sets both flags to show that running wins over
    // paused.
    for (const Case& c : cases) {
        SyncTaskStatus t = task("k", vlx::CapabilityType::Sync, "healthy");
        t.next_run_at = c.next;
        t.executing = c.executing;
        t.disabled = c.disabled;
        std::vector<Line> lines = sync_section_lines(&t, {}, "k", "ws", kNow);
        // Without checks, failures or runs the layout is fixed: database, schedule, the health
        // heading and its dash, the stats heading, last succeeded, last completed, then the next
        // run at index 7.
        const Line& next = lines[7];
        // Stops the test if the line is another one, since the style check below would then say
        // nothing about the next run.
        ASSERT_EQ(line_text(next), "  Next run:        " + c.text);
        EXPECT_EQ(next.spans.back().style, c.style) << c.text;
    }
}

TEST(WorkersTuiCapabilitySections, OauthRunsAndWebhookSections) {
    std::vector<std::pair<std::string, OauthState>> states{
        {"gh", OauthConnected{std::nullopt}},
        {"gl", OauthConnected{std::string("2026-05-06T07:08:09Z")}},
        {"sl", OauthNotConnected{}},
        {"jr", OauthFailed{"token revoked"}},
    };
    const std::pair<std::string, std::string> oauth[] = {
        {"gh", "✓ Connected    no expiry"},
        {"gl", "✓ Connected    expires 2026-05-06 07:08:09"},
        {"sl", "✗ Not connected    run `vlx workers oauth start`"},
        {"jr", "✗ token revoked"},
        {"zz", "···"},
    };
    // States are found by key. "zz" has none, so its line shows the waiting dots rather than a
    // failure.
    for (const auto& [key, text] : oauth)
        EXPECT_EQ(texts(oauth_section_lines(states, key)), std::vector<std::string>{text});
    // Both lines start with the same cross, so the color is what tells a failed token read, in
    // red, from an account that is not connected, in gray.
    EXPECT_EQ(oauth_section_lines(states, "jr")[0].spans[0].style, Style{}.fg(Color::Red));
    EXPECT_EQ(oauth_section_lines(states, "sl")[0].spans[0].style, Style{}.fg(Color::DarkGray));

    EXPECT_EQ(texts(runs_section_lines({run("other")}, "send")), std::vector<std::string>{"No recent executions"});
    // "send" is found in three of the four names, "resend" included. The first has no exit code
    // and is still running, the second passed with 0 and the last failed with 1, so the counts in
    // brackets add up to two, not three.
    std::vector<vlx::Run> runs{run("tool:send-mail"), run("send", 0), run("x"), run("resend", 1)};
    std::vector<Line> lines = runs_section_lines(runs, "send");
    // The last run is the first match in the list, "tool:send-mail", so the list must have the
    // newest run first.
    EXPECT_EQ(texts(lines),
              (std::vector<std::string>{"3 runs  (1 passed, 1 failed)", "Last run  running  2026-03-04 05:06:07"}));
    EXPECT_EQ(lines[0].spans[0].style, Style{}.fg(Color::Yellow));
    EXPECT_EQ(style_of(lines[1], "running"), Style{}.fg(Color::Yellow));
    // When all matching runs passed, the summary turns green instead of yellow.
    lines = runs_section_lines({run("send", 0)}, "send");
    EXPECT_EQ(lines[0].spans[0].style, Style{}.fg(Color::Green));
    EXPECT_EQ(style_of(lines[1], "0"), Style{}.fg(Color::Green));
    // An exit code other than 0 is shown as the number itself, in red.
    EXPECT_EQ(style_of(runs_section_lines({run("send", 137)}, "send")[1], "137"), Style{}.fg(Color::Red));

    Capability hook = capability("webhook", "in");
    EXPECT_EQ(texts(webhook_section_lines(hook)), std::vector<std::string>{"URL:             unavailable"});
    // With several URLs the section shows the first one alone.
    hook.webhook_urls = vlx::test::raw_list<std::string>({"https://hooks.example/a", "https://hooks.example/b"});
    EXPECT_EQ(texts(webhook_section_lines(hook)), std::vector<std::string>{"URL:             https://hooks.example/a"});
}

}  // namespace
}  // namespace vlx::workers::tui
