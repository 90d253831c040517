// libFuzzer target over the reading of as-code task status answers: any JSON
// value gives a pending wait, a result or an error, never a crash; the wait is
// always within its bounds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/vellix_as_code/task_status.h"
#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlx;
    using namespace vlx::vellix_as_code;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = json::parse_value(text);
    if (!value) return 0;
    auto poll = interpret_task_status("task", "ws", *value);
    if (!poll) return 0;
    if (auto* pending = std::get_if<vellix_as_code::TaskPending>(&*poll)) {
        double wait = poll_wait_seconds(pending->wait_seconds);
        if (!(wait >= 0.0 && wait <= 300.0)) std::abort();
    }
    return 0;
}
