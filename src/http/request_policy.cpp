#include "http/request_policy.h"

#include "build_config.h"
#include "util/env.h"

namespace vlx::http {

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

bool short_test_limits() {
#if VLX_TEST_HOOKS
    static const bool on = env_raw("VLX_TEST_REQUEST_LIMITS").value_or("") == "1";
    return on;
#else
    return false;
#endif
}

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
            break;
        case RequestKind::Stream:
            limits.low_speed = LowSpeedLimit{1, seconds(60)};
            break;
    }
    if (short_test_limits()) {
        limits.connect = seconds(1);
        if (limits.whole_exchange) limits.whole_exchange = seconds(1);
        if (limits.low_speed) limits.low_speed->period = seconds(1);
        limits.answer_cap = 1024 * 1024;
    }
    return limits;
}

namespace {

constexpr std::uint64_t kTestLineAndDownloadLimit = 4ULL * 1024 * 1024;

}  // namespace

std::uint64_t stream_line_limit() { return short_test_limits() ? kTestLineAndDownloadLimit : STREAM_LINE_LIMIT; }

std::uint64_t download_limit(std::uint64_t limit) { return short_test_limits() ? kTestLineAndDownloadLimit : limit; }

std::string describe_duration(milliseconds duration) {
    auto ms = duration.count();
    if (ms < 1000) return std::to_string(ms) + " ms";
    if (ms % 60'000 == 0 && ms >= 120'000) return std::to_string(ms / 60'000) + " min";
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    std::string text = std::to_string(ms / 1000) + "." + std::to_string((ms % 1000) / 100);
    return text + " s";
}

std::string describe_size(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024;
    if (bytes >= kKiB * kKiB * kKiB && bytes % (kKiB * kKiB * kKiB) == 0) {
        return std::to_string(bytes / (kKiB * kKiB * kKiB)) + " GiB";
    }
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace vlx::http
