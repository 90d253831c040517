/*
 * Turns a request kind into its time and size limits, and words such limits for messages.
 * request_limits fills in the values of the kind first and lets test_limits replace them
 * afterwards, so the test hook has the last say; stream_line_limit and download_limit consult the
 * same hook. The describe functions only format what they are given.
 */
#include "http/request_policy.h"

#include <string>

#include "build_config.h"
#include "util/env.h"

namespace vlx::http {

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr std::uint64_t kTestAnswerCap = 1024 * 1024;
constexpr std::uint64_t kTestLineAndDownloadLimit = 4ULL * 1024 * 1024;

// The test hook: "1" shortens every limit, "sizes" only the size limits (for tests of a size
// limit that must not race a one-second time limit on a busy machine).
enum class TestLimits { None, All, Sizes };

TestLimits test_limits() {
#if VLX_TEST_HOOKS
    // The variable is read once, on the first call, and the choice then holds for the whole
    // process; an unset or unknown value means None.
    static const TestLimits chosen = [] {
        std::string value = env_raw("VLX_TEST_REQUEST_LIMITS").value_or("");
        if (value == "1") return TestLimits::All;
        if (value == "sizes") return TestLimits::Sizes;
        return TestLimits::None;
    }();
    return chosen;
#else
    return TestLimits::None;
#endif
}

bool short_test_sizes() { return test_limits() != TestLimits::None; }

}  // namespace

RequestLimits request_limits(RequestKind kind) {
    RequestLimits limits;
    limits.connect = seconds(30);
    limits.answer_cap = ANSWER_CAP;
    switch (kind) {
        case RequestKind::Whole:
            limits.whole_exchange = minutes(5);
            limits.low_speed = LowSpeedLimit{1, seconds(60)};
            break;
        case RequestKind::LongWait:
            limits.whole_exchange = minutes(30);
            limits.low_speed = LowSpeedLimit{1, seconds(60), true};
            break;
        case RequestKind::Stream: limits.low_speed = LowSpeedLimit{1, seconds(60)}; break;
    }
    if (test_limits() == TestLimits::All) {
        limits.connect = seconds(1);
        // Only a limit the kind already has is shortened: Stream has no whole-exchange limit and
        // must not gain one here, or a long stream would be cut off after a second.
        if (limits.whole_exchange) limits.whole_exchange = seconds(kind == RequestKind::LongWait ? 3 : 1);
        if (limits.low_speed) limits.low_speed->period = seconds(1);
    }
    if (short_test_sizes()) limits.answer_cap = kTestAnswerCap;
    return limits;
}

std::uint64_t stream_line_limit() { return short_test_sizes() ? kTestLineAndDownloadLimit : STREAM_LINE_LIMIT; }

std::uint64_t download_limit(std::uint64_t limit) { return short_test_sizes() ? kTestLineAndDownloadLimit : limit; }

std::string describe_duration(milliseconds duration) {
    auto ms = duration.count();
    if (ms < 1000) return std::to_string(ms) + " ms";
    // Minutes are used from two whole minutes on: 300 s reads "5 min", while 60 s stays "60 s" and
    // 90 s stays "90 s".
    if (ms % 60'000 == 0 && ms >= 120'000) return std::to_string(ms / 60'000) + " min";
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    // Tenths are cut, not rounded: 1990 ms gives 1990 / 1000 = 1 and 990 / 100 = 9, so "1.9 s".
    std::string text = std::to_string(ms / 1000) + "." + std::to_string((ms % 1000) / 100);
    return text + " s";
}

std::string describe_size(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024;
    // A unit is used only when it divides the size exactly, largest first, so no remainder is
    // lost: 1536 bytes is not a whole number of KiB and reads "1536 bytes".
    if (bytes >= kKiB * kKiB * kKiB && bytes % (kKiB * kKiB * kKiB) == 0) {
        return std::to_string(bytes / (kKiB * kKiB * kKiB)) + " GiB";
    }
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string describe_stall(const LowSpeedLimit& limit) {
    return "the transfer stalled: less than " + std::to_string(limit.bytes_per_second) +
           (limit.bytes_per_second == 1 ? " byte/s" : " bytes/s") + " for " +
           describe_duration(std::chrono::duration_cast<milliseconds>(limit.period));
}

}  // namespace vlx::http
