// libFuzzer target over the as-code state file reader and its migration of
// older layouts: any input gives a state or an error; a migrated state writes
// and reads back to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/vellix_as_code/raw_state.h"
#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlx;
    using namespace vlx::vellix_as_code;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto raw = json::deserialize<RawState>(text);
    if (!raw) return 0;
    auto migrated = migrate_state(std::move(raw).value());
    if (!migrated) return 0;
    auto written = json::serialize(*migrated, json::Layout::Pretty);
    if (!written) std::abort();
    auto again = json::deserialize<RawState>(*written);
    if (!again || !(*again == *migrated)) std::abort();
    return 0;
}
