// The webhooks of a worker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/webhooks/list.h"
#include "rpc/client.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using namespace workers;
using namespace workers::webhooks;

// The state is filled only when IDs are passed. A call without them leaves it untouched, which is
// how a webhook with no known IDs is set up here.
Capability capability(std::string tag, std::string key, std::vector<std::string> urls = {},
                      std::optional<std::vector<std::string>> unique_ids = std::nullopt) {
    Capability c;
    c.tag = std::move(tag);
    c.key = std::move(key);
    c.webhook_urls = test::raw_list(urls);
    if (unique_ids) {
        c.state = CapabilityState{};
        c.state->unique_webhook_ids = test::raw_list(*unique_ids);
    }
    return c;
}

TEST(WorkersWebhooks, FilledUrlsPickTheFirstAndSkipOtherKinds) {
    // Four situations: another kind that has a URL, a webhook with neither URLs nor IDs, one with
    // IDs only, and one whose URLs are already given.
    std::vector<Capability> caps = {capability("sync", "s1", {"https://x/s"}), capability("webhook", "empty"),
                                    capability("webhook", "hook", {}, std::vector<std::string>{"u1", "u2"}),
                                    capability("webhook", "given", {"https://given/1", "https://given/2"})};
    // The slashes at the end of the base URL are dropped before the path is joined. Each ID then
    // gives one URL built from workspace, worker, ID and capability key, so "hook" gets two, for
    // u1 and u2.
    fill_webhook_urls(caps, std::string("https://hooks.example//"), "ws-1", "w-1");
    auto entries = webhook_capability_urls(caps);
    // "sync" is left out for its kind and "empty" for having no URL. The assertion stops the test
    // here because the next lines index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "hook");
    EXPECT_EQ(entries[0].url, "https://hooks.example/webhooks/worker/ws-1/w-1/u1/hook");
    // URLs that are already there survive the filling, and the first of the two is picked.
    EXPECT_EQ(entries[1].url, "https://given/1");

    // The debug text also covers the webhook without URLs, which the picked list omits, but still
    // not the "sync" capability. The line of IDs appears only for "hook", the one that has a
    // state.
    EXPECT_EQ(webhook_debug_lines(caps).bytes(),
              "[debug] capability empty webhookUrls (0 entries):\n"
              "[debug] capability hook webhookUrls (2 entries):\n"
              "[debug]   [0] https://hooks.example/webhooks/worker/ws-1/w-1/u1/hook <- picked by webhook_url()\n"
              "[debug]   [1] https://hooks.example/webhooks/worker/ws-1/w-1/u2/hook\n"
              "[debug]   uniqueWebhookIds: [\"u1\", \"u2\"]\n"
              "[debug] capability given webhookUrls (2 entries):\n"
              "[debug]   [0] https://given/1 <- picked by webhook_url()\n"
              "[debug]   [1] https://given/2\n");

    // Without a base URL nothing is filled.
    std::vector<Capability> unfilled = {capability("webhook", "hook", {}, std::vector<std::string>{"u1"})};
    fill_webhook_urls(unfilled, std::nullopt, "ws-1", "w-1");
    EXPECT_TRUE(webhook_capability_urls(unfilled).empty());
}

// The JSON text of a list, as the sink gets it.
std::string list_json(const std::vector<WebhookUrlEntry>& entries, const std::optional<std::string>& worker_name) {
    std::string out;
    // The sink appends piece by piece, so the comparison does not depend on how the writer splits
    // its output.
    Status written = write_webhook_list_json(entries, "w-1", worker_name, "ws-1", [&out](std::string_view piece) {
        out += piece;
        return Status{};
    });
    EXPECT_TRUE(written);
    return out;
}

TEST(WorkersWebhooks, ListJsonHasTheNameOnlyWhenKnownAndIsTheTreesText) {
    std::vector<Capability> caps = {capability("webhook", "hook", {"https://h/1"}),
                                    capability("webhook", "b\"q", {"https://h/2"})};
    auto entries = webhook_capability_urls(caps);
    // The tree keeps object keys sorted, so the writer must put out its keys in alphabetical order
    // to match. The quote in the second key checks that strings are escaped.
    const nlohmann::json named = nlohmann::json::parse(
        R"([{"key":"hook","url":"https://h/1","worker_id":"w-1","worker_name":"Mail","workspace_id":"ws-1"},
            {"key":"b\"q","url":"https://h/2","worker_id":"w-1","worker_name":"Mail","workspace_id":"ws-1"}])");
    EXPECT_EQ(list_json(entries, std::string("Mail")), json::write_value(named, json::Layout::Pretty));
    nlohmann::json unnamed = named;
    // With no known name the key has to be missing, not null.
    for (nlohmann::json& entry : unnamed) entry.erase("worker_name");
    EXPECT_EQ(list_json(entries, std::nullopt), json::write_value(unnamed, json::Layout::Pretty));
    EXPECT_EQ(list_json({}, std::nullopt), "[]");
}

}  // namespace
}  // namespace vlx
