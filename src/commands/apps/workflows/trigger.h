// `vlx apps workflows trigger`: the trigger command and its time-out value.
#pragma once

#include <cstdint>
#include <string_view>

#include "commands/ids.h"

namespace vlx {

// The longest time-out a trigger may wait: 720 hours.
inline constexpr std::uint64_t MAX_TRIGGER_TIMEOUT_SECONDS = 720 * 3600;

// A whole number of seconds from "<n>", "<n>s", "<n>m" or "<n>h".
ValueOrMessage<std::uint64_t> parse_duration(std::string_view text);

}  // namespace vlx
