#include "commands/apps/workflows/trigger.h"

#include <limits>
#include <string>

namespace vlx {

ValueOrMessage<std::uint64_t> parse_duration(std::string_view text) {
    using R = ValueOrMessage<std::uint64_t>;
    auto invalid = [&] {
        return R::failure("invalid duration '" + std::string(text) +
                          "'; use a positive number with an optional s, m, or h suffix");
    };
    if (text.empty()) return invalid();
    std::uint64_t unit = 1;
    std::string_view number = text;
    switch (text.back()) {
        case 'h': unit = 3600; number.remove_suffix(1); break;
        case 'm': unit = 60; number.remove_suffix(1); break;
        case 's': unit = 1; number.remove_suffix(1); break;
        default: break;
    }
    if (number.empty()) return invalid();
    auto count = ids::parse_unsigned(number);
    if (!count || count.value() == 0) return invalid();
    if (count.value() > std::numeric_limits<std::uint64_t>::max() / unit ||
        count.value() * unit > MAX_TRIGGER_TIMEOUT_SECONDS) {
        return R::failure("duration '" + std::string(text) + "' is too long; the maximum is 720h");
    }
    return count.value() * unit;
}

}  // namespace vlx
