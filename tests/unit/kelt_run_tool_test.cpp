// The Kelt tool runner over a fake service: the request it sends, the limits of its client and
// the size cap of an answer.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include <nlohmann/json.hpp>

#include "commands/kelt/run_tool.h"
#include "support/fake_service.h"
#include "support/temp_home.h"
#include "unit/scoped_env.h"

namespace vlx::kelt {
namespace {

using test::Reply;

class KeltRunTool : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("VELLIX_HOME", home_.vellix_home().string())
            .set("VELLIX_API_TOKEN", "tok")
            .set("VELLIX_API_VERSION", "2025-09-03")
            .set("VELLIX_API_BASE_URL", svc_.base_url());
    }
    test::FakeService svc_;
    test::TempHome home_;
    test::ScopedEnv env_;
};

TEST_F(KeltRunTool, SendsTheSortedInput) {
    auto client = CommandContext{}.public_api(std::string("2025-09-03"));
    ASSERT_TRUE(client) << client.error().message();

    svc_.on("POST", "/v1/tools/kelt_demo", Reply::json(200, " {\"ok\":true}\n"));
    nlohmann::json input = nlohmann::json::object();
    input["tableId"] = "t";
    input["request"] = {{"limit", 5}};
    auto value = run_tool::call_tool<nlohmann::json>(client->client, "kelt_demo", input, "Failed to parse demo");
    ASSERT_TRUE(value) << value.error().message();
    EXPECT_EQ(*value, (nlohmann::json{{"ok", true}}));
    auto sent = svc_.requests_to("POST", "/v1/tools/kelt_demo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"request":{"limit":5},"tableId":"t"})");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
}

TEST_F(KeltRunTool, RefusesAnAnswerLargerThanTheCap) {
    auto client = CommandContext{}.public_api(std::string("2026-01-01"));
    ASSERT_TRUE(client);
    svc_.on("POST", "/v1/tools/kelt_big", Reply::json(200, "[" + std::string(4096, ' ') + "1]"));
    auto small = run_tool::call_tool_body(client->client, "kelt_big", nlohmann::json::object(), 1024);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().headline(), "Failed to read the public API response body: the answer is larger than 1 KiB");
    EXPECT_EQ(small.error().exit_code(), 5);
    auto fits = run_tool::call_tool_body(client->client, "kelt_big", nlohmann::json::object(), 8192);
    ASSERT_TRUE(fits) << fits.error().message();
    EXPECT_EQ(fits->size(), 4099u);
    EXPECT_EQ(svc_.requests().at(0).header("Vellix-Version"), "2026-01-01");
}

TEST(KeltPollSleep, TheDeadlineCutsTheSleep) {
    using namespace std::chrono;
    // A deadline before the interval ends: slept until the deadline, then no further poll.
    auto started = steady_clock::now();
    EXPECT_FALSE(run_tool::sleep_until_next_poll(seconds(10), started + milliseconds(100)));
    auto took = steady_clock::now() - started;
    EXPECT_GE(took, milliseconds(100));
    EXPECT_LT(took, seconds(5));
    // A deadline already passed: no sleep at all.
    EXPECT_FALSE(run_tool::sleep_until_next_poll(seconds(10), steady_clock::now() - milliseconds(1)));
    // A far deadline: the whole interval, then the next poll.
    started = steady_clock::now();
    EXPECT_TRUE(run_tool::sleep_until_next_poll(milliseconds(50), steady_clock::time_point::max()));
    EXPECT_GE(steady_clock::now() - started, milliseconds(50));
    // The deadline of an enormous wait is the clock's end, never an overflow into the past.
    EXPECT_EQ(run_tool::deadline_after(std::numeric_limits<std::uint64_t>::max()), steady_clock::time_point::max());
}

}  // namespace
}  // namespace vlx::kelt
