// libFuzzer target over the readers of a move's journal and of its log of steps made: no crash;
// what the journal gives stays below its root and reads back the same once written again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/move_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)vlx::decode_moved(input);
    auto plan = vlx::decode_move_plan(input);
    if (!plan) return 0;
    auto check_below = [](std::string_view rest) {
        while (true) {
            std::string_view part = rest.substr(0, rest.find('/'));
            if (part.empty() || part == "." || part == "..") std::abort();
            if (part.size() == rest.size()) break;
            rest.remove_prefix(part.size() + 1);
        }
    };
    for (const vlx::MoveStep& step : plan->steps) {
        check_below(step.path);
        for (const vlx::StagedEntry& entry : step.below) check_below(entry.path);
    }
    auto again = vlx::decode_move_plan(vlx::encode_move_plan(*plan));
    if (!again || *again != *plan) std::abort();
    return 0;
}
